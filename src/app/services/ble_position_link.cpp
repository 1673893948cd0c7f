/*
 * Sets the advertised position through the facade, then floods a self-advert. A missing link, a
 * lost one and a thrown std::exception all end as false, so callers need no handler for them.
 */
#include "services/ble_position_link.h"

#include "core/clock.h"
#include "core/logging.h"
#include "services/brimwave_ble_service.h"
#include "core/stored_json.h"

#include <exception>

BlePositionLink::BlePositionLink(BrimwaveBleService *facade) : _facade(facade) {}

bool BlePositionLink::isConnected() const { return _facade && _facade->isConnected(); }

QCoro::Task<bool> BlePositionLink::broadcastPosition(double latitude, double longitude)
{
    if (!isConnected())
        co_return false;
    try {
        co_await _facade->setAdvertLatLon(latitude, longitude);
        co_await bw::delay(advertPauseMs);
        // The pause may outlast the link or the facade itself.
        if (!isConnected())
            co_return false;
        co_await _facade->sendSelfAdvert(true);
        co_return true;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ [LocationTracking] Radio refused the position: ") + bw::errorText(error));
        co_return false;
    }
}
