#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace bw {

// One event of the compass heading stream. Either value may be missing: a sensor that has not
// settled yet reports no heading, and many report no accuracy.
struct HeadingReading {
    std::optional<double> heading;  // degrees clockwise from north, 0 to 360
    std::optional<double> accuracy; // degrees
};

// A running heading stream; destroying it (or cancel()) ends it.
class HeadingSubscription {
public:
    virtual ~HeadingSubscription() = default;
    virtual void cancel() = 0;
};

// The platform's compass heading stream. One process-wide instance; tests install a fake.
class HeadingSource {
public:
    using ReadingHandler = std::function<void(const HeadingReading &)>;

    virtual ~HeadingSource() = default;

    // Starts a stream that calls `onReading` for every event. nullptr means this platform offers
    // no heading stream at all, which is not the same as a stream that has not delivered yet.
    virtual std::unique_ptr<HeadingSubscription> headingStream(ReadingHandler onReading) = 0;

    static HeadingSource &instance();
    // Installs a source (not owned); nullptr returns to the platform's.
    static void setInstance(HeadingSource *source);
};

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
