#pragma once

#include "ble/ble_central.h"
#include "models/ble_packet_log.h"
#include "models/contact.h"
#include "models/message.h"
#include "services/ble/ble_command_sender.h"
#include "services/ble/ble_connection_manager.h"
#include "services/ble/ble_response_handler.h"
#include "services/ble/link_events.h"
#include "services/ble/radio_protocol.h"

#include <QObject>
#include <QVariantMap>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The one door of the application to the companion radio: scan, link, the radio's commands, the
// 26 link events (LinkEvents, which the parts below raise) and the packet logs. Commands throw radio::RadioError when they fail (of kind
// notConnected without a link); the scan stream and disconnect() never throw.
class BrimwaveBleService : public QObject, public LinkEvents {
    Q_OBJECT
public:
    // Without a central the facade makes and owns the QtBluetooth one.
    explicit BrimwaveBleService(bw::BleCentral *central = nullptr, QObject *parent = nullptr);
    ~BrimwaveBleService() override;

    // --- The parts -----------------------------------------------------------------------------
    BleConnectionManager &connectionManager() { return _connectionManager; }
    BleCommandSender &commandSender() { return _commandSender; }
    BleResponseHandler &responseHandler() { return _responseHandler; }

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

private:
    // The radio announced waiting messages. During the start of the conversation nobody can fetch
    // them yet (commands need a connected link), so the news waits for the link to be announced.
    void announceMessagesWaiting();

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
