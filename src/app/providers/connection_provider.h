#pragma once

#include "ble/ble_central.h"
#include "core/change_notifier.h"
#include "core/clock.h"
#include "core/completion.h"
#include "models/contact.h"
#include "models/device_info.h"
#include "models/message.h"
#include "models/room_login_state.h"
#include "providers/helpers/message_delivery_tracker.h"
#include "providers/helpers/ping_tracker.h"
#include "providers/helpers/room_login_manager.h"
#include "services/brimwave_ble_service.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// One radio found by the current scan.
struct ScannedDevice {
    QString deviceId; // what ConnectionProvider::connectToDevice takes
    QString name;     // the advertised name; may be empty
    std::optional<int> rssi;

    friend bool operator==(const ScannedDevice &, const ScannedDevice &) = default;
};

// The arguments of ConnectionProvider::sendTextMessage, to be given by name:
// sendTextMessage({.contactPublicKey = key, .text = text, .messageId = id, .contact = c}).
struct SendTextMessageArgs {
    QByteArray contactPublicKey; // the recipient's 32-byte key
    QString text;
    QString messageId;
    std::optional<Contact> contact; // the recipient; lets a send to a contact the radio forgot recover
    int retryAttempt = 0;
};

// The observable state of the radio link and the pages' only door to the radio. It owns the link
// facade, keeps the radio's state as one DeviceInfo, the current scan, the last error and the two
// activity lamps, handles the 26 link events and hands ten of them on through the application
// callbacks that AppProvider installs (the two login results through those of the room-login
// sheet).
//
// Every radio command first checks the link: without one it sets error() to "Not connected to
// device", notifies and completes normally (false, 0 or a failed PingResult where it has a result).
// With a link, a failure of the radio reaches the caller as radio::RadioError, except for
// sendTextMessage (false), smartPing (a failed result) and syncAllMessages (what was fetched).
class ConnectionProvider : public bw::ChangeNotifier {
    Q_OBJECT
public:
    static constexpr qint64 lampMs = 100;
    static constexpr qint64 directPingTimeoutMs = 10000;
    static constexpr qint64 floodPingTimeoutMs = 30000;
    static constexpr int maxMessagesPerSync = 1000;

    // Without a central the link uses QtBluetooth; tests hand in a simulated radio (not owned).
    explicit ConnectionProvider(bw::BleCentral *central = nullptr, QObject *parent = nullptr);
    ~ConnectionProvider() override;

    // --- Readable state ------------------------------------------------------------------------
    BrimwaveBleService &bleService() const { return *_bleService; }
    const DeviceInfo &deviceInfo() const { return _deviceInfo; }
    QList<ScannedDevice> scannedDevices() const { return _scannedDevices; }
    bool isScanning() const { return _isScanning; }
    // Why the last scan failed (the central's text), or none: while a scan runs and after one
    // that ended well. The scan sheet shows it.
    const std::optional<QString> &scanError() const { return _scanError; }
    const std::optional<QString> &error() const { return _error; }
    bool rxActive() const { return _rxActive; }
    bool txActive() const { return _txActive; }
    int txPacketCount() const { return _bleService->txPacketCount(); }
    int rxPacketCount() const { return _bleService->rxPacketCount(); }
    std::optional<RoomLoginState> getRoomLoginState(const QByteArray &keyPrefix) const;
    // Keys (recipient key prefixes as colon-separated hex) of the sends kept for a replay.
    QStringList pendingSendOperationKeys() const { return _pendingSendOperations.keys(); }
    const MessageDeliveryTracker &deliveryTracker() const { return _deliveryTracker; }

    // --- Scan and link -------------------------------------------------------------------------
    // Never throws; a scan error ends in error() (and the device state error while not connected).
    QCoro::Task<void> startScan();
    // The central's failure reaches the caller.
    QCoro::Task<void> stopScan();
    // Connects to a radio of the scan list; false when the link could not be opened (the reason
    // is in error()).
    QCoro::Task<bool> connectToDevice(QString deviceId);
    QCoro::Task<void> disconnect();
    void dispose() override;

    // --- Radio commands ------------------------------------------------------------------------
    QCoro::Task<void> getContacts();
    // True when the radio took the message. Never throws: a refusal, a time-out or a lost link
    // give false (and leave the SENT pairing).
    QCoro::Task<bool> sendTextMessage(SendTextMessageArgs args);
    // With the id of the outgoing message, the radio's SENT answer and the message's echoes name it.
    QCoro::Task<void> sendChannelMessage(int channelIdx, QString text, QString messageId = {});
    QCoro::Task<void> sendSelfAdvert();
    QCoro::Task<void> setAdvertLatLon(double latitude, double longitude);
    QCoro::Task<void> setAdvertName(QString name);
    QCoro::Task<void> setRadioParams(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate);
    QCoro::Task<void> setTxPower(int dbm);
    QCoro::Task<void> setDeviceOptions(int manualAddContacts);
    QCoro::Task<void> getDeviceTime();
    QCoro::Task<void> addContactToDevice(Contact contact);
    QCoro::Task<void> sendRoomLogin(QByteArray roomPublicKey, QString password);
    QCoro::Task<void> removeContactFromDevice(QByteArray publicKey);
    QCoro::Task<void> resetContactPath(QByteArray publicKey);
    QCoro::Task<void> requestTelemetry(QByteArray publicKey);
    // Direct first when the contact has a direct route (10 s), then by flood (30 s); the callback
    // runs when the direct attempt times out. Never throws.
    QCoro::Task<PingResult> smartPing(QByteArray publicKey, bool hasDirectPath, std::function<void()> onDirectTimeout);
    // Fetches waiting messages one by one until the radio has none left; gives the count.
    QCoro::Task<int> syncAllMessages();
    // The closing command of the device-configuration saves: the radio reports its settings anew.
    QCoro::Task<void> refreshDeviceInfo();

    // --- Application callbacks (copied before each call; unset ones end the event here) -------
    std::function<void(const Contact &contact)> onContactReceived;
    std::function<void(const QList<Contact> &contacts)> onContactsComplete;
    std::function<void(const Message &message)> onMessageReceived;
    std::function<void(const QByteArray &keyPrefix, const QByteArray &data)> onTelemetryReceived;
    std::function<void(int index, const QString &name)> onChannelInfoReceived;
    std::function<void(const QByteArray &keyPrefix, qint64 tag, const QByteArray &data)> onBinaryResponse;
    std::function<void(const QByteArray &publicKey)> onPathUpdated;
    std::function<void(const QByteArray &keyPrefix, int permissions, bool isAdmin, qint64 tag)> onLoginSuccess;
    std::function<void(const QByteArray &keyPrefix)> onLoginFail;
    std::function<void(const QString &messageId, qint64 ackTag, int timeoutMs)> onMessageSent;
    std::function<void(qint64 ackCode, int roundTripMs)> onMessageDelivered;
    std::function<void(const QString &messageId, int echoCount, int snr, int rssi)> onMessageEcho;

private:
    // A send kept for a replay after the radio reports that it does not know the recipient.
    struct PendingSendOperation {
        SendTextMessageArgs args;
        Contact contact;
        // Set while the replay runs; gives whether the replayed send was taken.
        std::optional<bw::Completion<bool>> recovery;
    };

    bool requireConnection();
    // Runs the facade's command when the link is up; otherwise the not-connected rule.
    template <class Command>
    QCoro::Task<void> whenConnected(Command command);
    void setDeviceInfo(const DeviceInfoPatch &patch);
    void flashLamp(bool rx);
    QCoro::Task<bool> pingOnce(QByteArray publicKey, bool flood, qint64 timeoutMs);
    QCoro::Task<void> recoverSend(QString keyText);

    void handleConnectionStateChanged(bool connected);
    void handleReconnectionAttempt(int attempt, int maxAttempts);
    void handleRssiUpdate(int rssi);
    void handleMessageReceived(const Message &message);
    void handleTelemetryReceived(const QByteArray &keyPrefix, const QByteArray &data);
    void handleSelfInfo(const QVariantMap &info);
    void handleDeviceInfo(const QVariantMap &info);
    void handleMessageWaiting();
    QCoro::Task<void> handleLoginSuccess(QByteArray keyPrefix, int permissions, bool isAdmin, qint64 tag);
    void handleLoginFail(const QByteArray &keyPrefix);
    void handleAdvertReceived(const QByteArray &publicKey);
    void handlePathUpdated(const QByteArray &publicKey);
    void handleMessageSent(qint64 ackTag, int timeoutMs);
    void handleMessageDelivered(qint64 ackCode, int roundTripMs);
    void handleMessageEcho(const QString &messageId, int echoCount, int snr, int rssi);
    void handleStatusResponse(const QByteArray &keyPrefix, const QByteArray &data);
    void handleBinaryResponse(const QByteArray &keyPrefix, qint64 tag, const QByteArray &data);
    void handleBatteryAndStorage(int milliVolts, std::optional<int> usedKb, std::optional<int> totalKb);
    void handleError(const QString &message, std::optional<int> errorCode);
    void handleContactNotFound(const std::optional<QByteArray> &publicKey);

    BrimwaveBleService *_bleService;
    DeviceInfo _deviceInfo;
    QList<ScannedDevice> _scannedDevices;
    bool _isScanning = false;
    std::optional<QString> _scanError;
    std::optional<QString> _error;
    bool _rxActive = false;
    bool _txActive = false;
    bw::OneShotTimer _rxLampTimer;
    bw::OneShotTimer _txLampTimer;
    RoomLoginManager _roomLoginManager;
    MessageDeliveryTracker _deliveryTracker;
    PingTracker _pingTracker;
    QMap<QString, PendingSendOperation> _pendingSendOperations;
    bool _syncingMessages = false;
    bool _syncAgain = false;
    // Coroutines resumed while the holder is being torn down see it gone before any member goes.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
