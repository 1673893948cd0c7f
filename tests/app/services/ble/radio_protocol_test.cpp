/*
 * Pins the byte layout of the radio's payloads in both directions: writers that build command
 * payloads and readers that turn answers into values. Expected bytes are spelled out in hex,
 * except for the contact record, which is written and read back. Writers answer a bad argument by
 * throwing RadioError, while readers answer bad bytes with an empty optional. The last tests cover
 * what the packet log may show of a frame and how codes are named.
 */
#include "services/ble/radio_protocol.h"

#include <gtest/gtest.h>

#include <functional>

using namespace radio;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Counts up from the seed, so key(1) is 01 02 up to 20 in hex. Neighbouring bytes differ, so a
// shifted or reversed key does not compare equal, and different seeds keep keys apart.
QByteArray key(char seed)
{
    QByteArray out(32, '\0');
    for (int i = 0; i < 32; ++i)
        out[i] = static_cast<char>(seed + i);
    return out;
}

} // namespace

TEST(RadioProtocol, CommandPayloadsAreLittleEndianAsDocumented)
{
    // Degrees travel as signed 32-bit millionths: 46.0569 becomes 46056900, or 0x02BEC5C4, sent as
    // c4 c5 be 02. The longitude -14505800 is 0xFF22A8B8 in two's complement.
    EXPECT_EQ(setAdvertLatLonPayload(46.0569, -14.5058), hex("c4c5be02") + hex("b8a822ff"));
    EXPECT_EQ(setRadioParamsPayload(869618, 6, 8, 5), hex("f2440d00060805"));
    // Power is one signed byte, so -9 goes out as 256 - 9 = 247, or f7.
    EXPECT_EQ(setTxPowerPayload(-9), hex("f7"));
    EXPECT_EQ(setOtherParamsPayload(true), hex("01"));
    EXPECT_EQ(sendSelfAdvertPayload(true), hex("01"));
    EXPECT_EQ(getChannelPayload(3), hex("03"));
    // The text follows the type, channel and timestamp with no length byte or terminator, so the
    // end of the payload is the end of the text.
    EXPECT_EQ(sendChannelTextPayload(MessageTextType::plain, 0, 0x65000000, "Hi"), hex("000000000065") + "Hi");
    EXPECT_EQ(sendTextPayload(MessageTextType::plain, 2, 0x01020304, key(1), "ok"), hex("000204030201") + key(1) + "ok");
    EXPECT_EQ(sendTelemetryRequestPayload(key(5), true), hex("01") + key(5));
    EXPECT_EQ(sendLoginPayload(key(9), QStringLiteral("pw")), key(9) + "pw");
}

TEST(RadioProtocol, WritersRefuseWhatTheLayoutCannotCarry)
{
    // Each entry breaks one limit and keeps its other arguments valid, so a refusal points to that
    // limit. Several sit one step outside: 441 bytes of text against 440, attempt 256 against one
    // byte, power 128 against the signed maximum of 127. The name limit counts UTF-8 bytes: 17
    // two-byte characters are 34 bytes.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"empty text", [] { sendTextPayload(MessageTextType::plain, 0, 1, key(1), QString()); }},
        {"text over 440 bytes", [] { sendTextPayload(MessageTextType::plain, 0, 1, key(1), QString(441, 'x')); }},
        {"short key", [] { sendTextPayload(MessageTextType::plain, 0, 1, QByteArray(6, 'k'), QStringLiteral("x")); }},
        {"attempt above 255", [] { sendTextPayload(MessageTextType::plain, 256, 1, key(1), QStringLiteral("x")); }},
        {"negative timestamp", [] { sendChannelTextPayload(MessageTextType::plain, 0, -1, QStringLiteral("x")); }},
        {"name over 32 bytes", [] { setAdvertNamePayload(QString(17, QChar(0x00e9))); }},
        {"empty name", [] { setAdvertNamePayload(QString()); }},
        {"latitude out of range", [] { setAdvertLatLonPayload(90.5, 0); }},
        {"not a number", [] { setAdvertLatLonPayload(std::nan(""), 0); }},
        {"power out of range", [] { setTxPowerPayload(128); }},
        {"password over 32 bytes", [] { sendLoginPayload(key(1), QString(33, 'p')); }},
        {"channel index", [] { getChannelPayload(-1); }},
    };
    for (const auto &[name, call] : cases) {
        // ADD_FAILURE is reached only when the call returns normally. Only RadioError is caught,
        // so any other exception type ends the whole test instead of moving on to the next case.
        try {
            call();
            ADD_FAILURE() << name << " was accepted";
        } catch (const RadioError &error) {
            EXPECT_EQ(error.kind(), RadioError::Kind::invalidArgument) << name;
        }
    }
    // A 32-byte name of two-byte characters is the limit, not beyond it.
    EXPECT_EQ(setAdvertNamePayload(QString(16, QChar(0x00e9))).size(), 32);
}

TEST(RadioProtocol, ContactRecordRoundTripsAndCutsOverlongFields)
{
    Contact contact{.publicKey = key(3), .type = ContactType::room, .flags = 5, .outPathLen = 2,
                    .outPath = hex("a1b2"), .advName = QStringLiteral("🚒 Unit 4"), .lastAdvert = 1700000123,
                    .advLat = -46056900, .advLon = 14505800, .lastMod = 1700000456};
    const auto back = readContact(contactPayload(contact));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->publicKey, contact.publicKey);
    EXPECT_EQ(back->type, ContactType::room);
    EXPECT_EQ(back->flags, 5);
    EXPECT_EQ(back->outPathLen, 2);
    EXPECT_EQ(back->outPath, hex("a1b2"));
    EXPECT_EQ(back->advName, contact.advName);
    EXPECT_EQ(back->lastAdvert, 1700000123);
    EXPECT_EQ(back->advLat, -46056900);
    EXPECT_EQ(back->advLon, 14505800);
    EXPECT_EQ(back->lastMod, 1700000456);

    // The round trip shortens an overlong name instead of refusing it as setAdvertNamePayload
    // does: 80 bytes become 32, which is 16 two-byte characters.
    contact.advName = QString(40, QChar(0x00e9)); // 80 bytes of UTF-8
    contact.outPathLen = -1;
    const auto cut = readContact(contactPayload(contact));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->advName, QString(16, QChar(0x00e9))); // cut at a character boundary
    EXPECT_EQ(cut->outPathLen, -1);
}

// Every reader: the valid payload reads; every shorter cut of it does not; a length prefix above
// its limit does not.
TEST(RadioProtocol, ReadersRejectTruncatedAndOverlongPayloads)
{
    // The part before the name is 3 single bytes, the 32-byte key, 8 bytes of coordinates, 1 byte,
    // a 4-byte value and 3 single bytes: 51 in total.
    QByteArray selfInfo = hex("01") + hex("14") + hex("16") + key(7) + hex("c4c1be02") + hex("48570dd2") + hex("00") +
                          hex("f2440d00") + hex("06") + hex("08") + hex("08") + "Base";
    // Each string has its own length byte, so there is no open tail. A cut anywhere leaves
    // announced bytes missing, hence the fixed size below is the whole payload.
    QByteArray deviceInfo = hex("03") + hex("5e01") + hex("04") + hex("362d0700") + hex("03") + "Mar" + hex("05") +
                            "Model" + hex("02") + "v1";
    // Prefix, path length, text type, timestamp, name length and name take 6 + 1 + 1 + 4 + 1 + 3 =
    // 16 bytes before the free text.
    QByteArray contactMessage = hex("0a1b2c3d4e5f") + hex("02") + hex("00") + hex("00000065") + hex("03") + "Ana" + "hello";
    QByteArray channelMessage = hex("00") + hex("ff") + hex("00") + hex("00000065") + hex("00") + "hey";
    struct Case {
        const char *name;
        QByteArray payload;
        int fixedSize; // cuts shorter than this must fail
        std::function<bool(const QByteArray &)> reads;
    };
    const QList<Case> cases = {
        {"sent", hex("01e803000070170000"), 9, [](const QByteArray &p) { return readSent(p).has_value(); }},
        {"error", hex("02"), 1, [](const QByteArray &p) { return readError(p).has_value(); }},
        {"count", hex("05000000"), 4, [](const QByteArray &p) { return readCount(p).has_value(); }},
        {"self info", selfInfo, 51, [](const QByteArray &p) { return readSelfInfo(p).has_value(); }},
        {"device info", deviceInfo, static_cast<int>(deviceInfo.size()), [](const QByteArray &p) { return readDeviceInfo(p).has_value(); }},
        {"battery", hex("3c0f"), 2, [](const QByteArray &p) { return readBatteryAndStorage(p).has_value(); }},
        {"channel info", hex("00") + "Public", 1, [](const QByteArray &p) { return readChannelInfo(p).has_value(); }},
        {"contact message", contactMessage, 16,
         [](const QByteArray &p) { return readMessage(resp::contactMessage, p, "id", QDateTime()).has_value(); }},
        {"channel message", channelMessage, 8,
         [](const QByteArray &p) { return readMessage(resp::channelMessage, p, "id", QDateTime()).has_value(); }},
        {"public key", key(1), 32, [](const QByteArray &p) { return readPublicKey(p).has_value(); }},
        {"send confirmed", hex("ff00000010270000"), 8, [](const QByteArray &p) { return readSendConfirmed(p).has_value(); }},
        {"echo", hex("14ba0000000065") + "hi", 7, [](const QByteArray &p) { return readChannelEcho(p).has_value(); }},
        {"login success", hex("0a1b2c3d4e5f03012a000000"), 12, [](const QByteArray &p) { return readLoginSuccess(p).has_value(); }},
        {"key prefix", hex("0a1b2c3d4e5f"), 6, [](const QByteArray &p) { return readKeyPrefix(p).has_value(); }},
        {"node data", hex("0a1b2c3d4e5f0167"), 6, [](const QByteArray &p) { return readNodeData(p).has_value(); }},
        {"binary response", hex("0a1b2c3d4e5f2a000000ff"), 10, [](const QByteArray &p) { return readBinaryResponse(p).has_value(); }},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.reads(c.payload)) << c.name;
        // Trying each size below the fixed one cuts at field boundaries as well as inside fields.
        // Longer cuts are not asserted, because what follows the fixed part may be optional or of
        // open length.
        for (int size = 0; size < c.fixedSize; ++size)
            EXPECT_FALSE(c.reads(c.payload.left(size))) << c.name << " cut to " << size;
    }
    // Length prefixes and trailing texts above their limits.
    QByteArray longName = contactMessage;
    // Byte 12 is the name length, after 6 + 1 + 1 + 4 bytes. The 40 bytes added below make 33 name
    // bytes available, so the refusal must come from the limit and not from missing data.
    longName[12] = 33;
    EXPECT_FALSE(readMessage(resp::contactMessage, longName + QByteArray(40, 'n'), "id", QDateTime()));
    // These names have no length byte and run to the end of the payload, so the limit of 32
    // applies to the tail itself.
    EXPECT_FALSE(readSelfInfo(selfInfo.left(51) + QByteArray(33, 'n')));
    EXPECT_FALSE(readChannelInfo(hex("00") + QByteArray(33, 'n')));
    QByteArray contact = contactPayload(Contact{.publicKey = key(1), .advName = "x"});
    contact[35] = 65; // path byte count above 64
    EXPECT_FALSE(readContact(contact + QByteArray(80, '\0')));
}

TEST(RadioProtocol, ReadsValuesOfTheRadio)
{
    const auto message = readMessage(resp::contactMessage,
                                     hex("0a1b2c3d4e5f") + hex("02") + hex("02") + hex("00000065") + hex("03") + "Ana" +
                                         QByteArray("S:\xf0\x9f\x94\xa5:0:46.05,14.50:x"),
                                     QStringLiteral("m1"), QDateTime::fromSecsSinceEpoch(5));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, "m1");
    EXPECT_EQ(message->messageType, MessageType::contact);
    EXPECT_EQ(message->senderPublicKeyPrefix, hex("0a1b2c3d4e5f"));
    EXPECT_FALSE(message->channelIdx);
    EXPECT_EQ(message->pathLen, 2);
    EXPECT_EQ(message->textType, MessageTextType::signedPlain);
    EXPECT_EQ(message->senderTimestamp, 0x65000000);
    EXPECT_EQ(message->senderName, QStringLiteral("Ana"));
    EXPECT_EQ(message->text, QString::fromUtf8("S:🔥:0:46.05,14.50:x"));
    EXPECT_EQ(message->deliveryStatus, MessageDeliveryStatus::received);

    // The code passed first selects the layout: a channel message opens with a channel index where
    // a contact message has the sender's key prefix.
    const auto channel = readMessage(resp::channelMessage, hex("02ff0900000065") + hex("00") + "hey", "m2", QDateTime());
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->messageType, MessageType::channel);
    EXPECT_EQ(channel->channelIdx, 2);
    EXPECT_EQ(channel->pathLen, 255);
    EXPECT_EQ(channel->textType, MessageTextType::plain); // 9 is no text type
    // A name length of 0 reads as no name, not as an empty one.
    EXPECT_FALSE(channel->senderName);

    // The first two bytes are signed: ec is 236 - 256 = -20 and a6 is 166 - 256 = -90.
    const auto echo = readChannelEcho(hex("eca6") + hex("00") + hex("01000000") + "x");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->snr, -20);
    EXPECT_EQ(echo->rssi, -90);

    const auto battery = readBatteryAndStorage(hex("3c0f") + hex("78000000") + hex("00040000"));
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->milliVolts, 3900);
    EXPECT_EQ(battery->usedKb, 120);
    EXPECT_EQ(battery->totalKb, 1024);
    // The storage figures are an optional tail; two bytes of voltage alone are a valid answer.
    EXPECT_FALSE(readBatteryAndStorage(hex("3c0f"))->usedKb);

    const auto error = readError(hex("02") + key(4));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, err::notFound);
    EXPECT_EQ(error->publicKey, key(4));
    EXPECT_FALSE(readError(hex("05"))->publicKey);
}

TEST(RadioProtocol, PacketLogCopiesHideThePasswordAndThePin)
{
    const bw::frame::Frame login{.code = cmd::sendLogin, .sequence = 4, .payload = sendLoginPayload(key(1), "hunter2-long-password")};
    const QByteArray logged = payloadForLog(login, false);
    // The key stays readable for tracing. The password's 21 characters become eight asterisks, so
    // the mask does not follow its length.
    EXPECT_EQ(logged, key(1) + "********");
    EXPECT_FALSE(describe(login, false).contains("hunter2"));

    // The masked value is the four bytes at offset 4, after 03, 5e01 and 04. Filling them with ff
    // keeps the payload's length, so the fields behind it stay in place.
    const bw::frame::Frame info{.code = resp::deviceInfo, .sequence = 2, .payload = hex("035e010436") + hex("2d0700") + hex("00") + hex("00") + hex("00")};
    EXPECT_EQ(payloadForLog(info, true), hex("035e0104ffffffff000000"));
    // The same code from the other side (a command) is not touched.
    EXPECT_EQ(payloadForLog(info, false), info.payload);
}

TEST(RadioProtocol, CodeNamesTellCommandsFromAnswers)
{
    EXPECT_EQ(codeName(cmd::sendTextMessage, false), "CMD_SEND_TXT_MSG");
    EXPECT_EQ(codeName(resp::sent, true), "RESP_CODE_SENT");
    EXPECT_EQ(codeName(push::newAdvert, true), "PUSH_CODE_NEW_ADVERT");
    // Unknown codes keep their number in the name, in hex for frames and in decimal for errors.
    EXPECT_EQ(codeName(0x7f, true), "UNKNOWN_0x7f");
    EXPECT_EQ(errorCodeName(2), "ERR_CODE_NOT_FOUND");
    EXPECT_EQ(errorCodeName(42), "ERR_CODE_42");
}
