#pragma once

#include "ble/ble_central.h"
#include "models/ble_packet_log.h"
#include "models/contact.h"
#include "models/message.h"
#include "services/ble/ble_command_sender.h"
#include "services/ble/ble_connection_manager.h"
#include "services/ble/ble_response_handler.h"
#include "services/ble/radio_protocol.h"

#include <QObject>
#include <QVariantMap>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// Calls a link-event callback as it is at this moment: a copy, so that a callback replacing itself
// (or its neighbour) while it runs is safe; an unset callback does nothing.
template <class Callback, class... Args>
void raiseLinkEvent(const Callback &callback, Args &&...args)
{
    const Callback copy = callback;
    if (copy)
        copy(std::forward<Args>(args)...);
}

// The one door of the application to the companion radio: scan, link, the radio's commands, the
// 26 link events and the packet logs. Commands throw radio::RadioError when they fail (of kind
// notConnected without a link); the scan stream and disconnect() never throw.
class BrimwaveBleService : public QObject {
    Q_OBJECT
public:
    // Without a central the facade makes and owns the QtBluetooth one.
    explicit BrimwaveBleService(bw::BleCentral *central = nullptr, QObject *parent = nullptr);
    ~BrimwaveBleService() override;

    // --- The parts -----------------------------------------------------------------------------
    BleConnectionManager &connectionManager() { return _connectionManager; }
    BleCommandSender &commandSender() { return _commandSender; }
    BleResponseHandler &responseHandler() { return _responseHandler; }

    // --- The 26 link events, in slot order; each is read when its event occurs ---------------
    std::function<void(bool connected)> onConnectionStateChanged;
    std::function<void(int attempt, int maxAttempts)> onReconnectionAttempt;
    std::function<void(int rssi)> onRssiUpdate;
    std::function<void(const Contact &contact)> onContactReceived;
    std::function<void(const QList<Contact> &contacts)> onContactsComplete;
    std::function<void(const Message &message)> onMessageReceived;
    std::function<void(const QByteArray &keyPrefix, const QByteArray &data)> onTelemetryReceived;
    std::function<void(const QVariantMap &selfInfo)> onSelfInfoReceived;
    std::function<void(const QVariantMap &deviceInfo)> onDeviceInfoReceived;
    std::function<void()> onNoMoreMessages;
    std::function<void()> onMessageWaiting;
    std::function<void(const QByteArray &keyPrefix, int permissions, bool isAdmin, qint64 tag)> onLoginSuccess;
    std::function<void(const QByteArray &keyPrefix)> onLoginFail;
    std::function<void(const QByteArray &publicKey)> onAdvertReceived;
    std::function<void(const QByteArray &publicKey)> onPathUpdated;
    // The third value tells whether the radio sends the message by flood; no receiver needs it.
    std::function<void(qint64 ackTag, int timeoutMs, int flood)> onMessageSent;
    std::function<void(qint64 ackCode, int roundTripMs)> onMessageDelivered;
    std::function<void(const QString &messageId, int echoCount, int snr, int rssi)> onMessageEcho;
    std::function<void(const QByteArray &keyPrefix, const QByteArray &data)> onStatusResponse;
    std::function<void(const QByteArray &keyPrefix, qint64 tag, const QByteArray &data)> onBinaryResponse;
    std::function<void(int milliVolts, std::optional<int> usedKb, std::optional<int> totalKb)> onBatteryAndStorage;
    std::function<void(const QString &message, std::optional<int> errorCode)> onError;
    std::function<void(const std::optional<QByteArray> &publicKey)> onContactNotFound;
    std::function<void(int index, const QString &name)> onChannelInfoReceived;
    std::function<void()> onRxPacket;
    std::function<void()> onTxPacket;

    // --- Scan and link -------------------------------------------------------------------------
    static constexpr int scanTimeoutMs = BleConnectionManager::scanTimeoutMs;
    // The radios found by a 10 s scan for the Nordic UART service. Errors end the stream (and
    // raise onError with "Scan error: " + the central's text); it never throws.
    QCoro::AsyncGenerator<bw::BleScanResult> scanForDevices();
    // Why the last scan failed (the central's text, without "Scan error: "), or none.
    const std::optional<QString> &lastScanError() const { return _connectionManager.lastScanError(); }
    // Throws the central's error (bw::BleError).
    QCoro::Task<void> stopScan();
    // Opens the link and runs the start of the conversation (self information, device
    // information); onConnectionStateChanged(true) follows, then battery, contacts and channels
    // are asked for. A failure raises onError with "Connection error: " + text and throws.
    QCoro::Task<void> connectToDevice(QString deviceId);
    // Never throws; a failure raises onError with "Disconnect error: " + text.
    QCoro::Task<void> disconnect();
    bool isConnected() const { return _connectionManager.isConnected(); }
    bool isReconnecting() const { return _connectionManager.isReconnecting(); }
    int txPacketCount() const { return _commandSender.frameCount(); }
    int rxPacketCount() const { return _responseHandler.frameCount(); }

    // Sent and received entries together, oldest first (a new list each time).
    QList<BlePacketLog> packetLogs() const;
    void clearPacketLogs();
    void dispose();

    // --- Radio commands ------------------------------------------------------------------------
    // (Coroutine parameters are taken by value: a reference would dangle across a suspension.)
    QCoro::Task<void> requestSelfInfo();                 // onSelfInfoReceived follows
    QCoro::Task<QVariantMap> requestDeviceInfo();        // onDeviceInfoReceived follows
    QCoro::Task<void> requestBatteryAndStorage();        // onBatteryAndStorage follows
    QCoro::Task<void> getContacts();                     // onContactsComplete follows
    // onChannelInfoReceived follows; false when the radio has no such channel.
    QCoro::Task<bool> getChannel(int index);
    // One waiting message (onMessageReceived), or false after onNoMoreMessages.
    QCoro::Task<bool> syncNextMessage();
    // onMessageSent follows before this completes.
    QCoro::Task<radio::SentAnswer> sendTextMessage(QByteArray recipientKey, QString text, int attempt, qint64 timestamp);
    // With a message id, onMessageSent follows and later echoes of the message raise onMessageEcho
    // with that id; without one the radio's answer raises nothing.
    QCoro::Task<void> sendChannelMessage(int channelIdx, QString text, QString messageId, qint64 timestamp);
    QCoro::Task<void> sendSelfAdvert(bool flood = true);
    QCoro::Task<void> setAdvertName(QString name);
    QCoro::Task<void> setAdvertLatLon(double latitude, double longitude);
    QCoro::Task<void> setRadioParams(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate);
    QCoro::Task<void> setTxPower(int dbm);
    QCoro::Task<void> setOtherParams(bool manualAddContacts);
    QCoro::Task<qint64> getDeviceTime(); // epoch seconds
    QCoro::Task<void> addOrUpdateContact(Contact contact);
    QCoro::Task<void> removeContact(QByteArray publicKey);
    QCoro::Task<void> resetPath(QByteArray publicKey);
    // The answer arrives later as onLoginSuccess or onLoginFail.
    QCoro::Task<void> sendLogin(QByteArray roomKey, QString password);
    // The answer arrives later as onTelemetryReceived.
    QCoro::Task<radio::SentAnswer> sendTelemetryRequest(QByteArray publicKey, bool flood);

    // Raises onError (link errors of the frame layer and of the parts).
    void raiseError(const QString &message, std::optional<int> errorCode = std::nullopt);
    // The radio announced waiting messages. During the start of the conversation nobody can fetch
    // them yet (commands need a connected link), so the news waits for the link to be announced.
    void announceMessagesWaiting();

private:
    QCoro::Task<bw::frame::Frame> command(CommandSpec spec);
    QCoro::Task<void> simpleCommand(quint8 code, std::function<QByteArray()> payload);
    QCoro::Task<void> openConversation();
    QCoro::Task<void> refreshAfterConnect();

    bw::BleCentral *_central;
    BleConnectionManager _connectionManager;
    BleCommandSender _commandSender;
    BleResponseHandler _responseHandler;
    int _maxChannels = 8;
    bool _messagesWaitingAtStart = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
