#pragma once

#include "ble/ble_central.h"
#include "ble/frame_codec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace bw::test {

// A Brimwave companion radio behind the Bluetooth LE central interface, speaking the frame protocol
// of docs/radio-frame-protocol.md. It is written from that document on its own (its payload writer
// and reader share nothing with the application's), so tests that drive the real link against it
// check the bytes on both sides. Replies and pushes reach the central through bw::Clock timers
// `latencyMs` after their cause, cut into notification packets of `notifyPacketSize` bytes.
class SimulatedRadio final : public BleCentral {
    Q_OBJECT
public:
    struct Contact {
        QByteArray publicKey; // 32 bytes
        quint8 type = 1;
        quint8 flags = 0;
        qint8 outPathLen = -1;
        QByteArray path;
        QByteArray name; // UTF-8
        quint32 lastAdvert = 0;
        qint32 advLat = 0;
        qint32 advLon = 0;
        quint32 lastMod = 0;
    };

    struct InboxMessage {
        bool channel = false;
        QByteArray senderPrefix; // 6 bytes (direct messages)
        quint8 channelIdx = 0;
        quint8 pathLen = 0;
        quint8 textType = 0;
        quint32 timestamp = 0;
        QByteArray senderName;
        QByteArray text;
    };

    struct SentText {
        bool channel = false;
        QByteArray recipientKey; // direct messages
        quint8 channelIdx = 0;
        quint8 textType = 0;
        quint8 attempt = 0;
        quint32 timestamp = 0;
        QByteArray text;
        quint32 ackTag = 0;
    };

    // What the radio reports about itself; tests change it freely.
    struct State {
        quint8 deviceType = 1;
        qint8 txPower = 20;
        qint8 maxTxPower = 22;
        QByteArray publicKey = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
        qint32 advLat = 46056900;
        qint32 advLon = 14505800;
        quint8 manualAddContacts = 0;
        quint32 radioFreq = 869618;
        quint8 radioBw = 6;
        quint8 radioSf = 8;
        quint8 radioCr = 8;
        QByteArray name = "Base Camp";
        quint8 firmwareVersion = 3;
        quint16 maxContacts = 350;
        quint8 maxChannels = 4;
        quint32 blePin = 470958;
        QByteArray buildDate = "12 Mar 2025";
        QByteArray model = "Brimwave Companion v1";
        QByteArray version = "v1.4.2";
        quint16 batteryMilliVolts = 3900;
        std::optional<quint32> storageUsedKb = 120;
        std::optional<quint32> storageTotalKb = 1024;
        quint32 deviceTime = 1700000000;
        QMap<int, QByteArray> channels{{0, "Public"}};
        QList<Contact> contacts;
        std::deque<InboxMessage> inbox;
        quint32 nextAckTag = 0x1000;
        quint32 suggestedTimeoutMs = 6000;
        QHash<QByteArray, QByteArray> roomPasswords; // room key (32 bytes) -> password
    };

    explicit SimulatedRadio(QObject *parent = nullptr);
    ~SimulatedRadio() override;

    // BleCentral
    QCoro::Task<void> startScan(QString serviceUuid, int timeoutMs) override;
    QCoro::Task<void> stopScan() override;
    bool isScanning() const override { return m_scanning; }
    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<void> discoverUartService() override;
    QCoro::Task<void> subscribeToNotifications() override;
    QCoro::Task<void> disconnectFromDevice() override;
    bool isConnected() const override { return m_connected; }
    QCoro::Task<void> write(QByteArray data) override;
    int packetSize() const override { return writePacketSize; }
    QCoro::Task<std::optional<int>> readRssi() override;

    // --- Configuration -------------------------------------------------------------------------
    State state;
    QList<QList<BleScanResult>> scanBatches; // each batch comes scanBatchIntervalMs after the last
    int scanBatchIntervalMs = 200;
    std::optional<QString> scanStartError;   // startScan throws it
    std::optional<QString> scanFailure;      // scanFailed after the first interval
    std::optional<QString> connectError;     // for the next connectFailures attempts (all when -1)
    int connectFailures = -1;
    std::optional<QString> discoverError;
    std::optional<QString> subscribeError;
    std::optional<QString> disconnectError;
    std::optional<QString> writeError;
    int writePacketSize = frame::minPacketSize;
    // Each written packet takes this long on bw::Clock (a slow or busy link).
    int writePacketDelayMs = 0;
    int notifyPacketSize = frame::minPacketSize;
    int latencyMs = 10;
    std::optional<int> rssi = -61;
    // Echoes pushed for every channel message, 100 ms apart (SNR 20 = 5 dB, RSSI -70).
    int echoesPerChannelMessage = 0;
    // Delivery confirmations for direct messages after this many ms (none when unset).
    std::optional<int> confirmAfterMs;
    // Login results come this long after the login request.
    int loginResultDelayMs = 500;
    // Telemetry answers: node key prefix (6 bytes) -> Cayenne LPP payload, after telemetryDelayMs;
    // only to requests sent by flood when telemetryOnlyByFlood is set.
    QHash<QByteArray, QByteArray> telemetryAnswers;
    int telemetryDelayMs = 1500;
    bool telemetryOnlyByFlood = false;

    // --- Scripting: one-shot behaviours for the next command with that code --------------------
    void refuseNext(quint8 command, quint8 errorCode, QByteArray key = {});
    void ignoreNext(quint8 command);                // no answer at all
    void delayNext(quint8 command, int extraMs);    // answered, but late
    void dropLinkOnNext(quint8 command);            // the link goes when the command arrives
    void replaceNextAnswer(quint8 command, QList<frame::Frame> answers); // sequence filled in
    // The next frame the radio sends gets its byte at `offset` flipped (default: in the payload).
    void corruptNextFrame(int offset = 6);
    // A test hook seeing every command before the radio; return true to take it over.
    std::function<bool(const frame::Frame &)> onCommand;

    // --- Pushes and raw bytes ------------------------------------------------------------------
    void push(quint8 code, const QByteArray &payload, int delayMs = -1);
    void sendFrame(const frame::Frame &frame, int delayMs = -1);
    void sendRaw(const QByteArray &bytes, int delayMs = -1);
    void pushAdvert(const QByteArray &publicKey);
    void pushNewAdvert(const Contact &contact);
    void pushPathUpdated(const QByteArray &publicKey);
    void pushSendConfirmed(quint32 ackCode, quint32 roundTripMs);
    void pushMessageWaiting();
    void pushChannelEcho(qint8 snr, qint8 rssi, quint8 channelIdx, quint32 timestamp, const QByteArray &text);
    void pushLoginSuccess(const QByteArray &prefix, quint8 permissions, bool admin, quint32 tag);
    void pushLoginFail(const QByteArray &prefix);
    void pushStatusResponse(const QByteArray &prefix, const QByteArray &data);
    void pushTelemetry(const QByteArray &prefix, const QByteArray &data);
    void pushBinaryResponse(const QByteArray &prefix, quint32 tag, const QByteArray &data);
    // The link goes away as if the radio were switched off.
    void dropLink(const QString &reason = QStringLiteral("Device disconnected"));

    // --- Observation ---------------------------------------------------------------------------
    QList<QByteArray> writtenPackets;    // every packet the central wrote, in order
    QList<frame::Frame> commands;         // every command frame the radio decoded
    int rejectedCommandFrames = 0;        // candidates the radio's decoder rejected
    QList<SentText> sentTexts;
    QList<QByteArray> logins;             // passwords of login requests
    QList<quint8> telemetryFlags;
    QString connectedDeviceId;
    int connectAttempts = 0;
    int stopScanCalls = 0;

    QByteArray writtenBytes() const;
    QList<quint8> commandCodes() const;

    // The radio side's own contact-record writer (docs: "Contact record").
    static QByteArray contactRecord(const Contact &contact);
    static Contact makeContact(quint8 keySeed, const QByteArray &name, quint8 type = 1, qint8 outPathLen = 2);

private:
    void handleFrame(const frame::Frame &command);
    void answer(const frame::Frame &command, QList<frame::Frame> replies);
    void deliver(const QByteArray &bytes, int delayMs);
    Contact *findContact(const QByteArray &key);
    void scheduleScanBatch(int index, int generation);

    struct Script {
        enum Kind { refuse, ignore, delay, dropLink, replace } kind;
        quint8 errorCode = 0;
        QByteArray key;
        int extraMs = 0;
        QList<frame::Frame> answers;
    };
    QMultiMap<quint8, Script> m_scripts;
    std::optional<int> m_corruptOffset;
    frame::FrameDecoder m_decoder;
    bool m_scanning = false;
    int m_scanGeneration = 0;
    bool m_connected = false;
    bool m_linkReady = false;
    int m_linkGeneration = 0;
    int m_extraDelayMs = 0;
};

} // namespace bw::test
