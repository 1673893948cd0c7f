#include "heading/heading_source.h"

#include <QCompass>
#include <QPointer>

#include <cmath>

namespace bw {

namespace {

HeadingSource *g_override = nullptr;

class CompassSubscription final : public HeadingSubscription {
public:
    explicit CompassSubscription(QCompass *compass) : m_compass(compass) {}
    ~CompassSubscription() override { cancel(); }
    void cancel() override
    {
        if (m_compass) {
            m_compass->stop();
            m_compass->deleteLater();
        }
        m_compass = nullptr;
    }

private:
    QPointer<QCompass> m_compass;
};

} // namespace

HeadingSource &HeadingSource::instance()
{
    if (g_override)
        return *g_override;
    static QtHeadingSource source;
    return source;
}

void HeadingSource::setInstance(HeadingSource *source) { g_override = source; }

std::optional<double> QtHeadingSource::accuracyFromCalibration(double level)
{
    if (!std::isfinite(level) || level <= 0)
        return std::nullopt;
    if (level >= 0.75)
        return 15.0;
    if (level >= 0.5)
        return 30.0;
    return 45.0;
}

std::unique_ptr<HeadingSubscription> QtHeadingSource::headingStream(ReadingHandler onReading)
{
    auto *compass = new QCompass;
    if (!compass->connectToBackend() || !compass->start()) {
        delete compass;
        return nullptr;
    }
    QObject::connect(compass, &QCompass::readingChanged, compass, [compass, onReading = std::move(onReading)] {
        const QCompassReading *reading = compass->reading();
        if (!reading || !onReading)
            return;
        HeadingReading event;
        const double azimuth = reading->azimuth();
        if (std::isfinite(azimuth)) {
            const double wrapped = std::fmod(std::fmod(azimuth, 360.0) + 360.0, 360.0);
            event.heading = wrapped;
        }
        event.accuracy = accuracyFromCalibration(reading->calibrationLevel());
        onReading(event);
    });
    return std::make_unique<CompassSubscription>(compass);
}

} // namespace bw
