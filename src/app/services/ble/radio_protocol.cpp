/*
 * Translates between the application's values and the little-endian payloads of the radio's
 * frames. Command builders append fields in wire order and throw an invalidArgument RadioError for
 * values they refuse; some names and contact fields are cut or clamped instead. Readers take the
 * same kind of layout through a PayloadReader, whose failure flag sticks, and give nullopt once at
 * the end if anything was missing or too long. The naming, masking and describing functions at the
 * end serve the packet log and depend on the byte offsets laid down by the builders and readers
 * above, so a layout change has to be made in both places.
 */
#include "services/ble/radio_protocol.h"

#include "core/text_format.h"

#include <cmath>
#include <limits>

namespace radio {

namespace {

// Bounded little-endian reads: a read past the end sets `failed` and gives zero or empty bytes,
// so a reader can take a whole layout and check once.
class PayloadReader {
public:
    // Keeps a reference, so the payload must outlive the reader.
    explicit PayloadReader(const QByteArray &data) : m_data(data) {}

    bool failed() const { return m_failed; }
    qsizetype remaining() const { return m_data.size() - m_pos; }

    // take() has already moved the position, so the byte is the one before it. The cast to quint8
    // prevents sign extension where char is signed: 0xFF reads as 255, not 4294967295.
    quint32 u8() { return take(1) ? static_cast<quint8>(m_data[m_pos - 1]) : 0; }
    // Takes the byte as two's complement: 0xF6 gives -10.
    qint32 i8() { return static_cast<qint8>(static_cast<quint8>(u8())); }
    quint32 u16()
    {
        // Read in a statement of its own, because C++ does not fix which operand of | is evaluated
        // first; in a single expression the two bytes could swap. The bytes 34 12 give 0x1234.
        const quint32 low = u8();
        return low | (u8() << 8);
    }
    quint32 u32()
    {
        // Low half first, in a separate statement for the same reason as in u16(): 78 56 34 12
        // gives 0x12345678.
        const quint32 low = u16();
        return low | (u16() << 16);
    }
    qint32 i32() { return static_cast<qint32>(u32()); }
    QByteArray bytes(qsizetype count)
    {
        // A negative count has to be stopped here, since take() would accept it and move the
        // position backwards.
        if (count < 0 || !take(count))
            return {};
        return m_data.mid(m_pos - count, count);
    }
    // A u8 length followed by that many bytes; a length above `limit` fails the read.
    QByteArray shortBytes(int limit)
    {
        // If the length byte itself is missing, this is zero, and bytes(0) still comes back empty
        // because the failure sticks.
        const auto length = static_cast<qsizetype>(u8());
        if (length > limit) {
            m_failed = true;
            return {};
        }
        return bytes(length);
    }
    // The rest of the payload, failing when it is longer than `limit`.
    QByteArray rest(qsizetype limit)
    {
        // An empty rest is no failure: it gives empty bytes.
        if (remaining() > limit) {
            m_failed = true;
            return {};
        }
        return bytes(remaining());
    }

private:
    bool take(qsizetype count)
    {
        // Once failed, a smaller read later must not succeed on bytes of the wrong field. With
        // three bytes left, u32() takes three and fails on the fourth; its partial value is
        // discarded by the caller's check at the end.
        if (m_failed || count > remaining()) {
            m_failed = true;
            return false;
        }
        m_pos += count;
        return true;
    }

    const QByteArray &m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Keeps the low eight bits and drops the rest silently, so values that may not fit have to be
// checked or clamped beforehand.
void putU8(QByteArray &out, quint32 value) { out.append(static_cast<char>(value & 0xFF)); }
void putU16(QByteArray &out, quint32 value)
{
    putU8(out, value);
    putU8(out, value >> 8);
}
// Low half first: 0x12345678 goes out as 78 56 34 12.
void putU32(QByteArray &out, quint32 value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}
// Sent as two's complement: -1 becomes FF FF FF FF, which i32() turns back into -1.
void putI32(QByteArray &out, qint32 value) { putU32(out, static_cast<quint32>(value)); }

[[noreturn]] void invalid(const QString &message) { throw RadioError(RadioError::Kind::invalidArgument, message); }

// Both bounds are allowed values. The result is the value unchanged, so the check can stand inside
// a put call.
int checkedByte(int value, int low, int high, const char *what)
{
    if (value < low || value > high)
        invalid(QString::fromLatin1(what) + QStringLiteral(" out of range: ") + QString::number(value));
    return value;
}

// Takes 64 bits so that the range is tested before narrowing; 4294967296 would otherwise go out as
// 0.
quint32 checkedU32(qint64 value, const char *what)
{
    if (value < 0 || value > std::numeric_limits<quint32>::max())
        invalid(QString::fromLatin1(what) + QStringLiteral(" out of range: ") + QString::number(value));
    return static_cast<quint32>(value);
}

// Hands back the caller's own array, not a copy, so the result must not be kept longer than the
// argument.
const QByteArray &checkedKey(const QByteArray &key)
{
    if (key.size() != publicKeySize)
        invalid(QStringLiteral("A public key has 32 bytes, not ") + QString::number(key.size()));
    return key;
}

// The limits count UTF-8 bytes, not characters: "é" takes two. A minimum of 0 lets an empty text
// through.
QByteArray checkedText(const QString &text, qsizetype minBytes, qsizetype maxBytes, const char *what)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() < minBytes)
        invalid(QString::fromLatin1(what) + QStringLiteral(" is empty"));
    if (utf8.size() > maxBytes)
        invalid(QString::fromLatin1(what) + QStringLiteral(" is longer than ") + QString::number(maxBytes) +
                QStringLiteral(" bytes"));
    return utf8;
}

// Cuts UTF-8 at a character boundary, at most `maxBytes` long.
QByteArray utf8Prefix(const QString &text, qsizetype maxBytes)
{
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes)
        return utf8;
    // The byte at `end` is the first one cut off. While it is a continuation byte (10xxxxxx), the
    // cut would split a character, so it moves back. "aé" is 61 C3 A9: with a limit of 2 the cut
    // starts at A9, steps back to C3 and leaves "a".
    qsizetype end = maxBytes;
    while (end > 0 && (static_cast<quint8>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

// Invalid UTF-8 does not fail the read; Qt puts replacement characters in its place.
QString text(const QByteArray &utf8) { return QString::fromUtf8(utf8); }

// To be called after the last read, as it looks at the flag once. Values read before a failure are
// thrown away together with the rest.
template <class T>
std::optional<T> unlessFailed(const PayloadReader &reader, T value)
{
    if (reader.failed())
        return std::nullopt;
    return value;
}

struct CodeName {
    quint8 code;
    const char *name;
};

// Names for frames sent to the radio. A command without a row here appears in the log as
// UNKNOWN_0x and its code.
constexpr CodeName commandNames[] = {
    {cmd::appStart, "CMD_APP_START"},
    {cmd::deviceQuery, "CMD_DEVICE_QUERY"},
    {cmd::getBatteryAndStorage, "CMD_GET_BATTERY_AND_STORAGE"},
    {cmd::getContacts, "CMD_GET_CONTACTS"},
    {cmd::getChannel, "CMD_GET_CHANNEL"},
    {cmd::syncNextMessage, "CMD_SYNC_NEXT_MESSAGE"},
    {cmd::sendTextMessage, "CMD_SEND_TXT_MSG"},
    {cmd::sendChannelTextMessage, "CMD_SEND_CHANNEL_TXT_MSG"},
    {cmd::sendSelfAdvert, "CMD_SEND_SELF_ADVERT"},
    {cmd::setAdvertName, "CMD_SET_ADVERT_NAME"},
    {cmd::setAdvertLatLon, "CMD_SET_ADVERT_LATLON"},
    {cmd::setRadioParams, "CMD_SET_RADIO_PARAMS"},
    {cmd::setTxPower, "CMD_SET_TX_POWER"},
    {cmd::setOtherParams, "CMD_SET_OTHER_PARAMS"},
    {cmd::getDeviceTime, "CMD_GET_DEVICE_TIME"},
    {cmd::addUpdateContact, "CMD_ADD_UPDATE_CONTACT"},
    {cmd::removeContact, "CMD_REMOVE_CONTACT"},
    {cmd::resetPath, "CMD_RESET_PATH"},
    {cmd::sendLogin, "CMD_SEND_LOGIN"},
    {cmd::sendTelemetryRequest, "CMD_SEND_TELEMETRY_REQ"},
};

// Names for frames from the radio, answers and pushes in one table, since codeName() is told only
// the direction.
constexpr CodeName radioNames[] = {
    {resp::ok, "RESP_CODE_OK"},
    {resp::err, "RESP_CODE_ERR"},
    {resp::contactsStart, "RESP_CODE_CONTACTS_START"},
    {resp::contact, "RESP_CODE_CONTACT"},
    {resp::endOfContacts, "RESP_CODE_END_OF_CONTACTS"},
    {resp::selfInfo, "RESP_CODE_SELF_INFO"},
    {resp::sent, "RESP_CODE_SENT"},
    {resp::contactMessage, "RESP_CODE_CONTACT_MSG_RECV"},
    {resp::channelMessage, "RESP_CODE_CHANNEL_MSG_RECV"},
    {resp::noMoreMessages, "RESP_CODE_NO_MORE_MESSAGES"},
    {resp::currentTime, "RESP_CODE_CURR_TIME"},
    {resp::batteryAndStorage, "RESP_CODE_BATTERY_AND_STORAGE"},
    {resp::deviceInfo, "RESP_CODE_DEVICE_INFO"},
    {resp::channelInfo, "RESP_CODE_CHANNEL_INFO"},
    {push::advert, "PUSH_CODE_ADVERT"},
    {push::pathUpdated, "PUSH_CODE_PATH_UPDATED"},
    {push::sendConfirmed, "PUSH_CODE_SEND_CONFIRMED"},
    {push::messageWaiting, "PUSH_CODE_MSG_WAITING"},
    {push::channelEcho, "PUSH_CODE_CHANNEL_ECHO"},
    {push::loginSuccess, "PUSH_CODE_LOGIN_SUCCESS"},
    {push::loginFail, "PUSH_CODE_LOGIN_FAIL"},
    {push::statusResponse, "PUSH_CODE_STATUS_RESPONSE"},
    {push::newAdvert, "PUSH_CODE_NEW_ADVERT"},
    {push::telemetryResponse, "PUSH_CODE_TELEMETRY_RESPONSE"},
    {push::binaryResponse, "PUSH_CODE_BINARY_RESPONSE"},
};

// Shows the first keyPrefixSize bytes, so a full key and a bare prefix of the same node look alike
// in the log.
QString keyText(const QByteArray &key) { return bw::toHex(key.left(keyPrefixSize), u":"); }

} // namespace

// The top bit marks a push: 0x7F is none, 0x80 is one.
bool isPush(quint8 code) { return code >= 0x80; }

// Decides whether a "not found" error is reported as a missing contact. addUpdateContact carries a
// key as well but is not listed, so such an error to it does not raise that event.
bool namesContact(quint8 command)
{
    switch (command) {
    case cmd::sendTextMessage:
    case cmd::removeContact:
    case cmd::resetPath:
    case cmd::sendLogin:
    case cmd::sendTelemetryRequest:
        return true;
    default:
        return false;
    }
}

// The direction picks the table, so the caller must know who sent the frame; a code looked up in
// the wrong one gets a wrong name or none.
QString codeName(quint8 code, bool fromRadio)
{
    if (fromRadio) {
        for (const auto &entry : radioNames) {
            if (entry.code == code)
                return QString::fromLatin1(entry.name);
        }
    } else {
        for (const auto &entry : commandNames) {
            if (entry.code == code)
                return QString::fromLatin1(entry.name);
        }
    }
    return QStringLiteral("UNKNOWN_0x") + bw::toHex(QByteArray(1, static_cast<char>(code)));
}

QString errorCodeName(int code)
{
    switch (code) {
    case err::unsupportedCommand:
        return QStringLiteral("ERR_CODE_UNSUPPORTED_CMD");
    case err::notFound:
        return QStringLiteral("ERR_CODE_NOT_FOUND");
    case err::tableFull:
        return QStringLiteral("ERR_CODE_TABLE_FULL");
    case err::badState:
        return QStringLiteral("ERR_CODE_BAD_STATE");
    case err::illegalArgument:
        return QStringLiteral("ERR_CODE_ILLEGAL_ARG");
    // An unlisted code keeps its number in the name, so the log still tells which one came.
    default:
        return QStringLiteral("ERR_CODE_") + QString::number(code);
    }
}

// --- Command payloads ---------------------------------------------------------------------------

QByteArray appStartPayload(const QString &appName)
{
    QByteArray out;
    putU8(out, protocolVersion);
    // A long name is cut here, not refused. It has no length byte and runs to the end of the
    // payload.
    out.append(utf8Prefix(appName, maxNameBytes));
    return out;
}

QByteArray deviceQueryPayload()
{
    QByteArray out;
    putU8(out, protocolVersion);
    return out;
}

QByteArray getChannelPayload(int index)
{
    QByteArray out;
    putU8(out, checkedByte(index, 0, 255, "Channel index"));
    return out;
}

// The fixed part is 38 bytes: type 1, attempt 1, timestamp 4 and key 32. describe() finds the key
// at offset 6 and counts the text from offset 38, so it must change along with this layout.
QByteArray sendTextPayload(MessageTextType textType, int attempt, qint64 timestamp, const QByteArray &recipientKey,
                           const QString &message)
{
    QByteArray out;
    putU8(out, textType.value());
    putU8(out, checkedByte(attempt, 0, 255, "Attempt"));
    putU32(out, checkedU32(timestamp, "Timestamp"));
    out.append(checkedKey(recipientKey));
    // Needs no length byte because it is the last field. An empty message is refused.
    out.append(checkedText(message, 1, maxTextBytes, "Message"));
    return out;
}

// Here the fixed part is 6 bytes: type 1, channel 1 and timestamp 4. describe() takes the channel
// from offset 1 and the text size from offset 6.
QByteArray sendChannelTextPayload(MessageTextType textType, int channelIdx, qint64 timestamp, const QString &message)
{
    QByteArray out;
    putU8(out, textType.value());
    putU8(out, checkedByte(channelIdx, 0, 255, "Channel index"));
    putU32(out, checkedU32(timestamp, "Timestamp"));
    out.append(checkedText(message, 1, maxTextBytes, "Message"));
    return out;
}

QByteArray sendSelfAdvertPayload(bool flood)
{
    QByteArray out;
    putU8(out, flood ? 1 : 0);
    return out;
}

// Throws for a name that is empty or too long, unlike appStartPayload(), which shortens it.
QByteArray setAdvertNamePayload(const QString &name) { return checkedText(name, 1, maxNameBytes, "Name"); }

QByteArray setAdvertLatLonPayload(double latitude, double longitude)
{
    // Finiteness is tested separately because comparisons with NaN are false, so NaN would pass
    // the range tests.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90.0 || std::abs(longitude) > 180.0)
        invalid(QStringLiteral("Position out of range"));
    QByteArray out;
    // Sent in millionths of a degree: 52.520008 becomes 52520008. Rounding matters because the
    // product may lie just below the whole number. The largest value, 180000000, fits 32 bits.
    putI32(out, static_cast<qint32>(std::llround(latitude * 1e6)));
    putI32(out, static_cast<qint32>(std::llround(longitude * 1e6)));
    return out;
}

QByteArray setRadioParamsPayload(int frequencyKhz, int bandwidthCode, int spreadingFactor, int codingRate)
{
    QByteArray out;
    putU32(out, checkedU32(frequencyKhz, "Frequency"));
    putU8(out, checkedByte(bandwidthCode, 0, 255, "Bandwidth code"));
    putU8(out, checkedByte(spreadingFactor, 0, 255, "Spreading factor"));
    putU8(out, checkedByte(codingRate, 0, 255, "Coding rate"));
    return out;
}

QByteArray setTxPowerPayload(int dbm)
{
    QByteArray out;
    // The cast keeps the sign in a single byte: -9 goes out as 0xF7, which i8() reads as -9.
    putU8(out, static_cast<quint8>(checkedByte(dbm, -128, 127, "TX power")));
    return out;
}

QByteArray setOtherParamsPayload(bool manualAddContacts)
{
    QByteArray out;
    putU8(out, manualAddContacts ? 1 : 0);
    return out;
}

// Field order and widths must match readContact(). Apart from the key, whose size is checked,
// oversized values are shortened or clamped instead of refused, so a contact can be sent even with
// an overlong name.
QByteArray contactPayload(const Contact &contact)
{
    // Starts the payload with a copy of the key; appending to it leaves the contact unchanged.
    QByteArray out = checkedKey(contact.publicKey);
    putU8(out, static_cast<quint32>(contact.type.value()));
    putU8(out, static_cast<quint32>(contact.flags));
    // Clamped before narrowing so that 300 becomes 127 instead of wrapping to 44; -1 is sent as
    // 0xFF.
    putU8(out, static_cast<quint8>(static_cast<qint8>(std::clamp(contact.outPathLen, -128, 127))));
    // Cut first, so that the length byte below counts the bytes really sent. readContact() would
    // refuse a longer path.
    const QByteArray path = contact.outPath.left(maxPathBytes);
    putU8(out, static_cast<quint32>(path.size()));
    out.append(path);
    // The length that follows is in bytes after the cut, not in characters.
    const QByteArray name = utf8Prefix(contact.advName, maxNameBytes);
    putU8(out, static_cast<quint32>(name.size()));
    out.append(name);
    // A negative time becomes 0 and one beyond 32 bits the largest value, where a plain cast would
    // wrap to an unrelated time.
    putU32(out, static_cast<quint32>(std::clamp<qint64>(contact.lastAdvert, 0, std::numeric_limits<quint32>::max())));
    putI32(out, contact.advLat);
    putI32(out, contact.advLon);
    putU32(out, static_cast<quint32>(std::clamp<qint64>(contact.lastMod, 0, std::numeric_limits<quint32>::max())));
    return out;
}

QByteArray publicKeyPayload(const QByteArray &publicKey) { return checkedKey(publicKey); }

QByteArray sendLoginPayload(const QByteArray &roomKey, const QString &password)
{
    QByteArray out = checkedKey(roomKey);
    // May be empty. Without a length byte, the password is whatever follows the 32 key bytes.
    out.append(checkedText(password, 0, maxPasswordBytes, "Password"));
    return out;
}

QByteArray sendTelemetryRequestPayload(const QByteArray &publicKey, bool flood)
{
    QByteArray out;
    // Comes before the key, which is why describe() looks for the key at offset 1.
    putU8(out, flood ? 1 : 0);
    out.append(checkedKey(publicKey));
    return out;
}

// --- Answers and pushes -------------------------------------------------------------------------

std::optional<SentAnswer> readSent(const QByteArray &payload)
{
    PayloadReader in(payload);
    SentAnswer answer;
    // Nine bytes are needed: one for this flag and four for each number. Bytes after them are
    // ignored, so a longer answer still reads.
    answer.flood = in.u8() != 0;
    answer.ackTag = in.u32();
    answer.suggestedTimeoutMs = in.u32();
    return unlessFailed(in, answer);
}

std::optional<ErrorAnswer> readError(const QByteArray &payload)
{
    PayloadReader in(payload);
    ErrorAnswer answer;
    answer.code = static_cast<int>(in.u8());
    // The key is optional. A tail of 1 to 31 bytes is ignored and leaves publicKey unset; it does
    // not make the answer malformed.
    if (in.remaining() >= publicKeySize)
        answer.publicKey = in.bytes(publicKeySize);
    return unlessFailed(in, answer);
}

// Reads one u32 from the start of the payload. The response handler uses it for the contact counts
// and also to check the time answer.
std::optional<quint32> readCount(const QByteArray &payload)
{
    PayloadReader in(payload);
    const quint32 value = in.u32();
    return unlessFailed(in, value);
}

// Mirrors contactPayload(). With an empty path and an empty name the shortest valid payload is 53
// bytes: 32 for the key, 5 single bytes and four 32-bit numbers.
std::optional<Contact> readContact(const QByteArray &payload)
{
    PayloadReader in(payload);
    Contact contact;
    contact.publicKey = in.bytes(publicKeySize);
    contact.type = ContactType::fromValue(static_cast<int>(in.u8()));
    contact.flags = static_cast<int>(in.u8());
    // Signed, and independent of the length byte that precedes the path bytes; the two are not
    // compared.
    contact.outPathLen = in.i8();
    // Too long a path fails the whole contact, as the start of the following fields could no
    // longer be relied on.
    contact.outPath = in.shortBytes(maxPathBytes);
    contact.advName = text(in.shortBytes(maxNameBytes));
    contact.lastAdvert = in.u32();
    contact.advLat = in.i32();
    contact.advLon = in.i32();
    contact.lastMod = in.u32();
    return unlessFailed(in, contact);
}

// The fixed part takes 51 bytes, and the name fills the rest. The order of the inserts is the wire
// order, so moving one changes what is read, although the map itself does not care.
std::optional<QVariantMap> readSelfInfo(const QByteArray &payload)
{
    PayloadReader in(payload);
    QVariantMap map;
    map.insert(QStringLiteral("deviceType"), static_cast<int>(in.u8()));
    map.insert(QStringLiteral("txPower"), in.i8());
    map.insert(QStringLiteral("maxTxPower"), in.i8());
    map.insert(QStringLiteral("publicKey"), in.bytes(publicKeySize));
    map.insert(QStringLiteral("advLat"), in.i32());
    map.insert(QStringLiteral("advLon"), in.i32());
    map.insert(QStringLiteral("manualAddContacts"), in.u8() != 0);
    const quint32 frequency = in.u32();
    // Above 2147483647 the cast to int would give a negative frequency, so the payload is refused.
    if (frequency > static_cast<quint32>(std::numeric_limits<int>::max()))
        return std::nullopt;
    map.insert(QStringLiteral("radioFreq"), static_cast<int>(frequency));
    map.insert(QStringLiteral("radioBw"), static_cast<int>(in.u8()));
    map.insert(QStringLiteral("radioSf"), static_cast<int>(in.u8()));
    map.insert(QStringLiteral("radioCr"), static_cast<int>(in.u8()));
    // Has no length byte; an empty name is accepted, one over the limit fails the read.
    map.insert(QStringLiteral("selfName"), text(in.rest(maxNameBytes)));
    return unlessFailed(in, map);
}

std::optional<QVariantMap> readDeviceInfo(const QByteArray &payload)
{
    PayloadReader in(payload);
    QVariantMap map;
    map.insert(QStringLiteral("firmwareVersion"), static_cast<int>(in.u8()));
    map.insert(QStringLiteral("maxContacts"), static_cast<int>(in.u16()));
    map.insert(QStringLiteral("maxChannels"), static_cast<int>(in.u8()));
    // Starts at offset 4, after fields of 1, 2 and 1 bytes. payloadForLog() masks bytes 4 to 7 on
    // that ground, so a field added before it would leave PIN bytes readable in the log.
    const quint32 pin = in.u32();
    if (pin > static_cast<quint32>(std::numeric_limits<int>::max()))
        return std::nullopt;
    map.insert(QStringLiteral("blePin"), static_cast<int>(pin));
    // Each of the three texts needs its length byte even when empty, so the shortest valid payload
    // has 11 bytes.
    map.insert(QStringLiteral("firmwareBuildDate"), text(in.shortBytes(maxBuildDateBytes)));
    map.insert(QStringLiteral("manufacturerModel"), text(in.shortBytes(maxModelBytes)));
    map.insert(QStringLiteral("semanticVersion"), text(in.shortBytes(maxVersionBytes)));
    return unlessFailed(in, map);
}

std::optional<BatteryAndStorage> readBatteryAndStorage(const QByteArray &payload)
{
    PayloadReader in(payload);
    BatteryAndStorage answer;
    answer.milliVolts = static_cast<int>(in.u16());
    // Storage is optional: with 2 to 9 bytes the voltage is read and both sizes stay unset; from
    // 10 bytes on they are filled together.
    if (in.remaining() >= 8) {
        const quint32 used = in.u32();
        const quint32 total = in.u32();
        constexpr auto maxInt = static_cast<quint32>(std::numeric_limits<int>::max());
        // Refuses the whole answer, voltage included, when a size does not fit an int.
        if (used > maxInt || total > maxInt)
            return std::nullopt;
        answer.usedKb = static_cast<int>(used);
        answer.totalKb = static_cast<int>(total);
    }
    return unlessFailed(in, answer);
}

std::optional<ChannelInfo> readChannelInfo(const QByteArray &payload)
{
    PayloadReader in(payload);
    ChannelInfo info;
    info.index = static_cast<int>(in.u8());
    info.name = text(in.rest(maxNameBytes));
    return unlessFailed(in, info);
}

std::optional<Message> readMessage(quint8 code, const QByteArray &payload, const QString &id, const QDateTime &receivedAt)
{
    // The code decides how the first field is read, so other codes are turned away before any byte
    // is taken.
    if (code != resp::contactMessage && code != resp::channelMessage)
        return std::nullopt;
    const bool channel = code == resp::channelMessage;
    PayloadReader in(payload);
    Message message{.id = id, .messageType = channel ? MessageType::channel : MessageType::contact};
    // The two layouts differ just here: a one-byte channel index against a key prefix. The fields
    // after it are common to both.
    if (channel)
        message.channelIdx = static_cast<int>(in.u8());
    else
        message.senderPublicKeyPrefix = in.bytes(keyPrefixSize);
    // Unsigned here, unlike the signed outPathLen of a contact: 0xFF gives 255.
    message.pathLen = static_cast<int>(in.u8());
    message.textType = MessageTextType::fromValue(static_cast<int>(in.u8()));
    message.senderTimestamp = in.u32();
    const QString senderName = text(in.shortBytes(maxNameBytes));
    // The limit is a whole payload, so this read accepts whatever text a frame can hold, an empty
    // one included.
    message.text = text(in.rest(bw::frame::maxPayload));
    message.receivedAt = receivedAt;
    // An empty name leaves senderName at its default, so it is not taken for a name that was
    // given.
    if (!senderName.isEmpty())
        message.senderName = senderName;
    message.deliveryStatus = MessageDeliveryStatus::received;
    return unlessFailed(in, message);
}

std::optional<QByteArray> readPublicKey(const QByteArray &payload)
{
    PayloadReader in(payload);
    // Takes the first 32 bytes and ignores what follows; a shorter payload gives nullopt.
    const QByteArray key = in.bytes(publicKeySize);
    return unlessFailed(in, key);
}

std::optional<SendConfirmed> readSendConfirmed(const QByteArray &payload)
{
    PayloadReader in(payload);
    SendConfirmed answer;
    answer.ackCode = in.u32();
    // May exceed INT_MAX; the response handler clamps it when it raises the event.
    answer.roundTripMs = in.u32();
    return unlessFailed(in, answer);
}

std::optional<ChannelEcho> readChannelEcho(const QByteArray &payload)
{
    PayloadReader in(payload);
    ChannelEcho echo;
    echo.snr = in.i8();
    echo.rssi = in.i8();
    echo.channelIdx = static_cast<int>(in.u8());
    // Channel, timestamp and text must come back exactly as they were sent, because the response
    // handler recognises its own message by comparing the three.
    echo.timestamp = in.u32();
    echo.text = text(in.rest(bw::frame::maxPayload));
    return unlessFailed(in, echo);
}

std::optional<LoginSuccess> readLoginSuccess(const QByteArray &payload)
{
    PayloadReader in(payload);
    LoginSuccess login;
    login.keyPrefix = in.bytes(keyPrefixSize);
    login.permissions = static_cast<int>(in.u8());
    login.isAdmin = in.u8() != 0;
    login.tag = in.u32();
    return unlessFailed(in, login);
}

std::optional<QByteArray> readKeyPrefix(const QByteArray &payload)
{
    PayloadReader in(payload);
    const QByteArray prefix = in.bytes(keyPrefixSize);
    return unlessFailed(in, prefix);
}

std::optional<NodeData> readNodeData(const QByteArray &payload)
{
    PayloadReader in(payload);
    NodeData data;
    data.keyPrefix = in.bytes(keyPrefixSize);
    // Handed on uninterpreted, and may be empty. The key prefix before it is required.
    data.data = in.rest(bw::frame::maxPayload);
    return unlessFailed(in, data);
}

std::optional<BinaryResponse> readBinaryResponse(const QByteArray &payload)
{
    PayloadReader in(payload);
    BinaryResponse response;
    response.keyPrefix = in.bytes(keyPrefixSize);
    response.tag = in.u32();
    response.data = in.rest(bw::frame::maxPayload);
    return unlessFailed(in, response);
}

// --- Packet log ---------------------------------------------------------------------------------

QByteArray payloadForLog(const bw::frame::Frame &frame, bool fromRadio)
{
    // Eight asterisks stand for the password whatever its length; the key stays visible so that
    // the log shows which room was meant.
    if (!fromRadio && frame.code == cmd::sendLogin)
        return frame.payload.left(publicKeySize) + QByteArray(8, '*');
    if (fromRadio && frame.code == resp::deviceInfo) {
        // firmware version (1), max contacts (2), max channels (1), then the PIN (4).
        QByteArray masked = frame.payload;
        // Bounded by the payload's size: 6 bytes get bytes 4 and 5 masked, 4 bytes none. The frame
        // is untouched, as `masked` is a copy. A fully masked payload no longer passes
        // readDeviceInfo(), since FF FF FF FF is above its PIN limit.
        for (qsizetype i = 4; i < std::min<qsizetype>(8, masked.size()); ++i)
            masked[i] = static_cast<char>(0xFF);
        return masked;
    }
    return frame.payload;
}

// Builds a line such as "seq 7, 43 payload bytes, ..." and adds details where the payload is long
// enough. It must not print message text, passwords or the PIN, because the text goes into the
// packet log beside the masked bytes.
QString describe(const bw::frame::Frame &frame, bool fromRadio)
{
    const QString sequence = QStringLiteral("seq ") + QString::number(frame.sequence);
    const QString size = QString::number(frame.payload.size()) + QStringLiteral(" payload bytes");
    QString detail;
    if (!fromRadio) {
        switch (frame.code) {
        case cmd::sendTextMessage:
            // 38 is the fixed part of sendTextPayload(), and the key begins at offset 6. A payload
            // of 43 bytes is shown as 5 text bytes; a shorter one than 38 gets no detail.
            if (frame.payload.size() >= 38)
                detail = QStringLiteral("to ") + keyText(frame.payload.mid(6, keyPrefixSize)) + QStringLiteral(", ") +
                         QString::number(frame.payload.size() - 38) + QStringLiteral(" text bytes");
            break;
        case cmd::sendChannelTextMessage:
            // The check guards both the access to byte 1 and the subtraction, which would go
            // negative on a shorter payload.
            if (frame.payload.size() >= 6)
                detail = QStringLiteral("channel ") + QString::number(static_cast<quint8>(frame.payload[1])) +
                         QStringLiteral(", ") + QString::number(frame.payload.size() - 6) + QStringLiteral(" text bytes");
            break;
        case cmd::sendLogin:
            // left() accepts a payload shorter than the prefix, so no size check is needed.
            detail = QStringLiteral("room ") + keyText(frame.payload.left(keyPrefixSize)) +
                     QStringLiteral(", password masked");
            break;
        case cmd::removeContact:
        case cmd::resetPath:
        case cmd::addUpdateContact:
            detail = QStringLiteral("contact ") + keyText(frame.payload.left(keyPrefixSize));
            break;
        case cmd::sendTelemetryRequest:
            // Skips the flood byte that sendTelemetryRequestPayload() puts before the key.
            detail = QStringLiteral("node ") + keyText(frame.payload.mid(1, keyPrefixSize));
            break;
        default:
            break;
        }
    } else {
        switch (frame.code) {
        case resp::err:
            // An unreadable payload leaves the detail empty; the line still gives sequence and
            // size.
            if (const auto error = readError(frame.payload))
                detail = errorCodeName(error->code);
            break;
        case resp::sent:
            if (const auto sent = readSent(frame.payload))
                detail = QStringLiteral("ack ") + QString::number(sent->ackTag) + QStringLiteral(", timeout ") +
                         QString::number(sent->suggestedTimeoutMs) + QStringLiteral(" ms");
            break;
        case push::sendConfirmed:
            if (const auto confirmed = readSendConfirmed(frame.payload))
                detail = QStringLiteral("ack ") + QString::number(confirmed->ackCode) + QStringLiteral(", RTT ") +
                         QString::number(confirmed->roundTripMs) + QStringLiteral(" ms");
            break;
        case resp::deviceInfo:
            // A fixed text, so no field of this payload is printed here.
            detail = QStringLiteral("PIN masked");
            break;
        case resp::contact:
        case push::newAdvert:
        case push::advert:
        case push::pathUpdated:
        case push::loginSuccess:
        case push::loginFail:
        case push::statusResponse:
        case push::telemetryResponse:
        case push::binaryResponse:
            // These payloads all begin with a public key or its prefix, so the same leading bytes
            // name the node in each of them.
            if (frame.payload.size() >= keyPrefixSize)
                detail = QStringLiteral("node ") + keyText(frame.payload.left(keyPrefixSize));
            break;
        default:
            break;
        }
    }
    QString out = sequence + QStringLiteral(", ") + size;
    if (!detail.isEmpty())
        out += QStringLiteral(", ") + detail;
    return out;
}

} // namespace radio
