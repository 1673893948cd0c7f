/*
 * Checks the message record: its defaults, copying, equality, sender names, the marker derived
 * from it, its diagnostic form, the enum wrappers and the delivery texts. Because == on two
 * messages looks at the id alone, the copy tests go through allFields, which lines up the fields
 * as a tuple, with fullMessage as their shared starting point. The marker tests build on each
 * other: sarMarkerType finds the type from the custom emoji or the text, and toSarMarker needs
 * that type, the flag and a position. Several rules stand in tables whose label is printed when a
 * row fails.
 */
#include "models/contact.h"
#include "models/message.h"
#include "models/message_localization.h"

#include "core/clock.h"
#include "core/logging.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Six bytes, the length isFromSelf needs; written as hex they give twelve digits.
const QByteArray prefixBytes = QByteArray::fromHex("0a1b2c3d4e5f");

// std::tie holds references, not copies, so the message must outlive the tuple; a temporary passed
// inside EXPECT_EQ lives until that full expression ends. The copy tests would not notice a field
// missing from this list, so a new field of Message belongs here and in fullMessage as well.
auto allFields(const Message &m)
{
    return std::tie(m.id, m.messageType, m.senderPublicKeyPrefix, m.channelIdx, m.pathLen, m.textType, m.senderTimestamp,
                    m.text, m.isSarMarker, m.sarGpsCoordinates, m.sarNotes, m.sarCustomEmoji, m.sarColorIndex,
                    m.receivedAt, m.senderName, m.deliveryStatus, m.expectedAckTag, m.suggestedTimeoutMs,
                    m.roundTripTimeMs, m.deliveredAt, m.recipientPublicKey, m.retryAttempt, m.lastRetryAt,
                    m.usedFloodFallback, m.isRead, m.echoCount, m.firstEchoAt, m.isDrawing, m.drawingId);
}

// Every field set, none to its default.
Message fullMessage()
{
    // A fixed instant. The later times are 1, 2 and 3 seconds after it, so two time fields that
    // got swapped cannot compare equal.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    return Message{
        .id = QStringLiteral("1700000000000_channel_sent"),
        .messageType = MessageType::channel,
        .senderPublicKeyPrefix = prefixBytes,
        .channelIdx = 1,
        .pathLen = 3,
        .textType = MessageTextType::signedPlain,
        .senderTimestamp = 1'700'000'000,
        .text = QStringLiteral("S:🔥:1:46.05000,14.50000:smoke"),
        .isSarMarker = true,
        .sarGpsCoordinates = LatLng{46.05, 14.5},
        .sarNotes = QStringLiteral("smoke"),
        .sarCustomEmoji = QStringLiteral("🔥"),
        .sarColorIndex = 1,
        .receivedAt = t,
        .senderName = QStringLiteral("Alpha"),
        .deliveryStatus = MessageDeliveryStatus::sent,
        .expectedAckTag = 0xDEADBEEF,
        .suggestedTimeoutMs = 4000,
        .roundTripTimeMs = 850,
        .deliveredAt = t.addSecs(1),
        .recipientPublicKey = QByteArray(32, '\x07'),
        .retryAttempt = 2,
        .lastRetryAt = t.addSecs(2),
        .usedFloodFallback = true,
        .isRead = false,
        .echoCount = 4,
        .firstEchoAt = t.addSecs(3),
        .isDrawing = true,
        .drawingId = QStringLiteral("1700000000123"),
    };
}

std::unique_ptr<AppLocalizations> english() { return lookupAppLocalizations(QStringLiteral("en")); }

} // namespace

TEST(Message, DefaultsOfAFreshMessage)
{
    const Message m{.id = QStringLiteral("x"), .text = QStringLiteral("hi")};
    EXPECT_EQ(m.deliveryStatus, MessageDeliveryStatus::received);
    EXPECT_EQ(m.textType, MessageTextType::plain);
    EXPECT_FALSE(m.isSarMarker || m.usedFloodFallback || m.isRead || m.isDrawing);
    EXPECT_EQ(m.retryAttempt, 0);
    EXPECT_EQ(m.echoCount, 0);
    EXPECT_TRUE(m.senderPublicKeyPrefix.isEmpty());
    // These are optionals, so the line tests whether a value is present; a stored 0 would fail as
    // well.
    EXPECT_FALSE(m.expectedAckTag || m.sarColorIndex || m.drawingId || m.firstEchoAt);
}

TEST(Message, CopyWithOnlyIsReadKeepsEveryOtherField)
{
    const Message original = fullMessage();
    Message expected = original;
    expected.isRead = true;
    // Only isRead is passed: a member left out of the argument must mean keep, not reset to the
    // default.
    EXPECT_EQ(allFields(original.copyWith({.isRead = true})), allFields(expected));
}

TEST(Message, CopyWithNeverClearsAField)
{
    const Message original = fullMessage();
    // An empty string, an empty byte array, an invalid QDateTime and nullopt each read as not
    // given. So copyWith can replace these values but not remove them; a caller who needs such a
    // field empty has to assign it directly.
    const Message copy = original.copyWith({
        .id = QString(),
        .senderPublicKeyPrefix = QByteArray(),
        .sarNotes = std::nullopt,
        .sarCustomEmoji = QString(),
        .expectedAckTag = std::nullopt,
        .deliveredAt = QDateTime(),
        .drawingId = std::nullopt,
    });
    EXPECT_EQ(allFields(copy), allFields(original));
}

TEST(Message, CopyWithReplacesEveryGivenFieldAndKeepsTheFixedOnes)
{
    const Message original = fullMessage();
    const QDateTime later = original.receivedAt.addSecs(60);
    // Differs from the original in every field.
    const Message other{
        .id = QStringLiteral("new"),
        .messageType = MessageType::system,
        .senderPublicKeyPrefix = QByteArray::fromHex("010203040506"),
        .channelIdx = 5,
        .pathLen = 9,
        .textType = MessageTextType::cliData,
        .senderTimestamp = 1,
        .text = QStringLiteral("other"),
        .isSarMarker = false,
        .sarGpsCoordinates = LatLng{1, 2},
        .sarNotes = QStringLiteral("n"),
        .sarCustomEmoji = QStringLiteral("📦"),
        .sarColorIndex = 7,
        .receivedAt = later,
        .senderName = QStringLiteral("Other"),
        .deliveryStatus = MessageDeliveryStatus::delivered,
        .expectedAckTag = 5,
        .suggestedTimeoutMs = 6,
        .roundTripTimeMs = 7,
        .deliveredAt = later,
        .recipientPublicKey = QByteArray(32, '\x09'),
        .retryAttempt = 3,
        .lastRetryAt = later,
        .usedFloodFallback = false,
        .isRead = true,
        .echoCount = 9,
        .firstEchoAt = later,
        .isDrawing = false,
        .drawingId = QStringLiteral("d"),
    };
    // Three of the flags passed here are false. That is a given value and must replace the
    // original's true, unlike an empty string, which means keep.
    const Message copy = original.copyWith({
        .id = other.id,
        .senderPublicKeyPrefix = other.senderPublicKeyPrefix,
        .isSarMarker = other.isSarMarker,
        .sarGpsCoordinates = other.sarGpsCoordinates,
        .sarNotes = other.sarNotes,
        .sarCustomEmoji = other.sarCustomEmoji,
        .sarColorIndex = other.sarColorIndex,
        .deliveryStatus = other.deliveryStatus,
        .expectedAckTag = other.expectedAckTag,
        .suggestedTimeoutMs = other.suggestedTimeoutMs,
        .roundTripTimeMs = other.roundTripTimeMs,
        .deliveredAt = other.deliveredAt,
        .retryAttempt = other.retryAttempt,
        .lastRetryAt = other.lastRetryAt,
        .usedFloodFallback = other.usedFloodFallback,
        .isRead = other.isRead,
        .echoCount = other.echoCount,
        .firstEchoAt = other.firstEchoAt,
        .isDrawing = other.isDrawing,
        .drawingId = other.drawingId,
    });
    // These nine fields cannot be changed through copyWith, so expected starts as other and gets
    // them back from the original. As other differs from the original everywhere, a field that
    // copyWith dropped, or changed without being asked, breaks the comparison.
    Message expected = other;
    expected.messageType = original.messageType;
    expected.channelIdx = original.channelIdx;
    expected.pathLen = original.pathLen;
    expected.textType = original.textType;
    expected.senderTimestamp = original.senderTimestamp;
    expected.text = original.text;
    expected.receivedAt = original.receivedAt;
    expected.senderName = original.senderName;
    expected.recipientPublicKey = original.recipientPublicKey;
    EXPECT_EQ(allFields(copy), allFields(expected));
}

TEST(Message, EqualByIdAlone)
{
    const Message a = fullMessage();
    // Same id but another text and default fields elsewhere, and still equal; one more character
    // in the id is enough to part the two.
    Message b{.id = a.id, .text = QStringLiteral("other")};
    EXPECT_EQ(a, b);
    b.id += QLatin1Char('x');
    EXPECT_NE(a, b);
}

TEST(Message, SenderNames)
{
    struct Case {
        const char *label;
        Message message;
        std::optional<QString> keyShort;
        QString displaySender;
    };
    // displaySender tries a non-empty name, then the first four prefix bytes as eight hex digits,
    // then the channel index of a channel message, then Unknown. senderKeyShort gives the whole
    // prefix in hex, or nullopt without one. The last row has an index too, but its type is
    // contact, so the index is not used.
    const Case cases[] = {
        {"name wins", {.senderPublicKeyPrefix = prefixBytes, .senderName = QStringLiteral("Alpha")}, QStringLiteral("0a1b2c3d4e5f"), QStringLiteral("Alpha")},
        {"prefix without name", {.senderPublicKeyPrefix = prefixBytes}, QStringLiteral("0a1b2c3d4e5f"), QStringLiteral("0a1b2c3d")},
        {"empty name counts as none", {.senderPublicKeyPrefix = prefixBytes, .senderName = QString()}, QStringLiteral("0a1b2c3d4e5f"), QStringLiteral("0a1b2c3d")},
        {"short prefix shown whole", {.senderPublicKeyPrefix = QByteArray::fromHex("0a1b")}, QStringLiteral("0a1b"), QStringLiteral("0a1b")},
        {"channel without name or prefix", {.messageType = MessageType::channel, .channelIdx = 2}, std::nullopt, QStringLiteral("Channel 2")},
        {"channel without index", {.messageType = MessageType::channel}, std::nullopt, QStringLiteral("Unknown")},
        {"direct with neither", {.messageType = MessageType::contact, .channelIdx = 2}, std::nullopt, QStringLiteral("Unknown")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.message.senderKeyShort(), c.keyShort) << c.label;
        EXPECT_EQ(c.message.displaySender(), c.displaySender) << c.label;
        EXPECT_EQ(c.message.getRichDisplayName(), c.displaySender) << c.label;
    }
}

TEST(Message, RichDisplayNameFromTheContact)
{
    // Neither contact's key begins with the message's prefix, yet the contact's name is expected:
    // the caller has to pass the contact that belongs to the message.
    const Message m{.senderPublicKeyPrefix = prefixBytes};
    const Contact withRole{.publicKey = QByteArray(32, '\x01'), .advName = QStringLiteral("🚒 Unit 4")};
    const Contact plain{.publicKey = QByteArray(32, '\x02'), .advName = QStringLiteral("Unit 4")};
    EXPECT_EQ(m.getRichDisplayName(&withRole), QStringLiteral("🚒 Unit 4"));
    EXPECT_EQ(m.getRichDisplayName(&plain), QStringLiteral("Unit 4"));
}

TEST(Message, IsFromSelfNeedsSixMatchingBytesOnBothSides)
{
    struct Case {
        const char *label;
        QByteArray prefix;
        QByteArray key;
        bool fromSelf;
    };
    const QByteArray ownKey = prefixBytes + QByteArray(26, '\x55');
    // A match needs six bytes from both sides, so five equal bytes are not enough. 0a1b2c3d4e60
    // differs from the own prefix only in its sixth byte, which shows that the last byte counts
    // too.
    const Case cases[] = {
        {"whole own key", prefixBytes, ownKey, true},
        {"six-byte key", prefixBytes, prefixBytes, true},
        {"five-byte key", prefixBytes, prefixBytes.left(5), false},
        {"five-byte prefix", prefixBytes.left(5), ownKey, false},
        {"no prefix", QByteArray(), ownKey, false},
        {"no key", prefixBytes, QByteArray(), false},
        {"other sender", QByteArray::fromHex("0a1b2c3d4e60"), ownKey, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Message{.senderPublicKeyPrefix = c.prefix}.isFromSelf(c.key), c.fromSelf) << c.label;
}

TEST(Message, SarMarkerTypeRules)
{
    struct Case {
        const char *label;
        bool isSar;
        std::optional<QString> customEmoji;
        QString text;
        std::optional<SarMarkerType> type;
    };
    // Two results must be kept apart: nullopt means that no type can be read, unknown means that
    // an emoji is there but names no type. A non-empty custom emoji settles the matter, so 🚁 gives
    // unknown although the text says fire. Otherwise the text, with blanks around it ignored,
    // needs at least three parts between colons: "S:🔥" has two and gives nullopt, "S:🔥:" has an
    // empty third and gives fire.
    const Case cases[] = {
        {"not flagged, whatever the text", false, QStringLiteral("🔥"), QStringLiteral("S:🔥:0:1.0,2.0:x"), std::nullopt},
        {"custom emoji naming no type", true, QStringLiteral("🚁"), QStringLiteral("S:🔥:0:1.0,2.0:x"), SarMarkerType::unknown},
        {"custom emoji wins over the text", true, QStringLiteral("📦"), QStringLiteral("S:🔥:0:1.0,2.0:x"), SarMarkerType::object},
        {"empty custom emoji falls back to the text", true, QString(), QStringLiteral("S:🔥:0:1.0,2.0:x"), SarMarkerType::fire},
        {"text with blanks around it", true, std::nullopt, QStringLiteral("  S:🧑:46.0,14.5  "), SarMarkerType::foundPerson},
        {"old layout", true, std::nullopt, QStringLiteral("S:⛺:46.0,14.5:base"), SarMarkerType::stagingArea},
        {"only two parts", true, std::nullopt, QStringLiteral("S:🔥"), std::nullopt},
        {"three parts, last empty", true, std::nullopt, QStringLiteral("S:🔥:"), SarMarkerType::fire},
        {"unknown emoji in the text", true, std::nullopt, QStringLiteral("S:🚁:1.0,2.0"), SarMarkerType::unknown},
        {"not an S: text", true, std::nullopt, QStringLiteral("D:{\"t\":0}:x"), std::nullopt},
    };
    for (const Case &c : cases) {
        const Message m{.text = c.text, .isSarMarker = c.isSar, .sarCustomEmoji = c.customEmoji};
        EXPECT_EQ(m.sarMarkerType(), c.type) << c.label;
    }
}

TEST(Message, ToSarMarkerNeedsTypeAndPosition)
{
    const LatLng here{46.05, 14.5};
    // Each message lacks one thing: the flag, then a type (its text has only two parts), then the
    // position. The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_FALSE((Message{.isSarMarker = false, .sarGpsCoordinates = here, .sarCustomEmoji = QStringLiteral("🔥")}.toSarMarker()));
    EXPECT_FALSE((Message{.text = QStringLiteral("S:🔥"), .isSarMarker = true, .sarGpsCoordinates = here}.toSarMarker()));
    EXPECT_FALSE((Message{.isSarMarker = true, .sarCustomEmoji = QStringLiteral("🔥")}.toSarMarker()));
}

TEST(Message, ToSarMarkerCarriesTheFieldsAndLogs)
{
    const Message m{
        .id = QStringLiteral("m1"),
        .senderTimestamp = 1'700'000'000,
        .text = QStringLiteral("S:🚁:2:46.05000,14.50000:"),
        .isSarMarker = true,
        .sarGpsCoordinates = LatLng{46.05, 14.5},
        .sarCustomEmoji = QStringLiteral("🚁"),
        .senderName = QStringLiteral("Bravo"),
    };
    // Set up before the conversion, whose log lines are compared at the end.
    bw::LogCapture log;
    const auto marker = m.toSarMarker();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->id, QStringLiteral("m1"));
    // unknown still counts as a type, so the conversion goes through where nullopt would stop it.
    EXPECT_EQ(marker->type, SarMarkerType::unknown);
    EXPECT_EQ(marker->location, (LatLng{46.05, 14.5}));
    EXPECT_EQ(marker->timestamp, QDateTime::fromSecsSinceEpoch(1'700'000'000));
    // QDateTime equality compares the instant, whatever the time spec, so local time needs a check
    // of its own.
    EXPECT_EQ(marker->timestamp.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(marker->senderName, QStringLiteral("Bravo"));
    // The last part of the text is empty and sarNotes is unset: the marker has no notes at all,
    // not an empty string, and the log shows null.
    EXPECT_EQ(marker->notes, std::nullopt);
    EXPECT_EQ(marker->customEmoji, QStringLiteral("🚁"));
    EXPECT_EQ(log.lines(), (QStringList{
                               QStringLiteral("📍 [Message.toSarMarker] Converting to marker:"),
                               QStringLiteral("   message.text: \"S:🚁:2:46.05000,14.50000:\""),
                               QStringLiteral("   message.sarNotes: \"null\""),
                               QStringLiteral("   message.sarMarkerType: SarMarkerType.unknown"),
                               QStringLiteral("   message.sarCustomEmoji: \"🚁\""),
                           }));
}

TEST(Message, DiagnosticTextForm)
{
    const QString thirty = QString(30, QLatin1Char('a'));
    // Thirty characters is the limit: at 30 the text is shown whole, at 31 it is cut back to 30
    // and gets three dots.
    EXPECT_EQ((Message{.text = thirty, .senderName = QStringLiteral("Alpha")}.toString()),
              QStringLiteral("Message(from: Alpha, text: ") + thirty + QLatin1Char(')'));
    EXPECT_EQ((Message{.text = thirty + QLatin1Char('b'), .senderName = QStringLiteral("Alpha")}.toString()),
              QStringLiteral("Message(from: Alpha, text: ") + thirty + QStringLiteral("...)"));
    // A marker prints its type in place of the text; Fire comes from the emoji in the text, as
    // there is no custom one.
    EXPECT_EQ((Message{.text = QStringLiteral("S:🔥:0:1,2:x"), .isSarMarker = true, .senderName = QStringLiteral("Alpha")}.toString()),
              QStringLiteral("Message(SAR: Fire, from: Alpha)"));
}

TEST(MessageEnums, TextTypeValues)
{
    // 0 to 2 have a member of their own; a number outside that range, such as 3 or -1, falls back
    // to plain.
    const std::pair<int, MessageTextType> cases[] = {
        {0, MessageTextType::plain}, {1, MessageTextType::cliData}, {2, MessageTextType::signedPlain},
        {3, MessageTextType::plain}, {-1, MessageTextType::plain},
    };
    for (const auto &[value, type] : cases)
        EXPECT_EQ(MessageTextType::fromValue(value), type) << value;
    EXPECT_EQ(MessageTextType(MessageTextType::signedPlain).value(), 2);
}

TEST(MessageEnums, NamesReadBack)
{
    // Walking the members table takes in a new member without a change here. Two members sharing a
    // name would fail, since fromName can return only one of them.
    for (const auto &[member, name] : MessageDeliveryStatus::members)
        EXPECT_EQ(MessageDeliveryStatus::fromName(MessageDeliveryStatus(member).name()), member) << name;
    for (const auto &[member, name] : MessageType::members)
        EXPECT_EQ(MessageType::fromName(MessageType(member).name()), member) << name;
    // The round trip would pass with any consistent spelling, so one name is fixed as a literal;
    // the next line shows that case matters.
    EXPECT_EQ(MessageDeliveryStatus(MessageDeliveryStatus::received).name(), QStringLiteral("received"));
    EXPECT_EQ(MessageDeliveryStatus::fromName(u"Sent"), std::nullopt);
    EXPECT_EQ(MessageType::fromName(u""), std::nullopt);
}

TEST(MessageLocalization, DeliveryStatusTexts)
{
    struct Case {
        MessageType type;
        MessageDeliveryStatus status;
        int echoCount;
        std::optional<int> roundTripMs;
        QString text;
    };
    // In these rows the echo count shows only on a channel message that is sent: 0 gives
    // Broadcast, 1 the singular, 3 the plural. On a contact message, or while still sending, it
    // changes nothing. Delivered adds the round trip when there is one, and received gives an
    // empty text even with echoes or a round trip.
    const Case cases[] = {
        {MessageType::channel, MessageDeliveryStatus::sent, 0, std::nullopt, QStringLiteral("Broadcast")},
        {MessageType::channel, MessageDeliveryStatus::sent, 1, std::nullopt, QStringLiteral("Rebroadcast by 1 node")},
        {MessageType::channel, MessageDeliveryStatus::sent, 3, std::nullopt, QStringLiteral("Rebroadcast by 3 nodes")},
        {MessageType::contact, MessageDeliveryStatus::sent, 3, std::nullopt, QStringLiteral("Sent")},
        {MessageType::channel, MessageDeliveryStatus::sending, 2, std::nullopt, QStringLiteral("Sending...")},
        {MessageType::contact, MessageDeliveryStatus::failed, 0, std::nullopt, QStringLiteral("Failed")},
        {MessageType::contact, MessageDeliveryStatus::delivered, 0, 1234, QStringLiteral("Delivered (1234ms)")},
        {MessageType::contact, MessageDeliveryStatus::delivered, 0, std::nullopt, QStringLiteral("Delivered")},
        {MessageType::channel, MessageDeliveryStatus::received, 5, std::nullopt, QString()},
        {MessageType::contact, MessageDeliveryStatus::received, 0, 10, QString()},
    };
    const auto en = english();
    for (const Case &c : cases) {
        const Message m{.messageType = c.type, .deliveryStatus = c.status, .roundTripTimeMs = c.roundTripMs, .echoCount = c.echoCount};
        EXPECT_EQ(MessageLocalization::getLocalizedDeliveryStatus(m, *en), c.text) << c.text.toStdString();
    }
}

TEST(MessageLocalization, RebroadcastCountsStayEnglish)
{
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    const Message m{.messageType = MessageType::channel, .deliveryStatus = MessageDeliveryStatus::sent, .echoCount = 2};
    // The German catalogue is passed in, yet the expected sentence is English, so translating the
    // rebroadcast text means changing this test too.
    EXPECT_EQ(MessageLocalization::getLocalizedDeliveryStatus(m, *de), QStringLiteral("Rebroadcast by 2 nodes"));
}
