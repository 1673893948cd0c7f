/*
 * Scans for radios, opens and closes the link to one of them, polls its signal strength and
 * reconnects after a loss. openLink() does the opening for both connectToDevice() and reconnect(),
 * and linkEstablished() then records the state and raises the events. Two counters let suspended
 * coroutines notice that they are outdated: _linkGeneration for the link and
 * _reconnectionGeneration for the retry loop. A coroutine copies _alive before suspending and
 * tests it afterwards, since the manager may be destroyed in between.
 */
#include "services/ble/ble_connection_manager.h"

#include "core/logging.h"
#include "services/ble/link_events.h"
#include "services/ble/radio_protocol.h"

#include <QSet>

#include <deque>
#include <variant>

using bw::logDebug;

namespace {

// The end of a scan and its failure travel in the same queue as the result batches, so they are
// handled after the results that arrived before them.
struct ScanFinished {};
struct ScanFailed {
    QString error;
};
using ScanEvent = std::variant<QList<bw::BleScanResult>, ScanFinished, ScanFailed>;

// Collects what the central reports about one scan until the scan stream takes it. The scan stream
// awaits `wake()` directly (no nested task), so dropping the stream drops every waiter with it.
class ScanListener : public QObject {
public:
    explicit ScanListener(bw::BleCentral &central)
    {
        connect(&central, &bw::BleCentral::scanResults, this,
                [this](const QList<bw::BleScanResult> &batch) { add(batch); });
        connect(&central, &bw::BleCentral::scanFinished, this, [this] { add(ScanFinished{}); });
        connect(&central, &bw::BleCentral::scanFailed, this, [this](const QString &error) { add(ScanFailed{error}); });
    }

    void add(ScanEvent event)
    {
        events.push_back(std::move(event));
        // Completing the waiter may resume the stream at once, which can replace m_wake or destroy
        // this listener; the local copy keeps the handle valid.
        auto waiter = m_wake;
        waiter.complete(true);
    }
    bw::Completion<bool> wake()
    {
        // A completed handle would not suspend again, so a new one is made for each wait. The
        // caller first checks that the queue is empty, because an event already in it would not
        // wake anybody.
        m_wake = bw::Completion<bool>();
        return m_wake;
    }

    std::deque<ScanEvent> events;

private:
    bw::Completion<bool> m_wake;
};

QString describeResult(const bw::BleScanResult &result)
{
    QString line = QStringLiteral("  Device: ") + (result.name.isEmpty() ? QStringLiteral("(no name)") : result.name) +
                   QStringLiteral(" (") + result.deviceId + QStringLiteral(")");
    if (result.rssi)
        line += QStringLiteral(", RSSI: ") + QString::number(*result.rssi) + QStringLiteral(" dBm");
    return line;
}

} // namespace

BleConnectionManager::BleConnectionManager(bw::BleCentral &central) : _central(central)
{
    QObject::connect(&central, &bw::BleCentral::linkLost, &_signalContext,
                     [this](const QString &reason) { handleLinkLost(reason); });
}

BleConnectionManager::~BleConnectionManager()
{
    *_alive = false;
    // With _alive already false, a reconnect() resumed here returns without touching members. The
    // handle is moved out of its member before it is completed.
    if (_reconnectionWake) {
        auto wake = *_reconnectionWake;
        _reconnectionWake.reset();
        wake.complete(false);
    }
}

QCoro::AsyncGenerator<bw::BleScanResult> BleConnectionManager::scanForDevices()
{
    logDebug(QStringLiteral("🔍 [BLE] Starting scan for Brimwave devices..."));
    logDebug(QStringLiteral("  Service UUID: ") + QString::fromLatin1(bw::uartServiceUuid));
    logDebug(QStringLiteral("  Timeout: ") + QString::number(scanTimeoutMs / 1000) + QStringLiteral("s"));
    auto alive = _alive;
    std::optional<QString> error;
    _lastScanError.reset();
    const QString serviceUuid = QString::fromLatin1(bw::uartServiceUuid);
    try {
        co_await _central.startScan(serviceUuid, scanTimeoutMs);
    } catch (const bw::BleError &startError) {
        error = startError.message();
    }
    if (!*alive)
        co_return;
    if (!error) {
        logDebug(QStringLiteral("✅ [BLE] Scan started successfully"));
        auto listener = std::make_unique<ScanListener>(_central);
        ScanListener *events = listener.get();
        // Whatever the central does, the stream ends.
        bw::OneShotTimer guard(scanTimeoutMs + scanGuardMs, [events] { events->add(ScanFinished{}); });
        // Distinct device ids, for the closing log line. Repeated sightings are still yielded:
        // three results from two devices give three values and a count of 2.
        QSet<QString> found;
        bool ended = false;
        while (!ended) {
            if (events->events.empty()) {
                co_await events->wake();
                continue;
            }
            // Taken off the queue before handling, because co_yield suspends and further events
            // may be added meanwhile.
            ScanEvent event = std::move(events->events.front());
            events->events.pop_front();
            if (auto *batch = std::get_if<QList<bw::BleScanResult>>(&event)) {
                logDebug(QStringLiteral("📡 [BLE] Scan results batch received: ") + QString::number(batch->size()) +
                         QStringLiteral(" results"));
                for (bw::BleScanResult &result : *batch) {
                    logDebug(describeResult(result));
                    found.insert(result.deviceId);
                    co_yield result;
                }
            } else if (const auto *failure = std::get_if<ScanFailed>(&event)) {
                error = failure->error;
                ended = true;
            } else {
                // Reached by ScanFinished, whether it came from the central or from the guard
                // timer.
                ended = true;
            }
        }
        // Cancel the subscription before reporting the end.
        listener.reset();
        if (!*alive)
            co_return;
        if (!error)
            logDebug(QStringLiteral("🏁 [BLE] Scan completed. Found ") + QString::number(found.size()) +
                     QStringLiteral(" Brimwave devices"));
    }
    if (error) {
        logDebug(QStringLiteral("❌ [BLE] Scan error: ") + *error);
        // The stream itself ends normally after a failure; the consumer learns of it from
        // _lastScanError and onError.
        _lastScanError = *error;
        raiseLinkEvent(onError, QStringLiteral("Scan error: ") + *error);
    }
}

QCoro::Task<void> BleConnectionManager::stopScan() { co_await _central.stopScan(); }

QCoro::Task<void> BleConnectionManager::openLink(QString deviceId)
{
    auto alive = _alive;
    logDebug(QStringLiteral("🔵 [BLE] Connecting to ") + deviceId);
    try {
        co_await _central.connectToDevice(deviceId);
        co_await _central.discoverUartService();
        co_await _central.subscribeToNotifications();
        // Awaited after notifications are subscribed, so the handler can already exchange commands
        // with the radio. If it throws, the link is closed again like after a failed connect.
        if (const auto opened = onLinkOpened)
            co_await opened();
    } catch (...) {
        if (*alive) {
            // The upper layer is told first, so that its commands end before the platform starts
            // closing the link.
            if (const auto closed = onLinkClosed)
                closed();
            // Close what was opened; its own failure adds nothing.
            [](bw::BleCentral &central) -> QCoro::Task<void> {
                // co_await is not permitted inside a catch block, so the close runs as a coroutine
                // of its own that is not waited for. The central is passed as a parameter because
                // a capture would die with the temporary lambda.
                try {
                    co_await central.disconnectFromDevice();
                } catch (const bw::BleError &) {
                }
            }(_central);
        }
        throw;
    }
}

void BleConnectionManager::linkEstablished(const QString &deviceId)
{
    // State is set before the events are raised, so handlers already see an open link. The
    // remembered target is what lets handleLinkLost() start reconnecting later.
    _device = deviceId;
    _isConnected = true;
    _isReconnecting = false;
    _reconnectionTarget = deviceId;
    logDebug(QStringLiteral("✅ [BLE] Connected to ") + deviceId);
    startRssiMonitoring();
    raiseLinkEvent(onConnectionStateChanged, true);
    raiseLinkEvent(onConnected);
}

QCoro::Task<void> BleConnectionManager::connectToDevice(QString deviceId)
{
    auto alive = _alive;
    if (_isConnected)
        co_await disconnect();
    if (!*alive)
        co_return;
    // Retires a retry loop that may still be running for an earlier device: the new number
    // outdates it, and completing its wake with false ends a pending delay.
    ++_reconnectionGeneration;
    if (_reconnectionWake) {
        auto wake = *_reconnectionWake;
        _reconnectionWake.reset();
        wake.complete(false);
    }
    _reconnectionTimer.reset();
    _isReconnecting = false;
    // Marks this attempt. If it gets 7 and a disconnect() during opening raises the counter to 8,
    // the comparison below fails and the link is closed again.
    const int generation = ++_linkGeneration;
    try {
        co_await openLink(deviceId);
    } catch (const std::exception &error) {
        if (*alive) {
            const QString text = bw::errorText(error);
            logDebug(QStringLiteral("❌ [BLE] Connection failed: ") + text);
        }
        throw;
    }
    if (!*alive)
        co_return;
    if (generation != _linkGeneration) {
        // A disconnect came while the link was opening: it wins.
        if (const auto closed = onLinkClosed)
            closed();
        // A failure to close changes nothing for the caller, who gets the cancellation error
        // either way.
        try {
            co_await _central.disconnectFromDevice();
        } catch (const bw::BleError &) {
        }
        throw radio::RadioError(radio::RadioError::Kind::linkClosed, QStringLiteral("Connection cancelled"));
    }
    linkEstablished(deviceId);
}

void BleConnectionManager::cancelReconnection()
{
    logDebug(QStringLiteral("🔴 [BLE] Cancelling reconnection attempts"));
    if (_reconnectionTimer) {
        _reconnectionTimer->cancel();
        _reconnectionTimer.reset();
    }
    // The counter is raised before the wake is completed. It also stops a loop that is suspended
    // in openLink(), where no wake is pending: the loop finds the mismatch when it resumes.
    ++_reconnectionGeneration;
    _isReconnecting = false;
    _reconnectionTarget.reset();
    if (_reconnectionWake) {
        auto wake = *_reconnectionWake;
        _reconnectionWake.reset();
        wake.complete(false);
    }
}

void BleConnectionManager::startRssiMonitoring()
{
    const int generation = _linkGeneration;
    // The first reading is due without delay; later ones follow at rssiIntervalMs.
    _rssiTimer = std::make_unique<bw::OneShotTimer>(0, [this, generation] { readRssi(generation); });
}

void BleConnectionManager::stopRssiMonitoring()
{
    if (_rssiTimer) {
        _rssiTimer->cancel();
        _rssiTimer.reset();
    }
    logDebug(QStringLiteral("📡 [BLE] RSSI monitoring stopped"));
}

// Takes one reading and schedules the next after it has finished, so a slow reading is not
// overlapped by another. A failed reading raises no update but keeps the polling going.
QCoro::Task<void> BleConnectionManager::readRssi(int generation)
{
    auto alive = _alive;
    std::optional<int> rssi;
    try {
        rssi = co_await _central.readRssi();
    } catch (const bw::BleError &) {
    }
    // A reading begun on an earlier link must neither report a value nor restart polling for the
    // present one.
    if (!*alive || !_isConnected || generation != _linkGeneration || !_rssiTimer)
        co_return;
    if (rssi)
        raiseLinkEvent(onRssiUpdate, *rssi);
    // Tested again because the update handler may have disconnected and so removed the timer.
    if (_rssiTimer)
        _rssiTimer->start(rssiIntervalMs, [this, generation] { readRssi(generation); });
}

void BleConnectionManager::handleLinkLost(const QString &reason)
{
    if (!_isConnected) {
        // Lost while opening: the opening commands fail and the connect reports it.
        if (const auto closed = onLinkClosed)
            closed();
        return;
    }
    logDebug(QStringLiteral("⚠️ [BLE] Connection lost: ") + reason);
    _isConnected = false;
    _device.reset();
    // Outdates a signal reading still in progress for the lost link.
    ++_linkGeneration;
    stopRssiMonitoring();
    if (const auto closed = onLinkClosed)
        closed();
    raiseLinkEvent(onConnectionStateChanged, false);
    // Checked after the handlers have been told, since one of them may have called disconnect()
    // and cleared the target. _isReconnecting keeps a second loop from starting beside the first.
    if (_reconnectionTarget && !_isReconnecting) {
        _isReconnecting = true;
        reconnect(++_reconnectionGeneration);
    }
}

QCoro::Task<void> BleConnectionManager::reconnect(int generation)
{
    auto alive = _alive;
    // Copied because cancelReconnection() clears the member while this loop is suspended.
    const QString target = *_reconnectionTarget;
    for (int attempt = 1; attempt <= maxReconnectionAttempts; ++attempt) {
        // The timer completes this handle with true and a cancellation completes it with false, so
        // a cancelled loop ends at once without sitting out its delay.
        bw::Completion<bool> wake;
        _reconnectionWake = wake;
        // Attempt 1 waits for reconnectionDelaysMs[0], attempt 2 for [1] and so on; the table
        // needs at least maxReconnectionAttempts entries.
        _reconnectionTimer = std::make_unique<bw::OneShotTimer>(reconnectionDelaysMs[attempt - 1],
                                                                [wake]() mutable { wake.complete(true); });
        const bool go = co_await wake;
        if (!*alive || !go || generation != _reconnectionGeneration)
            co_return;
        _reconnectionWake.reset();
        logDebug(QStringLiteral("🔄 [BLE] Reconnection attempt ") + QString::number(attempt) + QStringLiteral("/") +
                 QString::number(maxReconnectionAttempts));
        raiseLinkEvent(onReconnectionAttempt, attempt, maxReconnectionAttempts);
        const int linkGeneration = ++_linkGeneration;
        try {
            co_await openLink(target);
        } catch (const std::exception &error) {
            if (!*alive || generation != _reconnectionGeneration)
                co_return;
            logDebug(QStringLiteral("❌ [BLE] Reconnection attempt ") + QString::number(attempt) +
                     QStringLiteral(" failed: ") + bw::errorText(error));
            continue;
        }
        if (!*alive)
            co_return;
        // Opened, but overtaken by a disconnect() or a new connectToDevice() in the meantime. The
        // link is dropped quietly, as nobody awaits this coroutine for an error.
        if (generation != _reconnectionGeneration || linkGeneration != _linkGeneration) {
            try {
                co_await _central.disconnectFromDevice();
            } catch (const bw::BleError &) {
            }
            co_return;
        }
        linkEstablished(target);
        co_return;
    }
    // Reached after the last attempt has failed; a cancelled loop returns earlier and raises no
    // error.
    _reconnectionTimer.reset();
    _isReconnecting = false;
    logDebug(QStringLiteral("❌ [BLE] Reconnection failed after ") + QString::number(maxReconnectionAttempts) +
             QStringLiteral(" attempts"));
    raiseLinkEvent(onError, QStringLiteral("Reconnection failed after ") + QString::number(maxReconnectionAttempts) +
                                QStringLiteral(" attempts"));
}

QCoro::Task<void> BleConnectionManager::disconnect()
{
    auto alive = _alive;
    try {
        logDebug(QStringLiteral("🔴 [BLE] Disconnect requested by user"));
        cancelReconnection();
        stopRssiMonitoring();
        // Makes a connectToDevice() that is still opening its link see itself as cancelled.
        ++_linkGeneration;
        // _device is set once the link is established, so the central is asked as well to catch a
        // link that is open but still being set up.
        const bool hasDevice = _device.has_value() || _central.isConnected();
        // Commands stop at once, not after the platform has closed the link.
        _isConnected = false;
        if (const auto closed = onLinkClosed)
            closed();
        if (hasDevice)
            co_await _central.disconnectFromDevice();
        if (!*alive)
            co_return;
        _isConnected = false;
        _device.reset();
        raiseLinkEvent(onConnectionStateChanged, false);
    } catch (const std::exception &error) {
        if (!*alive)
            co_return;
        // The link counts as closed all the same.
        _isConnected = false;
        _device.reset();
        // On this path onError takes the place of the onConnectionStateChanged event.
        raiseLinkEvent(onError, QStringLiteral("Disconnect error: ") + bw::errorText(error));
    }
}

void BleConnectionManager::dispose()
{
    logDebug(QStringLiteral("🔴 [BLE] Disposing BLE connection manager"));
    // Clears the local state and stops both timers without raising link events or asking the
    // central to disconnect; closing the link is the work of disconnect().
    cancelReconnection();
    stopRssiMonitoring();
    _device.reset();
    _isConnected = false;
}
