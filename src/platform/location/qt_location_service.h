#pragma once

#include "location/location_service.h"

namespace bw {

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
