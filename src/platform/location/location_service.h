#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace bw {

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

// QtPositioning behind the interface. A desktop has no permission prompt: the permission is
// whileInUse whenever a position source exists, until a source refuses access; from then on it is
// denied, and a permission request asks a source again.
class QtLocationService final : public LocationService {
public:
    QtLocationService();
    ~QtLocationService() override;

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

    // Positions replayed from an NMEA log instead of the platform source (paced by their
    // time stamps); used for demonstrations and tests without a receiver.
    void useNmeaFile(const QString &path);

    // How long a permission request waits for a source to refuse access before it takes the
    // silence as consent.
    static constexpr int permissionProbeMs = 3000;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace bw
