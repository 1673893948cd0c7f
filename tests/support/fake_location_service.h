#pragma once

#include "location/location_service.h"

#include <QString>

#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace bw::test {

// A scripted location service. Current-position answers are queued (a fix or an error text);
// with none queued a request fails with a time-out. Stream fixes are pushed by the test.
class FakeLocationService final : public LocationService {
public:
    bool serviceEnabled = true;
    LocationPermission permission = LocationPermission::whileInUse;
    LocationPermission permissionAfterRequest = LocationPermission::whileInUse;
    int permissionRequests = 0;
    bool throwOnCheckPermission = false;
    // Above 0: the permission check answers after this long on bw::Clock (a slow platform).
    qint64 checkPermissionDelayMs = 0;
    int permissionChecks = 0;
    std::deque<std::variant<Position, QString>> currentPositionAnswers;
    std::vector<int> currentPositionTimeLimits;
    std::vector<int> streamFilters;
    // Set: a stream refuses to start with this text (LocationError).
    std::optional<QString> streamStartError;

    QCoro::Task<bool> isLocationServiceEnabled() override { co_return serviceEnabled; }
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> getCurrentPosition(int timeLimitMs) override;
    std::unique_ptr<PositionSubscription> positionStream(int distanceFilterMeters, PositionHandler onPosition,
                                                         ErrorHandler onError) override;
    double distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                           double endLongitude) const override;
    QCoro::Task<bool> openLocationSettings() override { co_return true; }
    QCoro::Task<bool> openAppSettings() override { co_return true; }

    // Delivers a fix (or an error) to every running stream.
    void emitPosition(const Position &position);
    void emitStreamError(const QString &error);
    // The platform ends every running stream (access withdrawn): each learns it with this error.
    void endStreams(const QString &error);
    int activeStreams() const;

    static Position at(double latitude, double longitude, double accuracy = 5, double speed = 0);

private:
    struct Stream {
        bool active = true;
        PositionHandler onPosition;
        ErrorHandler onError;
    };
    std::vector<std::shared_ptr<Stream>> m_streams;
};

// Installs a fake as the process-wide location service for its lifetime.
class ScopedLocationService {
public:
    explicit ScopedLocationService(LocationService &service) { LocationService::setInstance(&service); }
    ~ScopedLocationService() { LocationService::setInstance(nullptr); }
};

} // namespace bw::test
