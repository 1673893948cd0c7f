/*
 * Answers location questions with QtPositioning, using a new position source for each single
 * request and each stream. A single request waits for whichever comes first: a fix, an error or
 * the time limit. A stream shares one state between its subscription and the source's handlers, so
 * either side can end it. Both note refused access in the same flag, which the permission checks
 * read, since permission is inferred from how sources behave. Sources are released through the
 * event loop because their own signals may still be running.
 */
#include "location/qt_location_service.h"

#include "core/clock.h"
#include "core/completion.h"

#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <cmath>

namespace bw {

namespace {

Position toPosition(const QGeoPositionInfo &info)
{
    Position p;
    p.latitude = info.coordinate().latitude();
    p.longitude = info.coordinate().longitude();
    // A fix without height has NaN as its altitude, which becomes 0 here.
    const double altitude = info.coordinate().altitude();
    p.altitude = std::isfinite(altitude) ? altitude : 0;
    p.timestamp = info.timestamp().isValid() ? info.timestamp().toLocalTime() : Clock::instance().now();
    // An attribute that is absent or not finite becomes 0; heading is handled apart below, since 0
    // would mean north.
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
        // Begins with "TimeoutException" because the interface marks time-outs by that prefix.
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
    // At most one of position and error is ever filled; the handlers check that both are empty
    // first, so the first outcome wins and later ones are ignored.
    std::optional<Position> position;
    QString error;
    void finish() { emit finished(); }
signals:
    void finished();
};

// The stream's state, shared by the subscription and the source's handlers.
struct StreamState {
    // Turns null by itself if the source is destroyed elsewhere, so end() does not reach a dead
    // object.
    QPointer<QGeoPositionInfoSource> source;
    bool active = true;
    // True until startUpdates() has returned; it separates a failed start from an error in a
    // running stream.
    bool starting = true;
    std::optional<QGeoPositionInfoSource::Error> startError;

    // May be called repeatedly: the second time, source is null and nothing happens. deleteLater()
    // is needed because the error handler calls this from inside the source's own signal, where
    // deleting the sender at once would be invalid.
    void end()
    {
        active = false;
        if (source) {
            source->stopUpdates();
            source->deleteLater();
        }
        source = nullptr;
    }
};

class StreamSubscription final : public PositionSubscription {
public:
    explicit StreamSubscription(std::shared_ptr<StreamState> state) : m_state(std::move(state)) {}
    ~StreamSubscription() override { cancel(); }
    void cancel() override { m_state->end(); }
    bool isActive() const override { return m_state->active; }

private:
    std::shared_ptr<StreamState> m_state;
};

// Errors after which a source delivers nothing more.
bool endsTheStream(QGeoPositionInfoSource::Error error)
{
    // Time-outs and unknown errors are not in this list: they are reported, but the stream stays
    // active and may deliver again.
    return error == QGeoPositionInfoSource::AccessError || error == QGeoPositionInfoSource::ClosedError;
}

} // namespace

struct QtLocationService::Impl {
    QString nmeaPath;
    // A source refused access; a delivered fix or a request that is not refused clears it.
    bool accessRefused = false;

    // The caller takes over the returned source and releases it with deleteLater(). Null means
    // there is none to use, and callers must check for it.
    QGeoPositionInfoSource *createSource()
    {
        if (!nmeaPath.isEmpty()) {
            if (!QFile::exists(nmeaPath))
                return nullptr;
            // Left closed: the source opens it and reports a file it cannot read as refused access.
            auto *source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
            // The source is the file's parent, so deleting the source also deletes the file
            // object.
            auto *file = new QFile(nmeaPath, source);
            source->setDevice(file);
            return source;
        }
        return QGeoPositionInfoSource::createDefaultSource(nullptr);
    }

    void noteError(QGeoPositionInfoSource::Error error)
    {
        // Only refused access counts against the permission; a closed source or a time-out leaves
        // the flag as it was.
        if (error == QGeoPositionInfoSource::AccessError)
            accessRefused = true;
    }
};

QtLocationService::QtLocationService() : d(std::make_unique<Impl>()) {}
QtLocationService::~QtLocationService() = default;

void QtLocationService::useNmeaFile(const QString &path) { d->nmeaPath = path; }

QCoro::Task<bool> QtLocationService::isLocationServiceEnabled()
{
    // With an NMEA path set, the file stands in for the platform's sources, so its existence
    // decides.
    if (!d->nmeaPath.isEmpty())
        co_return QFile::exists(d->nmeaPath);
    co_return !QGeoPositionInfoSource::availableSources().isEmpty();
}

QCoro::Task<LocationPermission> QtLocationService::checkPermission()
{
    const bool available = co_await isLocationServiceEnabled();
    // Remembers past behaviour instead of asking the system: until a source has refused access, an
    // available service counts as permitted.
    co_return available && !d->accessRefused ? LocationPermission::whileInUse : LocationPermission::denied;
}

QCoro::Task<LocationPermission> QtLocationService::requestPermission()
{
    if (!co_await isLocationServiceEnabled())
        co_return LocationPermission::denied;
    if (!d->accessRefused)
        co_return LocationPermission::whileInUse;
    // There is no prompt to show: ask a source again, and take anything but a refusal within the
    // probe's time as consent.
    d->accessRefused = false;
    // Fix, error, failed start and time limit all complete this with true: it only ends the wait.
    // The verdict is accessRefused, which the probe's handlers set.
    Completion<bool> answered;
    std::unique_ptr<PositionSubscription> probe;
    try {
        probe = positionStream(
            0, [answered](const Position &) mutable { answered.complete(true); },
            [answered](const QString &) mutable { answered.complete(true); });
    } catch (const LocationError &) {
        // A start that is refused has already set accessRefused through the stream's error
        // handler, so only the wait needs ending here.
        answered.complete(true);
    }
    OneShotTimer limit(permissionProbeMs, [answered]() mutable { answered.complete(true); });
    co_await answered;
    limit.cancel();
    // Stops the probe's source now; after a time-out it would otherwise run on until the
    // subscription is destroyed.
    if (probe)
        probe->cancel();
    co_return d->accessRefused ? LocationPermission::denied : LocationPermission::whileInUse;
}

QCoro::Task<Position> QtLocationService::getCurrentPosition(int timeLimitMs)
{
    QGeoPositionInfoSource *source = d->createSource();
    if (!source)
        throw LocationError("No location source available");
    // Lives in the coroutine's frame and is the context object of both connections, so they are
    // cut when the request is destroyed.
    auto request = std::make_unique<PositionRequest>();
    PositionRequest *r = request.get();
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, r, [r](const QGeoPositionInfo &info) {
        if (!r->position && r->error.isEmpty()) {
            r->position = toPosition(info);
            r->finish();
        }
    });
    // The handler uses this pointer, and the code after the wait uses the service again, so the
    // service must outlive a pending request.
    Impl *impl = d.get();
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, r, [r, impl](QGeoPositionInfoSource::Error error) {
        impl->noteError(error);
        if (!r->position && r->error.isEmpty()) {
            r->error = sourceErrorText(error);
            r->finish();
        }
    });
    // Runs beside the source's own time limit, so the request also ends when the source reports
    // nothing at all. Whichever fires first sets the text, and both begin with "TimeoutException".
    OneShotTimer limit(timeLimitMs, [r, timeLimitMs] {
        if (!r->position && r->error.isEmpty()) {
            r->error = QStringLiteral("TimeoutException after ") + QString::number(timeLimitMs) +
                       QStringLiteral(" ms: no position received");
            r->finish();
        }
    });
    source->requestUpdate(timeLimitMs);
    // The source may report an error inside requestUpdate(). Its finished() signal would then
    // already be over, and waiting for it would never end.
    if (!r->position && r->error.isEmpty())
        co_await qCoro(r, &PositionRequest::finished);
    limit.cancel();
    // Deferred because this code may have been resumed from within one of the source's signals.
    source->deleteLater();
    if (!r->position)
        throw LocationError(r->error.toStdString());
    // A delivered fix proves access, so an earlier refusal no longer counts.
    d->accessRefused = false;
    co_return *r->position;
}

std::unique_ptr<PositionSubscription> QtLocationService::positionStream(int distanceFilterMeters,
                                                                        PositionHandler onPosition,
                                                                        ErrorHandler onError)
{
    QGeoPositionInfoSource *source = d->createSource();
    if (!source)
        throw LocationError("No location source available");
    auto state = std::make_shared<StreamState>();
    state->source = source;
    // The last delivered fix. It is held through a pointer because the handler's lambda is not
    // mutable and could not change a captured value.
    auto last = std::make_shared<std::optional<Position>>();
    const double filter = std::max(0, distanceFilterMeters);
    Impl *impl = d.get();
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                     [this, impl, last, filter, onPosition](const QGeoPositionInfo &info) {
                         // Cleared before the distance filter, so a fix that is not delivered
                         // still counts as proof of access.
                         impl->accessRefused = false;
                         const Position fix = toPosition(info);
                         // Distance is measured from the last delivered fix, not the last received
                         // one. With a filter of 10 m and fixes at 0, 6 and 12 m, the second is
                         // dropped and the third delivered, so slow movement still gets through.
                         if (*last && filter > 0 &&
                             distanceBetween((*last)->latitude, (*last)->longitude, fix.latitude, fix.longitude) <
                                 filter)
                             return;
                         *last = fix;
                         if (onPosition)
                             onPosition(fix);
                     });
    // A refusal during startUpdates() is the start's failure, not an error of a running stream.
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                     [impl, state, onError](QGeoPositionInfoSource::Error error) {
                         // Comes before the active check, so a refusal is remembered even when the
                         // stream has already ended.
                         impl->noteError(error);
                         if (!state->active)
                             return;
                         if (state->starting) {
                             state->startError = error;
                             return;
                         }
                         // Ended before onError runs, because the interface promises that the
                         // handler of a refusal finds isActive() false.
                         if (endsTheStream(error))
                             state->end();
                         if (onError)
                             onError(sourceErrorText(error));
                     });
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    source->startUpdates();
    state->starting = false;
    // Only refused access or a closed source makes the start fail; after another start error the
    // stream goes on, and onError is not called for it.
    if (state->startError && endsTheStream(*state->startError)) {
        // No subscription will exist to release the source, so it is done here before throwing.
        state->end();
        throw LocationError(sourceErrorText(*state->startError).toStdString());
    }
    // The caller must keep this object: its destructor ends the stream, so dropping the result
    // stops the updates at once.
    return std::make_unique<StreamSubscription>(state);
}

double QtLocationService::distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                                          double endLongitude) const
{
    return locationDistance(startLatitude, startLongitude, endLatitude, endLongitude);
}

// Neither settings page is opened from here; false tells the caller so.
QCoro::Task<bool> QtLocationService::openLocationSettings() { co_return false; }
QCoro::Task<bool> QtLocationService::openAppSettings() { co_return false; }

} // namespace bw

#include "qt_location_service.moc"
