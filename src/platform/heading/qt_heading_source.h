#pragma once

#include "heading/heading_source.h"

#include <optional>

namespace bw {

// QtSensors' QCompass behind the interface. A machine without a compass backend starts nothing:
// QCompass::start() fails (silently) and the stream is reported absent.
class QtHeadingSource final : public HeadingSource {
public:
    std::unique_ptr<HeadingSubscription> headingStream(ReadingHandler onReading) override;

    // QCompass tells its calibration as a level from 0 to 1, not in degrees. The steps follow the
    // usual mobile mapping of sensor accuracy classes (high 15°, medium 30°, low 45°); a level of 0
    // means the backend does not know.
    static std::optional<double> accuracyFromCalibration(double level);
};

} // namespace bw
