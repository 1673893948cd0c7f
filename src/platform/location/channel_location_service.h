#pragma once

#include "location/location_service.h"

#include <memory>

namespace bw::engine {
class Messenger;
}

namespace bw {

// The location service as the application reaches it inside the host: every question goes to the
// host's location component over its named channels. An error answer, or an engine that has gone,
// throws LocationError with the component's text.
class ChannelLocationService final : public LocationService {
public:
    explicit ChannelLocationService(std::weak_ptr<engine::Messenger> messenger);

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<Position> getCurrentPosition(int timeLimitMs) override;
    std::unique_ptr<PositionSubscription> positionStream(int distanceFilterMeters, PositionHandler onPosition,
                                                         ErrorHandler onError) override;
    // Computed here: the answer is needed at once, and it is the component's own formula.
    double distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                           double endLongitude) const override;
    QCoro::Task<bool> openLocationSettings() override;
    QCoro::Task<bool> openAppSettings() override;

private:
    QCoro::Task<QVariant> call(QString method, QVariant arguments);
    QCoro::Task<bool> callForBool(QString method);
    QCoro::Task<LocationPermission> callForPermission(QString method);
    static QCoro::Task<Position> positionFrom(QCoro::Task<QVariant> answer);

    std::weak_ptr<engine::Messenger> m_messenger;
};

} // namespace bw
