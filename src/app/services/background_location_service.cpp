/*
 * Starts position broadcasting once a connected radio link is present and leaves the work itself
 * to a LocationTrackingService. initialize() stores the link; startTracking() checks it, sets the
 * tracking service up if that has no link yet, starts it and passes its result on.
 */
#include "services/background_location_service.h"

#include "core/logging.h"
#include "services/ble_position_link.h"
#include "services/location_tracking_service.h"

#include <QPointer>

BackgroundLocationService::BackgroundLocationService(LocationTrackingService *tracking, QObject *parent)
    : QObject(parent), _tracking(tracking ? tracking : &LocationTrackingService::instance())
{
}

void BackgroundLocationService::initialize(std::shared_ptr<PositionLink> link)
{
    _link = std::move(link);
    _initialized = true;
}

void BackgroundLocationService::initialize(BrimwaveBleService *link)
{
    // A null facade becomes a null link: _initialized still turns true, and startTracking() then
    // returns false for want of a link.
    initialize(link ? std::make_shared<BlePositionLink>(link) : nullptr);
}

QCoro::Task<bool> BackgroundLocationService::startTracking()
{
    if (!_initialized || !_link) {
        bw::logDebug(QStringLiteral("⚠️ [BackgroundLocation] Service not initialized or BLE service null"));
        co_return false;
    }
    if (!_link->isConnected()) {
        bw::logDebug(QStringLiteral("⚠️ [BackgroundLocation] BLE not connected"));
        co_return false;
    }
    if (_tracking->isTracking())
        co_return true;
    // Either object may be destroyed while a co_await below is suspended, so guarded pointers are
    // taken beforehand and tested on resuming.
    QPointer<BackgroundLocationService> self(this);
    QPointer<LocationTrackingService> tracking(_tracking);
    if (!_tracking->isInitialized() || !_tracking->hasLink()) {
        co_await _tracking->initialize(_link);
        if (!self || !tracking)
            co_return false;
    }
    const bool started = co_await _tracking->startTracking();
    if (!self)
        co_return started;
    if (started)
        bw::logDebug(QStringLiteral("✅ [BackgroundLocation] Background tracking started"));
    co_return started;
}
