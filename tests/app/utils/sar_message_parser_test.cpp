/*
 * Checks how marker texts, which start with "S:" and an emoji, are read, diagnosed and written.
 * Two layouts are read: S:emoji:colour:latitude,longitude:notes and an older one without the
 * colour digit; the writer gives only the first. parse checks shape and ranges, isSarMessage
 * ignores the ranges, getFormatError works on the older layout, and enhanceMessage copies a parsed
 * marker into a Message. These functions may judge the same text differently, and the tables fix
 * where they do. A short test of ParseResult's text form comes last.
 */
#include "utils/sar_message_parser.h"
#include "utils/parse_result.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

struct Decoded {
    SarMarkerType type;
    double latitude;
    double longitude;
    QString emoji;
    std::optional<QString> notes;
    std::optional<int> colorIndex;
};

struct ParseCase {
    QString text;
    std::optional<Decoded> expected;
};

const QString fire = QStringLiteral("🔥");
const QString person = QStringLiteral("🧑");
const QString box = QStringLiteral("📦");
// The variation selector U+FE0F belongs to this marker: the same picture without it decodes as
// type unknown.
const QString camp = QStringLiteral("\U0001F3D5\uFE0F");
const QString firefighter = QStringLiteral("\U0001F9D1\u200D\U0001F692"); // ZWJ sequence
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

QString s(const char16_t *text) { return QString::fromUtf16(text); }

// The tuple holds references into m, not copies. In the comparison below, the temporary Message
// lives until the full expression ends; a tuple kept in a variable would outlast it. Fields that
// are not listed here are not compared.
auto fields(const Message &m)
{
    return std::tie(m.id, m.text, m.isSarMarker, m.sarGpsCoordinates, m.sarNotes, m.sarCustomEmoji,
                    m.sarColorIndex, m.senderName, m.deliveryStatus);
}

// Leaves the marker fields at their defaults, so a marker value found later was put there by
// enhanceMessage or by the test itself.
Message receivedMessage(const QString &text)
{
    return Message{
        .id = QStringLiteral("m1"),
        .messageType = MessageType::channel,
        .channelIdx = 0,
        .senderTimestamp = 1'700'000'000,
        .text = text,
        .receivedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000),
        .senderName = QStringLiteral("Alpha"),
    };
}

} // namespace

// A digit after the emoji is a colour only if a colon follows it: in S:🔥:4,5:x the 4 is the
// latitude. The longitude ends at the first character that cannot belong to it, and the rest is
// the note. So 1e2:x reads as longitude 1 with the note e2:x, not as 100, and 14.5abc as 14.5 with
// the note abc.
TEST(SarMessageParser, DecodesGoldenTexts)
{
    using T = SarMarkerType;
    const std::optional<QString> none;
    // Line ends in the first line work in two ways. A line feed starts a further note line, while
    // a carriage return, U+2028 or U+2029 ends the first line and hides what follows up to the
    // next line feed: Smoke, U+2029, hidden, line feed, Next gives the two lines Smoke and Next. A
    // line feed before the coordinates refuses the text. An emoji that is not known, or has blanks
    // around it, gives type unknown and no refusal.
    const ParseCase cases[] = {
        // Both layouts.
        {s(u"S:🔥:2:46.05690,14.50580:Smoke seen"), Decoded{T::fire, 46.0569, 14.5058, fire, QStringLiteral("Smoke seen"), 2}},
        {s(u"S:🔥:46.0569,14.5058:Smoke seen"), Decoded{T::fire, 46.0569, 14.5058, fire, QStringLiteral("Smoke seen"), std::nullopt}},
        {s(u"S:🔥:4,5:x"), Decoded{T::fire, 4, 5, fire, QStringLiteral("x"), std::nullopt}},
        // Notes: empty, missing, blanks around, a ":" inside.
        {s(u"S:🧑:0:46.1,14.5:"), Decoded{T::foundPerson, 46.1, 14.5, person, none, 0}},
        {s(u"S:🧑:0:46.1,14.5"), Decoded{T::foundPerson, 46.1, 14.5, person, none, 0}},
        {s(u"  S:🧑:0:46.1,14.5:  Name \t"), Decoded{T::foundPerson, 46.1, 14.5, person, QStringLiteral("Name"), 0}},
        {s(u"S:🔥:1:46.1,14.5:a:b"), Decoded{T::fire, 46.1, 14.5, fire, QStringLiteral("a:b"), 1}},
        // Colour digit 8 and 9 are no colour; two digits are no marker.
        {s(u"S:🧑:9:46.1,14.5:x"), Decoded{T::foundPerson, 46.1, 14.5, person, QStringLiteral("x"), std::nullopt}},
        {s(u"S:🧑:8:46.1,14.5:x"), Decoded{T::foundPerson, 46.1, 14.5, person, QStringLiteral("x"), std::nullopt}},
        {s(u"S:🧑:12:46.1,14.5:x"), std::nullopt},
        // Ranges: the limits themselves are allowed.
        {s(u"S:🔥:1:90,180:x"), Decoded{T::fire, 90, 180, fire, QStringLiteral("x"), 1}},
        {s(u"S:🔥:1:-90,-180.0:x"), Decoded{T::fire, -90, -180, fire, QStringLiteral("x"), 1}},
        {s(u"S:🔥:1:90.5,14:x"), std::nullopt},
        {s(u"S:🔥:1:46,180.00001:x"), std::nullopt},
        {s(u"S:🔥:1:46,-180.5"), std::nullopt},
        // Number shapes: no "+", no leading ".", a trailing "." is fine.
        {s(u"S:🔥:1:+46.1,14.5:x"), std::nullopt},
        {s(u"S:🔥:1:.5,14.5:x"), std::nullopt},
        {s(u"S:🔥:1:46.1,1e2:x"), Decoded{T::fire, 46.1, 1, fire, QStringLiteral("e2:x"), 1}},
        {s(u"S:🔥:1:46.,14.:x"), Decoded{T::fire, 46, 14, fire, QStringLiteral("x"), 1}},
        {s(u"S:🔥:1:-0.5,-0.25"), Decoded{T::fire, -0.5, -0.25, fire, none, 1}},
        {s(u"S:🔥:1:046.10000000000000000000000001,014.5"), Decoded{T::fire, 46.1, 14.5, fire, none, 1}},
        // Digits too small for a double are zero; too large ones are out of range.
        {s(u"S:🔥:1:0.") + QString(400, u'0') + s(u"1,-0.") + QString(400, u'0') + s(u"1:x"), Decoded{T::fire, 0, 0, fire, QStringLiteral("x"), 1}},
        {s(u"S:🔥:1:1") + QString(400, u'0') + s(u",14.5:x"), std::nullopt},
        // A longitude followed by letters ends before them.
        {s(u"S:🔥:1:46.1,14.5abc"), Decoded{T::fire, 46.1, 14.5, fire, QStringLiteral("abc"), 1}},
        // Emoji as written: blanks, variation selector, ZWJ sequences.
        {s(u"S: 🔥 :1:46.1,14.5:x"), Decoded{T::unknown, 46.1, 14.5, s(u" 🔥 "), QStringLiteral("x"), 1}},
        {QStringLiteral("S:") + camp + QStringLiteral(":4:46.1,14.5:Base"), Decoded{T::stagingArea, 46.1, 14.5, camp, QStringLiteral("Base"), 4}},
        {QStringLiteral("S:\U0001F3D5:4:46.1,14.5:Base"), Decoded{T::unknown, 46.1, 14.5, QStringLiteral("\U0001F3D5"), QStringLiteral("Base"), 4}},
        {s(u"S:⛺:4:46.1,14.5"), Decoded{T::stagingArea, 46.1, 14.5, s(u"⛺"), none, 4}},
        {QStringLiteral("S:") + firefighter + QStringLiteral(":1:46.1,14.5:crew"), Decoded{T::unknown, 46.1, 14.5, firefighter, QStringLiteral("crew"), 1}},
        {QStringLiteral("S:") + family + QStringLiteral(":46.1,14.5:family"), Decoded{T::unknown, 46.1, 14.5, family, QStringLiteral("family"), std::nullopt}},
        {s(u"S:🔥🔥:1:46.1,14.5"), Decoded{T::unknown, 46.1, 14.5, s(u"🔥🔥"), none, 1}},
        // Further lines and line terminators.
        {s(u"S:📦:3:46.1,14.5:Box\nRed lid\nNear tree"), Decoded{T::object, 46.1, 14.5, box, QStringLiteral("Box\nRed lid\nNear tree"), 3}},
        {s(u"S:📦:3:46.1,14.5:\nRed lid\nNear tree"), Decoded{T::object, 46.1, 14.5, box, QStringLiteral("Red lid\nNear tree"), 3}},
        {s(u"S:📦:3:46.1,14.5:Box\r\nRed lid\r\n"), Decoded{T::object, 46.1, 14.5, box, QStringLiteral("Box\nRed lid"), 3}},
        {s(u"S:🔥:1:46.1,14.5:Smoke\u2028hidden"), Decoded{T::fire, 46.1, 14.5, fire, QStringLiteral("Smoke"), 1}},
        {s(u"S:🔥:1:46.1,14.5:Smoke\u2029hidden\nNext"), Decoded{T::fire, 46.1, 14.5, fire, QStringLiteral("Smoke\nNext"), 1}},
        {s(u"S:🔥:1:46.1,14.5:\rhidden"), Decoded{T::fire, 46.1, 14.5, fire, none, 1}},
        {s(u"S:🔥\n:1:46.1,14.5"), std::nullopt},
        // Not a marker at all.
        {s(u"s:🔥:1:46.1,14.5"), std::nullopt},
        {s(u"Hello S:🔥:1:46.1,14.5"), std::nullopt},
        {s(u"S::1:46.1,14.5"), std::nullopt},
        {s(u"S:🔥:1:46.1;14.5"), std::nullopt},
        {s(u"S:🔥:1:46.1,"), std::nullopt},
        {s(u"S:🔥"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto info = SarMessageParser::parse(c.text);
        ASSERT_EQ(info.has_value(), c.expected.has_value());
        if (!info)
            continue;
        EXPECT_EQ(info->type, c.expected->type);
        // Exact, since the digits in the text and the literal in the table must give the same
        // double; 46.1 followed by many zeros and a distant 1 still rounds to 46.1.
        EXPECT_EQ(info->location, (LatLng{c.expected->latitude, c.expected->longitude}));
        EXPECT_EQ(info->emoji, c.expected->emoji);
        EXPECT_EQ(info->notes, c.expected->notes);
        EXPECT_EQ(info->colorIndex, c.expected->colorIndex);
        // What parse accepts must have the marker shape as well; the reverse does not hold,
        // because ranges are not part of the shape.
        EXPECT_TRUE(SarMessageParser::isSarMessage(c.text));
    }
}

// The latitude 90.5 and longitude 999 pass here although they are out of range, so a caller that
// needs usable coordinates has to call parse.
TEST(SarMessageParser, IsSarMessageChecksShapeNotRange)
{
    const std::pair<QString, bool> cases[] = {
        {s(u"S:🔥:1:90.5,14:x"), true},
        {s(u"S:🔥:1:46,999"), true},
        {s(u"  S:🔥:46,14\nmore"), true},
        {s(u"S:🔥:1:+46.1,14.5:x"), false},
        {s(u"S:🧑:12:46.1,14.5:x"), false},
        {s(u"S:🔥:1:46.1"), false},
        {s(u"D:{}"), false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(SarMessageParser::isSarMessage(text), expected) << text.toStdString();
}

TEST(SarMessageParser, TextsLongerThanTheCapAreNoMarker)
{
    // The limit counts UTF-16 units, in which 🔥 takes two, so head is 17 long and the filler makes
    // up the rest. The filler is ordinary note text, so the length alone decides.
    const QString head = s(u"S:🔥:1:46.1,14.5:");
    const QString atCap = head + QString(SarMessageParser::maxTextLength - head.size(), QLatin1Char('a'));
    ASSERT_EQ(atCap.size(), SarMessageParser::maxTextLength);
    EXPECT_TRUE(SarMessageParser::parse(atCap));
    EXPECT_FALSE(SarMessageParser::parse(atCap + QLatin1Char('a')));
    EXPECT_FALSE(SarMessageParser::isSarMessage(atCap + QLatin1Char('a')));
}

// The result is the message of a failed check, or nothing if the checks pass. The part after the
// emoji is taken as the coordinates, so a text in the current layout is judged by its colour
// digit: S:🔥:1:95,14:x complains about the missing comma, not about latitude 95. An exponent is
// also read here, so 1.4e1 passes as 14, while parse ends a longitude before the e.
TEST(SarMessageParser, FormatErrorsOfTheOlderLayout)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {s(u"Hello"), QStringLiteral("SAR message must start with \"S:\"")},
        {s(u"S:🔥"), QStringLiteral("Invalid format. Use: S:<emoji>:<latitude>,<longitude>")},
        {s(u"S::46,14"), s(u"Missing emoji marker (🧑, 🔥, or 🏕️)")},
        {s(u"S:🔥:4614"), QStringLiteral("Coordinates must be separated by comma")},
        {s(u"S:🔥:1:95,14:x"), QStringLiteral("Coordinates must be separated by comma")},
        {s(u"S:🔥:46,14,3"), QStringLiteral("Invalid coordinates format")},
        {s(u"S:🔥:abc,14"), QStringLiteral("Invalid coordinate values")},
        {s(u"S:🔥:46,"), QStringLiteral("Invalid coordinate values")},
        {s(u"S:🔥:95,14"), QStringLiteral("Latitude must be between -90 and 90")},
        {s(u"S:🔥:46,-181"), QStringLiteral("Longitude must be between -180 and 180")},
        {s(u"S:🔥: 46.1 , 1.4e1 "), std::nullopt},
        {s(u"S:🔥:+46.1,14.5:x"), std::nullopt}, // rejected by parse, yet every check passes
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(SarMessageParser::getFormatError(text), expected) << text.toStdString();
}

// Gives only what stands on the second and later lines, trimmed as a whole: the x on the first
// line is not included, and the empty line between a and b is kept.
TEST(SarMessageParser, ExtractNotes)
{
    EXPECT_EQ(SarMessageParser::extractNotes(s(u"S:🔥:1:46,14:x")), std::nullopt);
    EXPECT_EQ(SarMessageParser::extractNotes(s(u"S:🔥:1:46,14:x\n")), std::nullopt); // trimmed first
    EXPECT_EQ(SarMessageParser::extractNotes(s(u"S:🔥:1:46,14:x\n  a\n\nb  \n")), QStringLiteral("a\n\nb"));
}

TEST(SarMessageParser, EnhanceMessageFillsTheSarFields)
{
    const Message enhanced = SarMessageParser::enhanceMessage(receivedMessage(s(u"S:🔥:2:46.05690,14.50580:Smoke seen")));
    EXPECT_TRUE(enhanced.isSarMarker);
    EXPECT_EQ(enhanced.sarGpsCoordinates, (LatLng{46.0569, 14.5058}));
    EXPECT_EQ(enhanced.sarNotes, QStringLiteral("Smoke seen"));
    EXPECT_EQ(enhanced.sarCustomEmoji, fire);
    EXPECT_EQ(enhanced.sarColorIndex, 2);
    EXPECT_EQ(enhanced.sarMarkerType(), SarMarkerType::fire);
    EXPECT_EQ(enhanced.id, QStringLiteral("m1"));
    EXPECT_EQ(enhanced.senderName, QStringLiteral("Alpha"));
}

TEST(SarMessageParser, EnhanceMessageKeepsOldValuesForMissingNotesAndColour)
{
    // The text has neither a colour digit nor notes. A missing part leaves the old value alone, so
    // enhancing a message cannot erase what was set earlier.
    Message message = receivedMessage(s(u"S:📦:46.1,14.5"));
    message.sarNotes = QStringLiteral("earlier");
    message.sarColorIndex = 5;
    const Message enhanced = SarMessageParser::enhanceMessage(message);
    EXPECT_TRUE(enhanced.isSarMarker);
    EXPECT_EQ(enhanced.sarNotes, QStringLiteral("earlier"));
    EXPECT_EQ(enhanced.sarColorIndex, 5);
}

TEST(SarMessageParser, EnhanceMessageLeavesOtherTextsUnchanged)
{
    // The second text has the marker shape but a latitude above 90, so a message becomes a marker
    // only if the ranges hold too.
    for (const QString &text : {s(u"Hello"), s(u"S:🔥:1:90.5,14:x"), s(u"D:{\"t\":0}")}) {
        const Message message = receivedMessage(text);
        EXPECT_EQ(fields(SarMessageParser::enhanceMessage(message)), fields(message)) << text.toStdString();
    }
}

TEST(SarMessageParser, WritesTheCurrentLayout)
{
    struct Case {
        QString emoji;
        int colorIndex;
        LatLng location;
        QString notes;
        QString text;
    };
    // Coordinates get exactly five decimals: -46.123456 is written as -46.12346 and 0 as 0.00000.
    // A colour such as 9 or -1 is written as 0, unlike in parse, where the digits 8 and 9 mean no
    // colour. Empty notes still leave the last colon in place.
    const Case cases[] = {
        {fire, 2, {46.0569, 14.5058}, QStringLiteral("Smoke seen"), s(u"S:🔥:2:46.05690,14.50580:Smoke seen")},
        {person, 0, {-46.123456, -14.5}, QString(), s(u"S:🧑:0:-46.12346,-14.50000:")},
        {camp, 7, {0, 0}, QStringLiteral("Base"), QStringLiteral("S:") + camp + QStringLiteral(":7:0.00000,0.00000:Base")},
        {firefighter, 1, {90, -180}, QStringLiteral("Crew\nTwo"), QStringLiteral("S:") + firefighter + QStringLiteral(":1:90.00000,-180.00000:Crew\nTwo")},
        {box, 9, {46, 14}, QStringLiteral("x"), s(u"S:📦:0:46.00000,14.00000:x")},
        {box, -1, {46, 14}, QStringLiteral("x"), s(u"S:📦:0:46.00000,14.00000:x")},
    };
    for (const Case &c : cases) {
        const QString text = SarMessageParser::createSarMessage(c.emoji, c.colorIndex, c.location, c.notes);
        EXPECT_EQ(text, c.text);
        const auto back = SarMessageParser::parse(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(back->emoji, c.emoji);
        EXPECT_NEAR(back->location.latitude, c.location.latitude, 5e-6);
        EXPECT_NEAR(back->location.longitude, c.location.longitude, 5e-6);
    }
}

TEST(SarMarkerInfo, TextForm)
{
    const auto info = SarMessageParser::parse(s(u"S:🔥:2:46.05690,14.50580:Smoke seen"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->toString(),
              QStringLiteral("SarMarkerInfo(type: Fire, location: LatLng(latitude:46.0569, longitude:14.5058), "
                             "colorIndex: 2, notes: Smoke seen)"));
    const auto older = SarMessageParser::parse(s(u"S:🔥:46,14"));
    ASSERT_TRUE(older);
    // A whole coordinate prints with .0, and absent colour and notes print as null rather than
    // being left out.
    EXPECT_EQ(older->toString(), QStringLiteral("SarMarkerInfo(type: Fire, location: LatLng(latitude:46.0, "
                                                "longitude:14.0), colorIndex: null, notes: null)"));
}

TEST(ParseResult, TextForm)
{
    // The type parameter decides the form of the value: a double prints its decimals, an int has
    // none.
    EXPECT_EQ(ParseResult<double>::success(46.5).toString(), QStringLiteral("Success: 46.5"));
    EXPECT_EQ(ParseResult<int>::success(20).toString(), QStringLiteral("Success: 20"));
    const auto failed = ParseResult<double>::failure(QStringLiteral("Invalid latitude"));
    EXPECT_FALSE(failed.isSuccess());
    EXPECT_EQ(failed.toString(), QStringLiteral("Error: Invalid latitude"));
}
