/*
 * Turns the radio link's events into a device record, tracker updates and application callbacks,
 * and turns application calls into radio commands. The constructor hooks into the link, and the
 * handlers update the state before they notify listeners or raise an application callback.
 * Commands check the link first, and a refused one leaves an error text instead of throwing. Sent
 * messages are paired with the radio's answers by order, so an id is queued before its frame
 * leaves. Coroutines that use members after a wait first check a shared flag, which the destructor
 * clears.
 */
#include "providers/connection_provider.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "utils/sar_message_parser.h"

#include <algorithm>

using bw::logDebug;
using radio::RadioError;

namespace {

const QString notConnectedText = QStringLiteral("Not connected to device");

// Besides log lines, this text forms the keys of _pendingSendOperations, so equal bytes must give
// equal text.
QString colonHex(const QByteArray &bytes) { return bw::toHex(bytes, u":"); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString stateText(ConnectionState state)
{
    // There is no default case, so a compiler can warn about a new state; until it gets a case, it
    // would be shown as disconnected.
    switch (state) {
    case ConnectionState::disconnected:
        return QStringLiteral("ConnectionState.disconnected");
    case ConnectionState::disconnecting:
        return QStringLiteral("ConnectionState.disconnecting");
    case ConnectionState::connected:
        return QStringLiteral("ConnectionState.connected");
    case ConnectionState::error:
        return QStringLiteral("ConnectionState.error");
    }
    return QStringLiteral("ConnectionState.disconnected");
}

// Values of the link's information maps; an absent key stays absent.
std::optional<int> intValue(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    // A value that is present but not convertible becomes 0 here, as QVariant::toInt() does, and
    // not an absent value.
    return it->toInt();
}

std::optional<QString> textValue(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    // As with numbers, a present value that has no text form gives an empty string rather than an
    // absent one.
    return it->toString();
}

QString shown(const std::optional<int> &value) { return value ? QString::number(*value) : QStringLiteral("null"); }
QString shown(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

QString degrees(const std::optional<int> &millionths)
{
    // The divisor is a double to keep the fraction: 47500000 gives 47.5, where integer division
    // would give 47.
    return millionths ? bw::formatDouble(*millionths / 1000000.0) : QStringLiteral("null");
}

// Outgoing messages take their time from the same clock that stamps lastUpdate, so replacing the
// clock moves both.
qint64 nowSecs() { return bw::Clock::instance().nowSecs(); }

} // namespace

ConnectionProvider::ConnectionProvider(bw::BleCentral *central, QObject *parent)
    : bw::ChangeNotifier(parent), _bleService(new BrimwaveBleService(central, this))
{
    // All 26 at once, before anything can raise an event.
    BrimwaveBleService &link = *_bleService;
    link.onConnectionStateChanged = [this](bool connected) { handleConnectionStateChanged(connected); };
    link.onReconnectionAttempt = [this](int attempt, int maxAttempts) { handleReconnectionAttempt(attempt, maxAttempts); };
    link.onRssiUpdate = [this](int rssi) { handleRssiUpdate(rssi); };
    link.onContactReceived = [this](const Contact &contact) { raiseLinkEvent(onContactReceived, contact); };
    link.onContactsComplete = [this](const QList<Contact> &contacts) { raiseLinkEvent(onContactsComplete, contacts); };
    link.onMessageReceived = [this](const Message &message) { handleMessageReceived(message); };
    link.onTelemetryReceived = [this](const QByteArray &prefix, const QByteArray &data) {
        handleTelemetryReceived(prefix, data);
    };
    link.onSelfInfoReceived = [this](const QVariantMap &info) { handleSelfInfo(info); };
    link.onDeviceInfoReceived = [this](const QVariantMap &info) { handleDeviceInfo(info); };
    link.onNoMoreMessages = [] { logDebug(QStringLiteral("📥 [Provider] Received NoMoreMessages signal")); };
    link.onMessageWaiting = [this] { handleMessageWaiting(); };
    link.onLoginSuccess = [this](const QByteArray &prefix, int permissions, bool isAdmin, qint64 tag) {
        handleLoginSuccess(prefix, permissions, isAdmin, tag);
    };
    link.onLoginFail = [this](const QByteArray &prefix) { handleLoginFail(prefix); };
    link.onAdvertReceived = [this](const QByteArray &key) { handleAdvertReceived(key); };
    link.onPathUpdated = [this](const QByteArray &key) { handlePathUpdated(key); };
    // The third argument of the link's event is dropped here; the pairing needs only the tag, and
    // the timeout is passed along.
    link.onMessageSent = [this](qint64 ackTag, int timeoutMs, int) { handleMessageSent(ackTag, timeoutMs); };
    link.onMessageDelivered = [this](qint64 ackCode, int rtt) { handleMessageDelivered(ackCode, rtt); };
    link.onMessageEcho = [this](const QString &id, int count, int snr, int rssi) { handleMessageEcho(id, count, snr, rssi); };
    link.onStatusResponse = [this](const QByteArray &prefix, const QByteArray &data) { handleStatusResponse(prefix, data); };
    link.onBinaryResponse = [this](const QByteArray &prefix, qint64 tag, const QByteArray &data) {
        handleBinaryResponse(prefix, tag, data);
    };
    link.onBatteryAndStorage = [this](int mv, std::optional<int> used, std::optional<int> total) {
        handleBatteryAndStorage(mv, used, total);
    };
    link.onError = [this](const QString &message, std::optional<int> code) { handleError(message, code); };
    link.onContactNotFound = [this](const std::optional<QByteArray> &key) { handleContactNotFound(key); };
    link.onChannelInfoReceived = [this](int index, const QString &name) { raiseLinkEvent(onChannelInfoReceived, index, name); };
    link.onRxPacket = [this] { flashLamp(true); };
    link.onTxPacket = [this] { flashLamp(false); };
}

// Suspended coroutines hold their own copy of the pointer. When they resume after this they read
// false and return without touching members that no longer exist. dispose() does not clear the
// flag.
ConnectionProvider::~ConnectionProvider() { *_alive = false; }

std::optional<RoomLoginState> ConnectionProvider::getRoomLoginState(const QByteArray &keyPrefix) const
{
    return _roomLoginManager.getRoomLoginState(keyPrefix);
}

void ConnectionProvider::dispose()
{
    // The lamp timers call notifyListeners() when they fire, so they stop first, and the base
    // class, which does the notifying, is disposed last.
    _rxLampTimer.cancel();
    _txLampTimer.cancel();
    _bleService->dispose();
    bw::ChangeNotifier::dispose();
}

bool ConnectionProvider::requireConnection()
{
    // Asks the link itself and not _deviceInfo, whose state can be error or disconnecting. A
    // refusal is visible: it replaces _error and notifies, so a silent check should call
    // isConnected() directly, as smartPing() does between its two attempts.
    if (_bleService->isConnected())
        return true;
    _error = notConnectedText;
    notifyListeners();
    return false;
}

// Does not notify, so that a handler can make several changes and announce them once. Callers have
// to call notifyListeners() themselves.
void ConnectionProvider::setDeviceInfo(const DeviceInfoPatch &patch) { _deviceInfo = _deviceInfo.copyWith(patch); }

// --- Link events --------------------------------------------------------------------------------

void ConnectionProvider::handleConnectionStateChanged(bool connected)
{
    logDebug(QStringLiteral("🔔 [Provider] Connection state callback fired: ") + boolText(connected));
    // The record changes before listeners are told, because they read the state from it during the
    // notification.
    setDeviceInfo({.connectionState = connected ? ConnectionState::connected : ConnectionState::disconnected,
                   .lastUpdate = bw::Clock::instance().now()});
    // Only the queued ids go when the link drops. The device record, the room logins, the pings
    // and the pending sends are cleared by disconnect(), so a link that comes back by itself still
    // finds them.
    if (!connected) {
        // No SENT answer can come over a closed link: later ones must not pair with these.
        _deliveryTracker.clearPendingMessageIds();
    }
    logDebug(QStringLiteral("  Updated deviceInfo.connectionState: ") + stateText(_deviceInfo.connectionState));
    logDebug(QStringLiteral("  Updated deviceInfo.isConnected: ") +
             boolText(_deviceInfo.connectionState == ConnectionState::connected));
    logDebug(QStringLiteral("  isReconnecting: ") + boolText(_bleService->isReconnecting()));
    notifyListeners();
    logDebug(QStringLiteral("  Notified listeners"));
}

void ConnectionProvider::handleReconnectionAttempt(int attempt, int maxAttempts)
{
    // Neither number is stored; they go into the log, and the notification makes listeners read
    // the link's state again.
    logDebug(QStringLiteral("🔄 [Provider] Reconnection attempt ") + QString::number(attempt) + QStringLiteral("/") +
             QString::number(maxAttempts));
    notifyListeners();
}

void ConnectionProvider::handleRssiUpdate(int rssi)
{
    setDeviceInfo({.signalRssi = rssi, .lastUpdate = bw::Clock::instance().now()});
    notifyListeners();
}

void ConnectionProvider::handleMessageReceived(const Message &message)
{
    // The application callback gets the parser's result and not the message as the link delivered
    // it. Nothing is kept here, so listeners are not notified.
    raiseLinkEvent(onMessageReceived, SarMessageParser::enhanceMessage(message));
}

void ConnectionProvider::handleTelemetryReceived(const QByteArray &keyPrefix, const QByteArray &data)
{
    // A ping is a telemetry request, so telemetry from this prefix counts as its answer. That
    // includes telemetry asked for through requestTelemetry() while a ping to the same node is
    // open.
    _pingTracker.markPingSuccessful(keyPrefix);
    raiseLinkEvent(onTelemetryReceived, keyPrefix, data);
}

void ConnectionProvider::handleSelfInfo(const QVariantMap &info)
{
    // The helpers keep a missing key apart from a real 0, so an incomplete answer does not pass
    // for a radio that reports zero power or position 0.
    const auto txPower = intValue(info, QStringLiteral("txPower"));
    const auto maxTxPower = intValue(info, QStringLiteral("maxTxPower"));
    const auto advLat = intValue(info, QStringLiteral("advLat"));
    const auto advLon = intValue(info, QStringLiteral("advLon"));
    const auto radioFreq = intValue(info, QStringLiteral("radioFreq"));
    const auto radioBw = intValue(info, QStringLiteral("radioBw"));
    const auto radioSf = intValue(info, QStringLiteral("radioSf"));
    const auto radioCr = intValue(info, QStringLiteral("radioCr"));
    const auto selfName = textValue(info, QStringLiteral("selfName"));
    logDebug(QStringLiteral("📥 [Provider] Received SelfInfo:"));
    logDebug(QStringLiteral("  TX Power: ") + shown(txPower) + QStringLiteral(" / ") + shown(maxTxPower) +
             QStringLiteral(" dBm"));
    logDebug(QStringLiteral("  Radio: freq=") + shown(radioFreq) + QStringLiteral(", bw=") + shown(radioBw) +
             QStringLiteral(", sf=") + shown(radioSf) + QStringLiteral(", cr=") + shown(radioCr));
    // Only the log line shows degrees; the record keeps the position in millionths, as it came.
    logDebug(QStringLiteral("  Position: ") + degrees(advLat) + QStringLiteral(", ") + degrees(advLon));
    logDebug(QStringLiteral("  Self Name: ") + shown(selfName));
    DeviceInfoPatch patch{.deviceType = intValue(info, QStringLiteral("deviceType")),
                          .txPower = txPower,
                          .maxTxPower = maxTxPower,
                          .advLat = advLat,
                          .advLon = advLon,
                          .radioFreq = radioFreq,
                          .radioBw = radioBw,
                          .radioSf = radioSf,
                          .radioCr = radioCr,
                          .selfName = selfName};
    // These two have no helper, hence the explicit test: value() on a missing key would give an
    // empty key or false, which could not be told from a reported value.
    if (info.contains(QStringLiteral("publicKey")))
        patch.publicKey = info.value(QStringLiteral("publicKey")).toByteArray();
    if (info.contains(QStringLiteral("manualAddContacts")))
        patch.manualAddContacts = info.value(QStringLiteral("manualAddContacts")).toBool();
    setDeviceInfo(patch);
    notifyListeners();
    logDebug(QStringLiteral("✅ [Provider] Device info updated with SelfInfo"));
}

void ConnectionProvider::handleDeviceInfo(const QVariantMap &info)
{
    // Read once into a patch that serves both the log lines and the record, so the two cannot
    // differ.
    const DeviceInfoPatch patch{.maxContacts = intValue(info, QStringLiteral("maxContacts")),
                                .maxChannels = intValue(info, QStringLiteral("maxChannels")),
                                .blePin = intValue(info, QStringLiteral("blePin")),
                                .firmwareVersion = intValue(info, QStringLiteral("firmwareVersion")),
                                .firmwareBuildDate = textValue(info, QStringLiteral("firmwareBuildDate")),
                                .manufacturerModel = textValue(info, QStringLiteral("manufacturerModel")),
                                .semanticVersion = textValue(info, QStringLiteral("semanticVersion"))};
    // The PIN goes into the record only, never into a log line.
    logDebug(QStringLiteral("📥 [Provider] Received DeviceInfo:"));
    logDebug(QStringLiteral("  Firmware Version: ") + shown(patch.firmwareVersion));
    logDebug(QStringLiteral("  Max Contacts: ") + shown(patch.maxContacts));
    logDebug(QStringLiteral("  Max Channels: ") + shown(patch.maxChannels));
    logDebug(QStringLiteral("  Build Date: ") + shown(patch.firmwareBuildDate));
    logDebug(QStringLiteral("  Model: ") + shown(patch.manufacturerModel));
    logDebug(QStringLiteral("  Version: ") + shown(patch.semanticVersion));
    setDeviceInfo(patch);
    notifyListeners();
    logDebug(QStringLiteral("✅ [Provider] Device info updated with DeviceInfo"));
}

void ConnectionProvider::handleMessageWaiting()
{
    logDebug(QStringLiteral("📥 [Provider] PUSH_CODE_MSG_WAITING received - auto-fetching messages via event"));
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    // syncAllMessages() handles RadioError itself, and a push that comes during a running sync
    // only asks that sync for another round.
    syncAllMessages();
}

QCoro::Task<void> ConnectionProvider::handleLoginSuccess(QByteArray keyPrefix, int permissions, bool isAdmin, qint64 tag)
{
    // The parameters are taken by value because the link's references may be gone once the
    // coroutine has been suspended.
    auto alive = _alive;
    logDebug(QStringLiteral("📥 [Provider] Login successful to room"));
    logDebug(QStringLiteral("  Public key prefix: ") + colonHex(keyPrefix));
    logDebug(QStringLiteral("  Permissions: ") + QString::number(permissions) + QStringLiteral(", Admin: ") +
             boolText(isAdmin) + QStringLiteral(", Tag: ") + QString::number(tag));
    // The login state is stored before listeners and the application callback hear of it, so both
    // find it through getRoomLoginState().
    co_await _roomLoginManager.handleLoginSuccess(isAdmin, permissions, keyPrefix);
    if (!*alive)
        co_return;
    notifyListeners();
    raiseLinkEvent(onLoginSuccess, keyPrefix, permissions, isAdmin, tag);
}

void ConnectionProvider::handleLoginFail(const QByteArray &keyPrefix)
{
    logDebug(QStringLiteral("📥 [Provider] Login failed to room"));
    logDebug(QStringLiteral("  Public key prefix: ") + colonHex(keyPrefix));
    // Same order as for a success, but without a wait: first the login state, then the listeners,
    // then the application callback.
    _roomLoginManager.handleLoginFail(keyPrefix);
    notifyListeners();
    raiseLinkEvent(onLoginFail, keyPrefix);
}

void ConnectionProvider::handleAdvertReceived(const QByteArray &publicKey)
{
    // An advert changes no state and raises no application callback; it is only logged, with the
    // first six bytes of the key.
    logDebug(QStringLiteral("📥 [Provider] Advert received from node"));
    logDebug(QStringLiteral("  Public key: ") + colonHex(publicKey.left(6)) + QStringLiteral("..."));
    logDebug(QStringLiteral("  Note: Waiting for PUSH_CODE_NEW_ADVERT (0x8A) with full contact details"));
}

void ConnectionProvider::handlePathUpdated(const QByteArray &publicKey)
{
    logDebug(QStringLiteral("📥 [Provider] Path updated for contact"));
    logDebug(QStringLiteral("  Public key: ") + colonHex(publicKey.left(6)) + QStringLiteral("..."));
    logDebug(QStringLiteral("  Note: Mesh network discovered a new/better routing path to this contact"));
    // Nothing in the device record depends on the path, so there is no notification; the owner of
    // the contacts reacts through the callback.
    raiseLinkEvent(onPathUpdated, publicKey);
}

void ConnectionProvider::handleMessageSent(qint64 ackTag, int timeoutMs)
{
    logDebug(QStringLiteral("📥 [Provider] Message sent - ACK tag: ") + QString::number(ackTag) +
             QStringLiteral(", timeout: ") + QString::number(timeoutMs) + QStringLiteral("ms"));
    // The answer names no message, only a tag, so the oldest queued id is taken as its owner. With
    // A and B queued, an answer with tag 7 belongs to A and the next one to B. This holds only
    // while ids are queued in the order in which their frames leave.
    const auto messageId = _deliveryTracker.popPendingMessageId();
    // This can happen when the queue was emptied, for example by a closed link. Without an id no
    // tag is mapped and no callback raised.
    if (!messageId) {
        logDebug(QStringLiteral("⚠️ [Provider] SENT response received but no pending message IDs"));
        return;
    }
    logDebug(QStringLiteral("  Matched with message ID: ") + *messageId);
    // Mapped before the callback is raised, so that code running inside it already finds the tag
    // in the tracker.
    _deliveryTracker.mapAckTagToMessageId(ackTag, *messageId);
    raiseLinkEvent(onMessageSent, *messageId, ackTag, timeoutMs);
}

void ConnectionProvider::handleMessageDelivered(qint64 ackCode, int roundTripMs)
{
    logDebug(QStringLiteral("📥 [Provider] Message delivered - ACK code: ") + QString::number(ackCode) +
             QStringLiteral(", RTT: ") + QString::number(roundTripMs) + QStringLiteral("ms"));
    // The code is passed on without looking up the message id. The receiver has to match it with
    // the ackTag it got from onMessageSent.
    raiseLinkEvent(onMessageDelivered, ackCode, roundTripMs);
}

void ConnectionProvider::handleMessageEcho(const QString &messageId, int echoCount, int snr, int rssi)
{
    logDebug(QStringLiteral("🔊 [Provider] Echo detected - Message: ") + messageId + QStringLiteral(", Count: ") +
             QString::number(echoCount));
    // An echo already carries its message id, so it needs neither the queue nor the tag map.
    raiseLinkEvent(onMessageEcho, messageId, echoCount, snr, rssi);
}

void ConnectionProvider::handleStatusResponse(const QByteArray &keyPrefix, const QByteArray &data)
{
    // Only logged: unlike telemetry and binary responses, a status response does not settle an
    // open ping.
    logDebug(QStringLiteral("📥 [Provider] Status response received from node"));
    logDebug(QStringLiteral("  Public key prefix: ") + colonHex(keyPrefix));
    logDebug(QStringLiteral("  Status data: ") + QString::number(data.size()) + QStringLiteral(" bytes"));
}

void ConnectionProvider::handleBinaryResponse(const QByteArray &keyPrefix, qint64 tag, const QByteArray &data)
{
    logDebug(QStringLiteral("📥 [Provider] Binary response received"));
    logDebug(QStringLiteral("  Public key prefix: ") + colonHex(keyPrefix));
    logDebug(QStringLiteral("  Tag: ") + QString::number(tag));
    logDebug(QStringLiteral("  Response data: ") + QString::number(data.size()) + QStringLiteral(" bytes"));
    // A binary response also proves that the node can be reached, so it settles a ping under this
    // prefix before the application sees the data.
    _pingTracker.markPingSuccessful(keyPrefix);
    raiseLinkEvent(onBinaryResponse, keyPrefix, tag, data);
}

void ConnectionProvider::handleBatteryAndStorage(int milliVolts, std::optional<int> usedKb, std::optional<int> totalKb)
{
    logDebug(QStringLiteral("📥 [Provider] Received BatteryAndStorage:"));
    // Millivolts are shown as volts with two decimals, so 4150 appears as 4.15; the record keeps
    // the millivolts.
    logDebug(QStringLiteral("  Battery: ") + QString::number(milliVolts) + QStringLiteral("mV (") +
             bw::formatFixed(milliVolts / 1000.0, 2) + QStringLiteral("V)"));
    if (usedKb)
        logDebug(QStringLiteral("  Storage Used: ") + QString::number(*usedKb) + QStringLiteral("KB"));
    if (totalKb) {
        logDebug(QStringLiteral("  Storage Total: ") + QString::number(*totalKb) + QStringLiteral("KB"));
        // The share needs both figures and a total above zero, or it would divide by zero.
        // Multiplying by 100.0 also moves the sum to floating point: 250 of 1000 KB gives 25
        // percent.
        if (*totalKb > 0 && usedKb)
            logDebug(QStringLiteral("  Storage Usage: ") + bw::formatFixed(*usedKb * 100.0 / *totalKb, 1) +
                     QStringLiteral("%"));
    }
    setDeviceInfo({.batteryMilliVolts = milliVolts,
                   .storageUsedKb = usedKb,
                   .storageTotalKb = totalKb,
                   .lastUpdate = bw::Clock::instance().now()});
    notifyListeners();
    logDebug(QStringLiteral("✅ [Provider] Device info updated with BatteryAndStorage"));
}

void ConnectionProvider::handleError(const QString &message, std::optional<int> errorCode)
{
    logDebug(QStringLiteral("⚠️ [Provider] BLE error received: ") + message);
    logDebug(QStringLiteral("  Error code: ") + (errorCode ? QString::number(*errorCode) : QStringLiteral("none")));
    logDebug(QStringLiteral("  Current connection state: ") + stateText(_deviceInfo.connectionState));
    _error = message;
    // An error on a working link leaves the connection state alone and only sets the text, so one
    // unreadable frame does not look like a lost radio. In the other states, disconnecting
    // included, the state becomes error.
    if (_deviceInfo.connectionState == ConnectionState::connected) {
        logDebug(QStringLiteral("  Keeping connection state as connected (ignoring data parsing error)"));
    } else {
        logDebug(QStringLiteral("  Setting connection state to error"));
        setDeviceInfo({.connectionState = ConnectionState::error});
    }
    notifyListeners();
}

void ConnectionProvider::handleContactNotFound(const std::optional<QByteArray> &publicKey)
{
    logDebug(QStringLiteral("🔧 [Provider] Contact not found error detected - initiating auto-recovery"));
    if (!publicKey) {
        logDebug(QStringLiteral("  ⚠️ No contact public key available for recovery"));
        return;
    }
    const QString keyText = colonHex(publicKey->left(6));
    // Pending sends are filed under the first six key bytes, so the key reported here must be cut
    // and formatted exactly as in sendTextMessage().
    const auto it = _pendingSendOperations.find(keyText);
    // A recovery that is already set means a replay is running, so a second report for the same
    // contact starts no other one.
    if (it == _pendingSendOperations.end() || it->recovery) {
        logDebug(QStringLiteral("  ⚠️ No pending operation found for recovery: ") + keyText);
        return;
    }
    // Set before the replay starts, for two readers: recoverSend() dereferences it at once, and
    // the failed sendTextMessage() sees by it that it has to wait for the replay's result.
    it->recovery = bw::Completion<bool>();
    recoverSend(keyText);
}

QCoro::Task<void> ConnectionProvider::recoverSend(QString keyText)
{
    auto alive = _alive;
    // A copy, because the entry can be replaced by a newer send or cleared by disconnect() while
    // this coroutine waits.
    const PendingSendOperation operation = _pendingSendOperations.value(keyText);
    // The waiting sender holds a copy of the same completion, so completing this one wakes it even
    // if the map entry has gone.
    bw::Completion<bool> recovery = *operation.recovery;
    logDebug(QStringLiteral("  🔄 Re-adding contact to device: ") + operation.contact.advName);
    bool taken = false;
    bool pushed = false;
    try {
        co_await _bleService->addOrUpdateContact(operation.contact);
        // The sender may still be waiting, so the completion is settled even though this object
        // has gone.
        if (!*alive) {
            recovery.complete(false);
            co_return;
        }
        logDebug(QStringLiteral("  🔄 Replaying message ") + operation.args.messageId);
        // The replay is a new frame with an answer of its own, so the message id is queued again
        // before it leaves.
        _deliveryTracker.pushPendingMessageId(operation.args.messageId);
        pushed = true;
        // The text, recipient and retry number are those of the first attempt, but the timestamp
        // is taken anew.
        co_await _bleService->sendTextMessage(operation.args.contactPublicKey, operation.args.text,
                                              operation.args.retryAttempt, nowSecs());
        taken = true;
    } catch (const RadioError &error) {
        if (*alive) {
            logDebug(QStringLiteral("  ❌ Recovery failed: ") + error.message());
            // The id is withdrawn only if this replay queued it; when adding the contact failed,
            // the replay has put nothing into the queue.
            if (pushed)
                _deliveryTracker.removePendingMessageId(operation.args.messageId);
        }
    }
    if (*alive) {
        const auto it = _pendingSendOperations.find(keyText);
        // A newer message to the same contact may have taken the entry during the waits. Comparing
        // the message id keeps that one in place.
        if (it != _pendingSendOperations.end() && it->args.messageId == operation.args.messageId)
            _pendingSendOperations.erase(it);
        if (taken)
            logDebug(QStringLiteral("  ✅ Recovered send of message ") + operation.args.messageId);
    }
    // Completed last, after the entry is removed, so that the resumed sender does not find a
    // finished replay in the map. A RadioError ends here too, with false.
    recovery.complete(taken);
}

void ConnectionProvider::flashLamp(bool rx)
{
    bool &active = rx ? _rxActive : _txActive;
    bw::OneShotTimer &timer = rx ? _rxLampTimer : _txLampTimer;
    active = true;
    notifyListeners();
    // Each packet restarts the delay, so steady traffic keeps the lamp lit and it goes out lampMs
    // after the last packet, not after the first.
    timer.cancel();
    timer.start(lampMs, [this, rx] {
        (rx ? _rxActive : _txActive) = false;
        notifyListeners();
    });
}

// --- Scan and link ------------------------------------------------------------------------------

QCoro::Task<void> ConnectionProvider::startScan()
{
    auto alive = _alive;
    logDebug(QStringLiteral("🔍 [Provider] startScan() called"));
    // Results and errors of the previous scan are cleared before the first notification, so
    // listeners never see the new scan with old entries.
    _isScanning = true;
    _scannedDevices.clear();
    _error.reset();
    _scanError.reset();
    notifyListeners();
    logDebug(QStringLiteral("✅ [Provider] Scan state initialized, notifying listeners"));
    try {
        // Waits for each result in turn, and the loop ends when the link closes the stream. The
        // object may have been destroyed during a wait, hence the test at the top of the body.
        QCORO_FOREACH(const bw::BleScanResult &result, _bleService->scanForDevices())
        {
            if (!*alive)
                co_return;
            logDebug(QStringLiteral("📱 [Provider] Scan result received from scan stream"));
            const bool listed = std::any_of(_scannedDevices.cbegin(), _scannedDevices.cend(),
                                            [&](const ScannedDevice &device) { return device.deviceId == result.deviceId; });
            // A device is listed once, with the name and strength of its first result: seen at -80
            // and later at -60, it stays at -80. A repeat causes no notification either.
            if (listed)
                continue;
            _scannedDevices.append(ScannedDevice{.deviceId = result.deviceId, .name = result.name, .rssi = result.rssi});
            notifyListeners();
        }
    } catch (const std::exception &error) {
        if (!*alive)
            co_return;
        const QString text = bw::errorText(error);
        logDebug(QStringLiteral("❌ [Provider] Scan error: ") + text);
        // The general error gets a prefix, since it is shown among other errors, while _scanError
        // keeps the bare text.
        _error = QStringLiteral("Scan error: ") + text;
        _scanError = text;
    }
    if (!*alive)
        co_return;
    // A scan can also fail without throwing, by simply ending its stream. The link's own reason is
    // then taken, but it does not replace the text of a caught exception.
    if (!_scanError)
        _scanError = _bleService->lastScanError();
    logDebug(QStringLiteral("🏁 [Provider] Scan completed"));
    _isScanning = false;
    notifyListeners();
}

QCoro::Task<void> ConnectionProvider::stopScan()
{
    auto alive = _alive;
    // The flag falls only once the link has stopped. startScan() clears it as well when its stream
    // ends, so either of them may come first.
    co_await _bleService->stopScan();
    if (!*alive)
        co_return;
    _isScanning = false;
    notifyListeners();
}

QCoro::Task<bool> ConnectionProvider::connectToDevice(QString deviceId)
{
    auto alive = _alive;
    logDebug(QStringLiteral("🔗 [Provider] Connecting to ") + deviceId);
    try {
        // The record is not touched here: the new state arrives through
        // handleConnectionStateChanged(). The result only tells the caller whether the attempt
        // succeeded.
        co_await _bleService->connectToDevice(deviceId);
    } catch (const std::exception &) {
        // The facade has reported the reason as a link error.
        co_return false;
    }
    co_return *alive;
}

QCoro::Task<void> ConnectionProvider::disconnect()
{
    auto alive = _alive;
    // Announced before the wait, so that listeners can show the closing link while it is still
    // going down.
    setDeviceInfo({.connectionState = ConnectionState::disconnecting});
    notifyListeners();
    co_await _bleService->disconnect();
    if (!*alive)
        co_return;
    // The record is replaced as a whole and not patched, so nothing of this radio is left when
    // another one connects.
    _deviceInfo = DeviceInfo{};
    _roomLoginManager.clearAll();
    _pingTracker.clearAll();
    // A replay still under way is not disturbed by this: it works on its own copy of the operation
    // and completes its own handle.
    _pendingSendOperations.clear();
    _deliveryTracker.clearPendingMessageIds();
    notifyListeners();
}

// --- Radio commands -----------------------------------------------------------------------------

template <class Command>
QCoro::Task<void> ConnectionProvider::whenConnected(Command command)
{
    // Without a link the task ends normally, so a caller cannot tell from it that nothing was
    // sent; _error holds the reason. Exceptions from the command itself do reach the caller.
    if (!requireConnection())
        co_return;
    // The command is a parameter of this coroutine and lives in its frame until the wait is over,
    // so values captured in the lambda outlast the link call that uses them.
    co_await command();
}

QCoro::Task<void> ConnectionProvider::getContacts()
{
    return whenConnected([this] { return _bleService->getContacts(); });
}

QCoro::Task<bool> ConnectionProvider::sendTextMessage(SendTextMessageArgs args)
{
    // True means that the radio took the frame, at the first attempt or by replay. It says nothing
    // about delivery, which is reported later through onMessageDelivered.
    if (!requireConnection())
        co_return false;
    auto alive = _alive;
    const QString keyText = colonHex(args.contactPublicKey.left(6));
    // Without a contact record there is nothing to add to the radio, so such a send cannot be
    // replayed. An insert replaces the entry of an earlier message to the same contact, so only
    // the latest one can be recovered.
    if (args.contact)
        _pendingSendOperations.insert(keyText, PendingSendOperation{.args = args, .contact = *args.contact});
    // Before the frame leaves: the SENT answer takes the oldest pending id.
    _deliveryTracker.pushPendingMessageId(args.messageId);
    logDebug(QStringLiteral("📤 [Provider] Sending message ") + args.messageId + QStringLiteral(" to ") + keyText);
    bool taken = false;
    try {
        co_await _bleService->sendTextMessage(args.contactPublicKey, args.text, args.retryAttempt, nowSecs());
        taken = true;
    } catch (const RadioError &error) {
        if (!*alive)
            co_return false;
        logDebug(QStringLiteral("❌ [Provider] Failed to send message ") + args.messageId + QStringLiteral(": ") +
                 error.message());
    }
    if (!*alive)
        co_return false;
    if (!taken) {
        // A refused frame gets no SENT answer, so its id must leave the queue. If A stayed queued,
        // the answer to the next message B would be paired with A.
        _deliveryTracker.removePendingMessageId(args.messageId);
        // The radio did not know the recipient: the replay decides.
        const auto it = _pendingSendOperations.find(keyText);
        // Waits only if the entry is still this message's own and a replay has begun; otherwise
        // the failure stands.
        if (it != _pendingSendOperations.end() && it->args.messageId == args.messageId && it->recovery) {
            // Copied out first, because recoverSend() erases the entry before it completes the
            // handle.
            bw::Completion<bool> recovery = *it->recovery;
            taken = co_await recovery;
            if (!*alive)
                co_return false;
        }
    }
    // Looked up again, as the waits above may have changed the map. An entry with a replay under
    // way stays, since recoverSend() removes it.
    const auto it = _pendingSendOperations.find(keyText);
    if (it != _pendingSendOperations.end() && it->args.messageId == args.messageId && !it->recovery)
        _pendingSendOperations.erase(it);
    co_return taken;
}

QCoro::Task<void> ConnectionProvider::sendChannelMessage(int channelIdx, QString text, QString messageId)
{
    if (!requireConnection())
        co_return;
    auto alive = _alive;
    // An empty id means that the caller does not follow this message, so nothing is queued for it.
    if (!messageId.isEmpty())
        _deliveryTracker.pushPendingMessageId(messageId);
    try {
        co_await _bleService->sendChannelMessage(channelIdx, text, messageId, nowSecs());
    } catch (const RadioError &) {
        // Withdrawn for the same reason as in sendTextMessage(), but the error then goes on to the
        // caller, who has to catch it; there is no replay for channels.
        if (*alive && !messageId.isEmpty())
            _deliveryTracker.removePendingMessageId(messageId);
        throw;
    }
}

QCoro::Task<void> ConnectionProvider::sendSelfAdvert()
{
    return whenConnected([this] { return _bleService->sendSelfAdvert(true); });
}

QCoro::Task<void> ConnectionProvider::setAdvertLatLon(double latitude, double longitude)
{
    // This and the setters below leave the device record as it is; its radio, name and position
    // values change only when the radio reports them.
    return whenConnected([this, latitude, longitude] { return _bleService->setAdvertLatLon(latitude, longitude); });
}

QCoro::Task<void> ConnectionProvider::setAdvertName(QString name)
{
    return whenConnected([this, name] { return _bleService->setAdvertName(name); });
}

QCoro::Task<void> ConnectionProvider::setRadioParams(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate)
{
    return whenConnected([this, frequencyKhz, bandwidthCode, spreadingFactor, codingRate] {
        return _bleService->setRadioParams(frequencyKhz, bandwidthCode, spreadingFactor, codingRate);
    });
}

QCoro::Task<void> ConnectionProvider::setTxPower(int dbm)
{
    return whenConnected([this, dbm] { return _bleService->setTxPower(dbm); });
}

QCoro::Task<void> ConnectionProvider::setDeviceOptions(int manualAddContacts)
{
    // Any value other than 0 switches the option on, so 1 and 2 have the same effect.
    return whenConnected([this, manualAddContacts] { return _bleService->setOtherParams(manualAddContacts != 0); });
}

QCoro::Task<void> ConnectionProvider::getDeviceTime()
{
    return whenConnected([this] { return _bleService->getDeviceTime(); });
}

QCoro::Task<void> ConnectionProvider::addContactToDevice(Contact contact)
{
    return whenConnected([this, contact] { return _bleService->addOrUpdateContact(contact); });
}

QCoro::Task<void> ConnectionProvider::sendRoomLogin(QByteArray roomPublicKey, QString password)
{
    // The end of this task does not mean that the room accepted the login. That comes later as a
    // link event, through handleLoginSuccess() or handleLoginFail().
    return whenConnected([this, roomPublicKey, password] { return _bleService->sendLogin(roomPublicKey, password); });
}

QCoro::Task<void> ConnectionProvider::removeContactFromDevice(QByteArray publicKey)
{
    return whenConnected([this, publicKey] { return _bleService->removeContact(publicKey); });
}

QCoro::Task<void> ConnectionProvider::resetContactPath(QByteArray publicKey)
{
    return whenConnected([this, publicKey] { return _bleService->resetPath(publicKey); });
}

QCoro::Task<void> ConnectionProvider::requestTelemetry(QByteArray publicKey)
{
    // No ping is registered here; the answer arrives through handleTelemetryReceived() and goes to
    // the application callback.
    return whenConnected([this, publicKey] { return _bleService->sendTelemetryRequest(publicKey, false); });
}

QCoro::Task<void> ConnectionProvider::refreshDeviceInfo()
{
    return whenConnected([this] { return _bleService->requestSelfInfo(); });
}

QCoro::Task<bool> ConnectionProvider::pingOnce(QByteArray publicKey, bool flood, qint64 timeoutMs)
{
    auto alive = _alive;
    const QByteArray prefix = publicKey.left(6);
    // Registered before the request leaves, under the prefix that the answer carries.
    bw::Completion<bool> answered = _pingTracker.registerPing(prefix, timeoutMs);
    try {
        co_await _bleService->sendTelemetryRequest(publicKey, flood);
    } catch (const RadioError &error) {
        if (!*alive)
            co_return false;
        logDebug(QStringLiteral("❌ [Provider] Ping request failed: ") + error.message());
        // A failed request still goes on to the wait below, so the ping has to be ended here
        // instead of waiting out its timeout.
        _pingTracker.endPing(prefix);
    }
    if (!*alive)
        co_return false;
    // Settled by telemetry or a binary response from this prefix, by the timeout or by endPing().
    const bool result = co_await answered;
    co_return *alive && result;
}

QCoro::Task<PingResult> ConnectionProvider::smartPing(QByteArray publicKey, bool hasDirectPath,
                                                      std::function<void()> onDirectTimeout)
{
    if (!requireConnection())
        co_return PingResult{.success = false};
    auto alive = _alive;
    logDebug(QStringLiteral("📡 [Provider] Smart ping to ") + colonHex(publicKey.left(6)) +
             (hasDirectPath ? QStringLiteral(" (direct first)") : QStringLiteral(" (flood)")));
    // With a known path the quieter direct request goes first. If it stays unanswered, the flood
    // request follows, so the call can last for both timeouts together.
    if (hasDirectPath) {
        const bool answered = co_await pingOnce(publicKey, false, directPingTimeoutMs);
        if (!*alive)
            co_return PingResult{.success = false};
        if (answered)
            co_return PingResult{.success = true};
        logDebug(QStringLiteral("⏱️ [Provider] Direct ping timed out, trying by flood"));
        // Also reached when the direct request could not be sent. The callback tells the caller
        // that the slower second attempt is about to begin.
        const auto callback = onDirectTimeout;
        if (callback)
            callback();
        // The callback is foreign code and may have closed the link or destroyed this object, so
        // both are tested again. No error text is set here.
        if (!*alive || !_bleService->isConnected())
            co_return PingResult{.success = false};
    }
    const bool answered = co_await pingOnce(publicKey, true, floodPingTimeoutMs);
    co_return PingResult{.success = *alive && answered};
}

QCoro::Task<int> ConnectionProvider::syncAllMessages()
{
    if (!requireConnection())
        co_return 0;
    // One sync at a time, as two loops would take messages from each other's count. The caller
    // that joins gets 0, since the running sync does the counting.
    if (_syncingMessages) {
        // The running sync goes on until the radio has nothing left, this news included.
        _syncAgain = true;
        co_return 0;
    }
    auto alive = _alive;
    _syncingMessages = true;
    int count = 0;
    logDebug(QStringLiteral("🔄 [Provider] Syncing messages from device..."));
    try {
        do {
            // Cleared before the round and not after it, so that a push arriving during the round
            // is kept and leads to another one.
            _syncAgain = false;
            // The limit covers the rounds together, because count is not reset between them; a
            // radio that keeps reporting news cannot hold the loop forever.
            while (count < maxMessagesPerSync) {
                const bool fetched = co_await _bleService->syncNextMessage();
                if (!*alive)
                    co_return count;
                // With three messages waiting, three fetches succeed and the fourth returns false,
                // which ends the round with a count of 3. The messages themselves arrive through
                // handleMessageReceived().
                if (!fetched)
                    break;
                ++count;
            }
        } while (_syncAgain && count < maxMessagesPerSync);
    } catch (const RadioError &error) {
        if (!*alive)
            co_return count;
        logDebug(QStringLiteral("❌ [Provider] Message sync failed: ") + error.message());
    }
    // Reached after a RadioError too. If the flag stayed set, later calls would take a sync to be
    // running and fetch nothing.
    _syncingMessages = false;
    _syncAgain = false;
    logDebug(QStringLiteral("✅ [Provider] Synced ") + QString::number(count) + QStringLiteral(" messages"));
    co_return count;
}
