#pragma once

#include "ble/frame_codec.h"
#include "models/contact.h"
#include "models/message.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

// Codes and payloads of the companion radio's frame protocol (docs/radio-frame-protocol.md).
// Writers build command payloads; readers take a payload from the radio and give its values, or
// nothing when it is malformed. Every read is bounded and every length, index and count from the
// radio is checked before use. Pure functions: no I/O, no clock.
namespace radio {

inline constexpr int protocolVersion = 1;
inline constexpr int publicKeySize = 32;
inline constexpr int keyPrefixSize = 6;
inline constexpr int maxNameBytes = 32;
inline constexpr int maxPasswordBytes = 32;
inline constexpr int maxPathBytes = 64;
inline constexpr int maxTextBytes = 440;
inline constexpr int maxBuildDateBytes = 24;
inline constexpr int maxModelBytes = 40;
inline constexpr int maxVersionBytes = 24;

namespace cmd {
inline constexpr quint8 appStart = 0x01;
inline constexpr quint8 deviceQuery = 0x02;
inline constexpr quint8 getBatteryAndStorage = 0x03;
inline constexpr quint8 getContacts = 0x04;
inline constexpr quint8 getChannel = 0x05;
inline constexpr quint8 syncNextMessage = 0x06;
inline constexpr quint8 sendTextMessage = 0x07;
inline constexpr quint8 sendChannelTextMessage = 0x08;
inline constexpr quint8 sendSelfAdvert = 0x09;
inline constexpr quint8 setAdvertName = 0x0A;
inline constexpr quint8 setAdvertLatLon = 0x0B;
inline constexpr quint8 setRadioParams = 0x0C;
inline constexpr quint8 setTxPower = 0x0D;
inline constexpr quint8 setOtherParams = 0x0E;
inline constexpr quint8 getDeviceTime = 0x0F;
inline constexpr quint8 addUpdateContact = 0x10;
inline constexpr quint8 removeContact = 0x11;
inline constexpr quint8 resetPath = 0x12;
inline constexpr quint8 sendLogin = 0x13;
inline constexpr quint8 sendTelemetryRequest = 0x14;
} // namespace cmd

namespace resp {
inline constexpr quint8 ok = 0x00;
inline constexpr quint8 err = 0x01;
inline constexpr quint8 contactsStart = 0x02;
inline constexpr quint8 contact = 0x03;
inline constexpr quint8 endOfContacts = 0x04;
inline constexpr quint8 selfInfo = 0x05;
inline constexpr quint8 sent = 0x06;
inline constexpr quint8 contactMessage = 0x07;
inline constexpr quint8 channelMessage = 0x08;
inline constexpr quint8 noMoreMessages = 0x09;
inline constexpr quint8 currentTime = 0x0A;
inline constexpr quint8 batteryAndStorage = 0x0B;
inline constexpr quint8 deviceInfo = 0x0C;
inline constexpr quint8 channelInfo = 0x0D;
} // namespace resp

namespace push {
inline constexpr quint8 advert = 0x80;
inline constexpr quint8 pathUpdated = 0x81;
inline constexpr quint8 sendConfirmed = 0x82;
inline constexpr quint8 messageWaiting = 0x83;
inline constexpr quint8 channelEcho = 0x84;
inline constexpr quint8 loginSuccess = 0x85;
inline constexpr quint8 loginFail = 0x86;
inline constexpr quint8 statusResponse = 0x87;
inline constexpr quint8 newAdvert = 0x8A;
inline constexpr quint8 telemetryResponse = 0x8B;
inline constexpr quint8 binaryResponse = 0x8C;
} // namespace push

namespace err {
inline constexpr int unsupportedCommand = 1;
inline constexpr int notFound = 2;
inline constexpr int tableFull = 3;
inline constexpr int badState = 4;
inline constexpr int illegalArgument = 5;
} // namespace err

// Codes of the link errors that the frame layer reports (link event 22).
namespace frame_error {
inline constexpr int badLength = 1;
inline constexpr int badChecksum = 2;
inline constexpr int truncated = 3;
inline constexpr int malformedPayload = 4;
} // namespace frame_error

bool isPush(quint8 code);
// Commands that name a contact: the radio's NOT_FOUND refusal of one means it does not know it.
bool namesContact(quint8 command);
// "CMD_APP_START", "RESP_CODE_SENT", "PUSH_CODE_NEW_ADVERT"; "UNKNOWN_0x.." for other codes.
// `fromRadio` tells responses from commands, which share the low codes.
QString codeName(quint8 code, bool fromRadio);
// "ERR_CODE_NOT_FOUND", or "ERR_CODE_" + the number.
QString errorCodeName(int code);

// Why a command did not get the answer it waited for.
class RadioError : public std::runtime_error {
public:
    enum class Kind { notConnected, invalidArgument, timeout, linkClosed, writeFailed, refused, malformedAnswer };
    RadioError(Kind kind, const QString &message, std::optional<int> radioErrorCode = std::nullopt)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_code(radioErrorCode)
    {
    }
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The radio's error code of a refusal.
    std::optional<int> radioErrorCode() const { return m_code; }

private:
    Kind m_kind;
    QString m_message;
    std::optional<int> m_code;
};

// --- Command payloads (throw RadioError of kind invalidArgument for values the layout cannot carry)
QByteArray appStartPayload(const QString &appName);
QByteArray deviceQueryPayload();
QByteArray getChannelPayload(int index);
QByteArray sendTextPayload(MessageTextType textType, int attempt, qint64 timestamp, const QByteArray &recipientKey,
                           const QString &text);
QByteArray sendChannelTextPayload(MessageTextType textType, int channelIdx, qint64 timestamp, const QString &text);
QByteArray sendSelfAdvertPayload(bool flood);
QByteArray setAdvertNamePayload(const QString &name);
QByteArray setAdvertLatLonPayload(double latitude, double longitude);
QByteArray setRadioParamsPayload(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate);
QByteArray setTxPowerPayload(int dbm);
QByteArray setOtherParamsPayload(bool manualAddContacts);
QByteArray contactPayload(const Contact &contact);
QByteArray publicKeyPayload(const QByteArray &publicKey);
QByteArray sendLoginPayload(const QByteArray &roomKey, const QString &password);
QByteArray sendTelemetryRequestPayload(const QByteArray &publicKey, bool flood);

// --- Answers and pushes
struct SentAnswer {
    bool flood = false;
    qint64 ackTag = 0;
    qint64 suggestedTimeoutMs = 0;
};

struct ErrorAnswer {
    int code = 0;
    std::optional<QByteArray> publicKey;
};

struct BatteryAndStorage {
    int milliVolts = 0;
    std::optional<int> usedKb;
    std::optional<int> totalKb;
};

struct ChannelInfo {
    int index = 0;
    QString name;
};

struct LoginSuccess {
    QByteArray keyPrefix;
    int permissions = 0;
    bool isAdmin = false;
    qint64 tag = 0;
};

struct SendConfirmed {
    qint64 ackCode = 0;
    qint64 roundTripMs = 0;
};

struct ChannelEcho {
    int snr = 0;  // quarter dB, signed
    int rssi = 0; // dBm, signed
    int channelIdx = 0;
    qint64 timestamp = 0;
    QString text;
};

struct NodeData {
    QByteArray keyPrefix;
    QByteArray data;
};

struct BinaryResponse {
    QByteArray keyPrefix;
    qint64 tag = 0;
    QByteArray data;
};

std::optional<SentAnswer> readSent(const QByteArray &payload);
std::optional<ErrorAnswer> readError(const QByteArray &payload);
std::optional<quint32> readCount(const QByteArray &payload); // RESP_CONTACTS_START, END_OF_CONTACTS, CURR_TIME
std::optional<Contact> readContact(const QByteArray &payload);
// The self-information map: "deviceType", "txPower", "maxTxPower", "publicKey", "advLat",
// "advLon", "manualAddContacts", "radioFreq", "radioBw", "radioSf", "radioCr", "selfName".
std::optional<QVariantMap> readSelfInfo(const QByteArray &payload);
// The device-information map: "firmwareVersion", "maxContacts", "maxChannels", "blePin",
// "firmwareBuildDate", "manufacturerModel", "semanticVersion".
std::optional<QVariantMap> readDeviceInfo(const QByteArray &payload);
std::optional<BatteryAndStorage> readBatteryAndStorage(const QByteArray &payload);
std::optional<ChannelInfo> readChannelInfo(const QByteArray &payload);
// A received direct (RESP_CONTACT_MSG) or channel (RESP_CHANNEL_MSG) message, status received.
std::optional<Message> readMessage(quint8 code, const QByteArray &payload, const QString &id, const QDateTime &receivedAt);
std::optional<QByteArray> readPublicKey(const QByteArray &payload);
std::optional<SendConfirmed> readSendConfirmed(const QByteArray &payload);
std::optional<ChannelEcho> readChannelEcho(const QByteArray &payload);
std::optional<LoginSuccess> readLoginSuccess(const QByteArray &payload);
std::optional<QByteArray> readKeyPrefix(const QByteArray &payload);
std::optional<NodeData> readNodeData(const QByteArray &payload);
std::optional<BinaryResponse> readBinaryResponse(const QByteArray &payload);

// --- Packet log
// The payload as the packet log may keep it: the login password becomes eight "*", the pairing PIN
// FF FF FF FF. Other payloads come back unchanged.
QByteArray payloadForLog(const bw::frame::Frame &frame, bool fromRadio);
// A short summary of the frame for the packet log; never a secret, never message text.
QString describe(const bw::frame::Frame &frame, bool fromRadio);

} // namespace radio
