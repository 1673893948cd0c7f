/*
 * Chooses the process-wide location service and supplies the one that loads its positioning module
 * on demand. Questions pass through service(), which makes the module's service once and reuses
 * it. Failures to make it are moved into the returned task by orFailure(), so callers meet them
 * when they await. Distance is plain arithmetic here and does not touch the module.
 */
#include "location/location_service.h"

#include "core/program_module.h"

#include <QtMath>

#include <cmath>

namespace bw {

namespace {

LocationService *g_override = nullptr;

// NaN fails these comparisons, so it counts as invalid.
bool isValidCoordinate(double latitude, double longitude)
{
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

} // namespace

LocationService &LocationService::instance()
{
    if (g_override)
        return *g_override;
    static PlatformLocationService service;
    return service;
}

void LocationService::setInstance(LocationService *service) { g_override = service; }

double locationDistance(double startLatitude, double startLongitude, double endLatitude, double endLongitude)
{
    // An invalid point gives the same 0 as two equal points; callers that must tell them apart
    // have to check the coordinates first.
    if (!isValidCoordinate(startLatitude, startLongitude) || !isValidCoordinate(endLatitude, endLongitude))
        return 0;
    constexpr double earthMeanRadiusKm = 6371.0072;
    const double dlat = qDegreesToRadians(endLatitude - startLatitude);
    const double dlon = qDegreesToRadians(endLongitude - startLongitude);
    double haversineDlat = std::sin(dlat / 2.0);
    haversineDlat *= haversineDlat;
    // Squaring the sine also handles the date line: from 179.5 to -179.5 the difference is -359
    // degrees, yet the result equals that for 1 degree.
    double haversineDlon = std::sin(dlon / 2.0);
    haversineDlon *= haversineDlon;
    const double y = haversineDlat +
                     std::cos(qDegreesToRadians(startLatitude)) * std::cos(qDegreesToRadians(endLatitude)) * haversineDlon;
    // The angle between the points in radians. For (0, 0) to (1, 0), y is about 0.0000762 and the
    // angle about 0.01745, which gives roughly 111195 m.
    const double x = 2 * std::asin(std::sqrt(y));
    return x * earthMeanRadiusKm * 1000;
}

PlatformLocationService::PlatformLocationService(QString modulePath)
    : m_module(ProgramModule::named(qtLocationServiceModule, qtLocationServiceFactory, std::move(modulePath)))
{
}

PlatformLocationService::~PlatformLocationService() = default;

LocationService &PlatformLocationService::service()
{
    if (m_service)
        return *m_service;
    QString why;
    m_service.reset(m_module->make<QtLocationServiceFactory>(&why, QStringLiteral("The location module made no service")));
    if (!m_service)
        throw LocationError(why.toStdString());
    return *m_service;
}

// The module's tasks are handed on as they are. A service that cannot be made fails inside the
// task, as the service's own failures do.
namespace {

// Runs the call at once and returns its task untouched. Only a LocationError thrown before a task
// exists is caught here; later ones already travel inside the task.
template <class T, class Call>
QCoro::Task<T> orFailure(Call call)
{
    try {
        return call();
    } catch (const LocationError &error) {
        // The text is a parameter, not a capture, because the coroutine's frame keeps parameters
        // while the lambda object itself is gone after this statement.
        return [](QString text) -> QCoro::Task<T> {
            throw LocationError(text.toStdString());
            // Not reached, but its presence makes the lambda a coroutine; without it the throw
            // would leave orFailure() directly instead of being stored in the task.
            co_return T{};
        }(error.text());
    }
}

} // namespace

QCoro::Task<bool> PlatformLocationService::isLocationServiceEnabled()
{
    return orFailure<bool>([this] { return service().isLocationServiceEnabled(); });
}

QCoro::Task<LocationPermission> PlatformLocationService::checkPermission()
{
    return orFailure<LocationPermission>([this] { return service().checkPermission(); });
}

QCoro::Task<LocationPermission> PlatformLocationService::requestPermission()
{
    return orFailure<LocationPermission>([this] { return service().requestPermission(); });
}

QCoro::Task<Position> PlatformLocationService::getCurrentPosition(int timeLimitMs)
{
    return orFailure<Position>([this, timeLimitMs] { return service().getCurrentPosition(timeLimitMs); });
}

std::unique_ptr<PositionSubscription> PlatformLocationService::positionStream(int distanceFilterMeters,
                                                                             PositionHandler onPosition,
                                                                             ErrorHandler onError)
{
    // No orFailure() here: this method returns no task, and the interface has a stream that cannot
    // start throw directly.
    return service().positionStream(distanceFilterMeters, std::move(onPosition), std::move(onError));
}

double PlatformLocationService::distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                                                double endLongitude) const
{
    return locationDistance(startLatitude, startLongitude, endLatitude, endLongitude);
}

QCoro::Task<bool> PlatformLocationService::openLocationSettings()
{
    return orFailure<bool>([this] { return service().openLocationSettings(); });
}

QCoro::Task<bool> PlatformLocationService::openAppSettings()
{
    return orFailure<bool>([this] { return service().openAppSettings(); });
}

} // namespace bw
