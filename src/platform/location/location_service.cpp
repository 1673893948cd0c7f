#include "location/location_service.h"

#include "core/clock.h"

#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <cmath>

namespace bw {

namespace {

LocationService *g_override = nullptr;

Position toPosition(const QGeoPositionInfo &info)
{
    Position p;
    p.latitude = info.coordinate().latitude();
    p.longitude = info.coordinate().longitude();
    const double altitude = info.coordinate().altitude();
    p.altitude = std::isfinite(altitude) ? altitude : 0;
    p.timestamp = info.timestamp().isValid() ? info.timestamp().toLocalTime() : Clock::instance().now();
    auto attribute = [&](QGeoPositionInfo::Attribute a) {
        return info.hasAttribute(a) && std::isfinite(info.attribute(a)) ? info.attribute(a) : 0.0;
    };
    p.accuracy = attribute(QGeoPositionInfo::HorizontalAccuracy);
    p.heading = info.hasAttribute(QGeoPositionInfo::Direction) && std::isfinite(info.attribute(QGeoPositionInfo::Direction))
                    ? info.attribute(QGeoPositionInfo::Direction)
                    : -1.0;
    p.headingAccuracy = attribute(QGeoPositionInfo::DirectionAccuracy);
    p.speed = attribute(QGeoPositionInfo::GroundSpeed);
    return p;
}

QString sourceErrorText(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("Location access denied");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("Location service closed");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("TimeoutException: no position received in time");
    case QGeoPositionInfoSource::UnknownSourceError:
    case QGeoPositionInfoSource::NoError:
        break;
    }
    return QStringLiteral("Location service error");
}

// Completes once with a fix or an error text.
class PositionRequest : public QObject {
    Q_OBJECT
public:
    std::optional<Position> position;
    QString error;
    void finish() { emit finished(); }
signals:
    void finished();
};

class StreamSubscription final : public PositionSubscription {
public:
    explicit StreamSubscription(QGeoPositionInfoSource *source) : m_source(source) {}
    ~StreamSubscription() override { cancel(); }
    void cancel() override
    {
        if (m_source) {
            m_source->stopUpdates();
            m_source->deleteLater();
        }
        m_source = nullptr;
    }

private:
    QPointer<QGeoPositionInfoSource> m_source;
};

} // namespace

LocationService &LocationService::instance()
{
    if (g_override)
        return *g_override;
    static QtLocationService service;
    return service;
}

void LocationService::setInstance(LocationService *service) { g_override = service; }

struct QtLocationService::Impl {
    QString nmeaPath;

    QGeoPositionInfoSource *createSource()
    {
        if (!nmeaPath.isEmpty()) {
            auto *file = new QFile(nmeaPath);
            if (!file->open(QIODevice::ReadOnly)) {
                delete file;
                return nullptr;
            }
            auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
            file->setParent(source);
            source->setDevice(file);
            return source;
        }
        return QGeoPositionInfoSource::createDefaultSource(nullptr);
    }
};

QtLocationService::QtLocationService() : d(std::make_unique<Impl>()) {}
QtLocationService::~QtLocationService() = default;

void QtLocationService::useNmeaFile(const QString &path) { d->nmeaPath = path; }

QCoro::Task<bool> QtLocationService::isLocationServiceEnabled()
{
    if (!d->nmeaPath.isEmpty())
        co_return QFile::exists(d->nmeaPath);
    co_return !QGeoPositionInfoSource::availableSources().isEmpty();
}

QCoro::Task<LocationPermission> QtLocationService::checkPermission()
{
    const bool available = co_await isLocationServiceEnabled();
    co_return available ? LocationPermission::whileInUse : LocationPermission::denied;
}

QCoro::Task<LocationPermission> QtLocationService::requestPermission() { return checkPermission(); }

QCoro::Task<Position> QtLocationService::getCurrentPosition(int timeLimitMs)
{
    QGeoPositionInfoSource *source = d->createSource();
    if (!source)
        throw LocationError("No location source available");
    auto request = std::make_unique<PositionRequest>();
    PositionRequest *r = request.get();
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, r, [r](const QGeoPositionInfo &info) {
        if (!r->position && r->error.isEmpty()) {
            r->position = toPosition(info);
            r->finish();
        }
    });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, r, [r](QGeoPositionInfoSource::Error error) {
        if (!r->position && r->error.isEmpty()) {
            r->error = sourceErrorText(error);
            r->finish();
        }
    });
    OneShotTimer limit(timeLimitMs, [r, timeLimitMs] {
        if (!r->position && r->error.isEmpty()) {
            r->error = QStringLiteral("TimeoutException after ") + QString::number(timeLimitMs) +
                       QStringLiteral(" ms: no position received");
            r->finish();
        }
    });
    source->requestUpdate(timeLimitMs);
    if (!r->position && r->error.isEmpty())
        co_await qCoro(r, &PositionRequest::finished);
    limit.cancel();
    source->deleteLater();
    if (!r->position)
        throw LocationError(r->error.toStdString());
    co_return *r->position;
}

std::unique_ptr<PositionSubscription> QtLocationService::positionStream(int distanceFilterMeters,
                                                                        PositionHandler onPosition,
                                                                        ErrorHandler onError)
{
    QGeoPositionInfoSource *source = d->createSource();
    if (!source) {
        if (onError)
            onError(QStringLiteral("No location source available"));
        return std::make_unique<StreamSubscription>(nullptr);
    }
    auto last = std::make_shared<std::optional<Position>>();
    const double filter = std::max(0, distanceFilterMeters);
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                     [this, last, filter, onPosition](const QGeoPositionInfo &info) {
                         const Position fix = toPosition(info);
                         if (*last && filter > 0 &&
                             distanceBetween((*last)->latitude, (*last)->longitude, fix.latitude, fix.longitude) <
                                 filter)
                             return;
                         *last = fix;
                         if (onPosition)
                             onPosition(fix);
                     });
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                     [onError](QGeoPositionInfoSource::Error error) {
                         if (onError)
                             onError(sourceErrorText(error));
                     });
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    source->startUpdates();
    return std::make_unique<StreamSubscription>(source);
}

double QtLocationService::distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                                          double endLongitude) const
{
    return QGeoCoordinate(startLatitude, startLongitude).distanceTo(QGeoCoordinate(endLatitude, endLongitude));
}

QCoro::Task<bool> QtLocationService::openLocationSettings() { co_return false; }
QCoro::Task<bool> QtLocationService::openAppSettings() { co_return false; }

} // namespace bw

#include "location_service.moc"
