#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace bw {

class ProgramModule;

// One fix of the platform's location service.
struct Position {
    double latitude = 0;
    double longitude = 0;
    QDateTime timestamp;
    double altitude = 0;
    double accuracy = 0;      // metres
    double heading = -1;        // degrees clockwise from north; below 0: none
    double headingAccuracy = 0; // degrees; 0 or less: none
    double speed = 0;         // metres per second
    double speedAccuracy = 0; // metres per second
    bool isMocked = false;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

// A failed position request. Time-outs carry a text that begins with "TimeoutException".
class LocationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString text() const { return QString::fromUtf8(what()); }
};

// A running position stream; destroying it (or cancel()) ends the stream.
class PositionSubscription {
public:
    virtual ~PositionSubscription() = default;
    virtual void cancel() = 0;
    // False once the stream has ended: cancelled, or refused by the platform (access withdrawn,
    // source closed). The error handler of a refusal finds it already false.
    virtual bool isActive() const = 0;
};

// The platform's location service. One process-wide instance; tests install a fake.
class LocationService {
public:
    using PositionHandler = std::function<void(const Position &)>;
    using ErrorHandler = std::function<void(const QString &)>;

    virtual ~LocationService() = default;

    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Best accuracy within `timeLimitMs`; throws LocationError.
    virtual QCoro::Task<Position> getCurrentPosition(int timeLimitMs) = 0;
    // Fixes with best accuracy; a fix closer than `distanceFilterMeters` to the last delivered
    // one is not delivered (0: every fix). Throws LocationError when the stream cannot start (no
    // source, access refused); an error after the start goes to `onError`.
    virtual std::unique_ptr<PositionSubscription> positionStream(int distanceFilterMeters, PositionHandler onPosition,
                                                                 ErrorHandler onError) = 0;
    // The service's own distance between two points, in metres.
    virtual double distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                                   double endLongitude) const = 0;
    virtual QCoro::Task<bool> openLocationSettings() = 0;
    virtual QCoro::Task<bool> openAppSettings() = 0;

    static LocationService &instance();
    // Installs a service (not owned); nullptr returns to the platform's.
    static void setInstance(LocationService *service);
};

// The service's distance between two points, in metres: QtPositioning's own, the great circle on
// a sphere of the Earth's mean radius (6371.0072 km) by the haversine formula; 0 when either
// point is no valid coordinate (latitude within ±90, longitude within ±180). Where QtPositioning is
// not loaded, this is that same formula.
double locationDistance(double startLatitude, double startLongitude, double endLatitude, double endLongitude);

// The module that holds the QtPositioning service (qt_location_service.h), and its factory: a
// service owned by the caller.
inline constexpr const char *qtLocationServiceModule = "qt_location_service";
inline constexpr const char *qtLocationServiceFactory = "bw_create_qt_location_service";
using QtLocationServiceFactory = LocationService *(*)();

// The platform's location service, and what instance() gives unless a service is installed:
// QtPositioning's, made from its program module at the first question that needs a position
// source, so loading the application does not load QtPositioning (the start-up permission check is
// such a question and loads it). distanceBetween needs none. A module
// that cannot be loaded fails that question with a LocationError carrying its reason, and the next
// question tries again.
class PlatformLocationService final : public LocationService {
public:
    // `modulePath`: the module's file; empty: the one in the program's folder.
    explicit PlatformLocationService(QString modulePath = QString());
    ~PlatformLocationService() override;

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> getCurrentPosition(int timeLimitMs) override;
    std::unique_ptr<PositionSubscription> positionStream(int distanceFilterMeters, PositionHandler onPosition,
                                                         ErrorHandler onError) override;
    double distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                           double endLongitude) const override;
    QCoro::Task<bool> openLocationSettings() override;
    QCoro::Task<bool> openAppSettings() override;

private:
    // The module's service, made at the first call; throws LocationError when it cannot be.
    LocationService &service();

    std::unique_ptr<ProgramModule> m_module;
    std::unique_ptr<LocationService> m_service;
};

} // namespace bw
