/*
 * Holds the drawing text format to exact strings in both directions: a MapDrawing is written as
 * "D:" plus a JSON object, and such a text is read back to a drawing or to nothing. In the JSON, t
 * is 0 for a line and 1 for a rectangle, c is the palette index, and the coordinates sit in p as a
 * flat latitude, longitude list or in b as two corners. The reader accepts 46.0 but refuses 46, so
 * the writer must put a decimal point into each coordinate. The encoder tests decode their own
 * output, so both directions must change together.
 */
#include "utils/drawing_message_parser.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The index is not checked here, so callers may pass only positions that exist in the palette; the
// tests use 0 to 7.
QRgb paletteColor(int index) { return DrawingColors::palette[static_cast<std::size_t>(index)].argb; }

// The id and time are fixed fillers. They may differ from those of a decoded copy, because the
// tests compare drawings by type and network JSON or by shape.
MapDrawing lineOf(QList<LatLng> points, QRgb color)
{
    return MapDrawing{.id = QStringLiteral("1"), .color = color, .createdAt = QDateTime::fromMSecsSinceEpoch(0),
                      .shape = LineDrawing{std::move(points)}};
}

MapDrawing rectangleOf(LatLng topLeft, LatLng bottomRight, QRgb color)
{
    return MapDrawing{.id = QStringLiteral("1"), .color = color, .createdAt = QDateTime::fromMSecsSinceEpoch(0),
                      .shape = RectangleDrawing{topLeft, bottomRight}};
}

// A line text of `count` points.
QString lineText(qsizetype count)
{
    // A point takes nine characters and a comma separates it from the next, so n points (n > 0)
    // make a text of 10 * n + 21 characters; two points give 41. A count of 0 gives an empty list.
    QString text = QStringLiteral(R"(D:{"t":0,"c":1,"p":[)");
    for (qsizetype i = 0; i < count; ++i)
        text += (i ? QStringLiteral(",") : QString()) + QStringLiteral("46.1,14.5");
    return text + QStringLiteral("]}");
}

std::optional<MapDrawing> decode(const QString &text)
{
    return DrawingMessageParser::parseDrawingMessage(text, QStringLiteral("msg"), QStringLiteral("Alpha"));
}

} // namespace

TEST(DrawingMessageParser, EncodesGoldenTexts)
{
    // Coordinates are rounded to five decimals and lose trailing zeros down to one digit:
    // 46.056926 becomes 46.05693 and 46 becomes 46.0. Rounding keeps the sign, so -0.000004
    // becomes -0.0. The double nearest to 1e23 lies slightly below it, so 1 followed by 23 zeros
    // appears only if the shortest digits are written and not the exact value.
    const std::pair<MapDrawing, QString> cases[] = {
        {lineOf({{46.056926, 14.505812}, {46.06, 14.51}}, paletteColor(1)), R"(D:{"t":0,"c":1,"p":[46.05693,14.50581,46.06,14.51]})"},
        {rectangleOf({46.1, 14.4}, {46.0, 14.6}, paletteColor(2)), R"(D:{"t":1,"c":2,"b":[46.1,14.4,46.0,14.6]})"},
        {lineOf({}, paletteColor(0)), R"(D:{"t":0,"c":0,"p":[]})"},
        {lineOf({{46, 14}}, paletteColor(7)), R"(D:{"t":0,"c":7,"p":[46.0,14.0]})"},
        // Colours outside the palette travel as red.
        {lineOf({{46, 14}}, 0xFF123456), R"(D:{"t":0,"c":0,"p":[46.0,14.0]})"},
        // Small, negative and huge coordinates: a decimal point and never an exponent.
        {lineOf({{0.00001, -0.000004}, {-0.000006, 0.0001}}, paletteColor(3)), R"(D:{"t":0,"c":3,"p":[0.00001,-0.0,-0.00001,0.0001]})"},
        {lineOf({{1e21, -123456789.123456}}, paletteColor(4)), R"(D:{"t":0,"c":4,"p":[1000000000000000000000.0,-123456789.12346]})"},
        {lineOf({{1e23, 0}}, paletteColor(4)), R"(D:{"t":0,"c":4,"p":[100000000000000000000000.0,0.0]})"},
    };
    for (const auto &[drawing, text] : cases) {
        const QString written = DrawingMessageParser::createDrawingMessage(drawing);
        EXPECT_EQ(written, text) << written.toStdString();
        // Every text we write decodes to the same shape, rounded.
        const auto back = decode(written);
        ASSERT_TRUE(back) << written.toStdString();
        EXPECT_EQ(back->type(), drawing.type());
        // The decoded copy has its own id and time and rounded coordinates, so the two sides agree
        // only because the network JSON leaves out the first two and rounds as the text does.
        EXPECT_EQ(back->toNetworkJson(), drawing.toNetworkJson()) << written.toStdString();
    }
}

TEST(DrawingMessageParser, LargestCoordinatesAreWrittenWithoutExponent)
{
    // Multiplying this value by 100000 to round it would overflow to infinity, so huge values
    // cannot be rounded that way. Its 17 significant digits and 292 zeros make the 309 digits
    // before the point.
    const double big = std::numeric_limits<double>::max();
    const QString written = DrawingMessageParser::createDrawingMessage(rectangleOf({big, 0}, {-big, 180}, paletteColor(5)));
    EXPECT_FALSE(written.contains(QLatin1Char('e'))) << written.toStdString();
    // The shortest digits, not the exact expansion of the double.
    EXPECT_TRUE(written.startsWith(QStringLiteral(R"(D:{"t":1,"c":5,"b":[17976931348623157)") + QString(292, u'0')
                                   + QStringLiteral(".0,0.0,-17976931348623157")))
        << written.toStdString();
    const auto back = decode(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rectangle()->topLeft, (LatLng{big, 0}));
    EXPECT_EQ(back->rectangle()->bottomRight, (LatLng{-big, 180}));
}

TEST(DrawingMessageParser, DecodesGoldenTexts)
{
    struct Expected {
        DrawingShapeType type;
        QRgb color;
        QList<LatLng> points; // a rectangle: its two corners
    };
    const double big = std::numeric_limits<double>::max();
    // An integer too large for 64 bits is still a legal colour, only out of range, and so gives
    // red. That is why 1 followed by 400 zeros is fine for c, while 1e400 in p does not fit a
    // double and refuses the text. Keys may come in any order, unknown keys such as note are
    // skipped, and entries of b after the fourth are ignored, even a string.
    const std::pair<QString, std::optional<Expected>> cases[] = {
        {R"(D:{"t":0,"c":1,"p":[46.05693,14.50581,46.06,14.51]})", Expected{DrawingShapeType::line, paletteColor(1), {{46.05693, 14.50581}, {46.06, 14.51}}}},
        {R"(D:{"t":1,"c":2,"b":[46.1,14.4,46.0,14.6]})", Expected{DrawingShapeType::rectangle, paletteColor(2), {{46.1, 14.4}, {46.0, 14.6}}}},
        {R"(D:{"t":1,"c":2,"b":[46.1,14.4,46.0,14.6,"x",5]})", Expected{DrawingShapeType::rectangle, paletteColor(2), {{46.1, 14.4}, {46.0, 14.6}}}},
        {R"(D:{"t":0,"c":1,"p":[]})", Expected{DrawingShapeType::line, paletteColor(1), {}}},
        {R"(D: {"p":[4.6e1,1.45E1],"c":6,"t":0, "note":"🏕️"} )", Expected{DrawingShapeType::line, paletteColor(6), {{46, 14.5}}}},
        {R"(D:{"t":0,"c":1,"p":[1.7976931348623157e308,-1.7976931348623157e308]})", Expected{DrawingShapeType::line, paletteColor(1), {{big, -big}}}},
        // Colour indices out of range give red.
        {R"(D:{"t":0,"c":9,"p":[46.0,14.0]})", Expected{DrawingShapeType::line, DrawingColors::red, {{46, 14}}}},
        {R"(D:{"t":0,"c":-1,"p":[46.0,14.0]})", Expected{DrawingShapeType::line, DrawingColors::red, {{46, 14}}}},
        {R"(D:{"t":0,"c":18446744073709551615,"p":[]})", Expected{DrawingShapeType::line, DrawingColors::red, {}}},
        // Integers past 64 bits, even past a double, are still integers.
        {R"(D:{"t":0,"c":18446744073709551616,"p":[]})", Expected{DrawingShapeType::line, DrawingColors::red, {}}},
        {R"(D:{"t":0,"c":-9223372036854775809,"p":[]})", Expected{DrawingShapeType::line, DrawingColors::red, {}}},
        {QStringLiteral(R"(D:{"t":0,"c":1)") + QString(400, u'0') + QStringLiteral(R"(,"p":[46.0,14.0]})"), Expected{DrawingShapeType::line, DrawingColors::red, {{46, 14}}}},
        {R"(D:{"t":18446744073709551616,"c":1,"p":[]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[46.0,18446744073709551616]})", std::nullopt},
        {R"(D:{"t":0,"c":01,"p":[]})", std::nullopt},
        {R"(D:{"t":0,"c":0100000000000000000000,"p":[]})", std::nullopt},
        // Coordinates written as JSON integers, odd counts, short boxes, non-numbers.
        {R"(D:{"t":0,"c":1,"p":[46,14]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[46.0,14]})", std::nullopt},
        {R"(D:{"t":1,"c":1,"b":[46.1,14,46.0,14.6]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[46.0,14.0,46.1]})", std::nullopt},
        {R"(D:{"t":1,"c":2,"b":[46.1,14.4,46.0]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[null,1.0]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":["46.0","14.0"]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[1e400,0.0]})", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":{}})", std::nullopt},
        {R"(D:{"t":0,"c":1,"b":[46.1,14.4,46.0,14.6]})", std::nullopt},
        // Type and colour must be JSON integers; the type 0 or 1.
        {R"(D:{"t":2,"c":1,"p":[]})", std::nullopt},
        {R"(D:{"t":-1,"c":1,"p":[]})", std::nullopt},
        {R"(D:{"t":0.0,"c":1,"p":[]})", std::nullopt},
        {R"(D:{"t":"0","c":1,"p":[]})", std::nullopt},
        {R"(D:{"t":0,"c":1.0,"p":[]})", std::nullopt},
        {R"(D:{"t":0,"c":null,"p":[]})", std::nullopt},
        {R"(D:{"c":1,"p":[]})", std::nullopt},
        {R"(D:{"t":0,"p":[]})", std::nullopt},
        // Not JSON, not an object, trailing text, not a drawing text.
        {R"(D:[1,2])", std::nullopt},
        {R"(D:not json)", std::nullopt},
        {R"(D:)", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[]}x)", std::nullopt},
        {R"(D:{"t":0,"c":1,"p":[)", std::nullopt},
        {R"( D:{"t":0,"c":1,"p":[]})", std::nullopt},
        {R"(d:{"t":0,"c":1,"p":[]})", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        const auto drawing = decode(text);
        // ASSERT ends the whole test at the first text that is wrongly accepted or refused, so
        // later rows do not run. After it both sides are present or both absent, and one check of
        // drawing covers the two.
        ASSERT_EQ(drawing.has_value(), expected.has_value());
        if (!drawing)
            continue;
        EXPECT_EQ(drawing->type(), expected->type);
        EXPECT_EQ(drawing->color, expected->color);
        if (drawing->line())
            EXPECT_EQ(drawing->line()->points, expected->points);
        else
            EXPECT_EQ((QList<LatLng>{drawing->rectangle()->topLeft, drawing->rectangle()->bottomRight}), expected->points);
    }
}

TEST(DrawingMessageParser, DecodedDrawingIsReceivedWithAFreshIdAndTime)
{
    // The clock stands at 5,000,000,000,000 ms, in the year 2128, so the expected time and ids
    // cannot come from the system clock.
    bw::ManualClock clock(5'000'000'000'000);
    bw::ScopedClock scoped(clock);
    const auto first = decode(R"(D:{"t":1,"c":2,"b":[46.1,14.4,46.0,14.6]})");
    const auto second = DrawingMessageParser::parseDrawingMessage(R"(D:{"t":0,"c":2,"p":[]})", std::nullopt, std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isReceived);
    EXPECT_FALSE(first->isShared);
    EXPECT_EQ(first->messageId, QStringLiteral("msg"));
    EXPECT_EQ(first->senderName, QStringLiteral("Alpha"));
    EXPECT_EQ(first->createdAt, clock.now());
    EXPECT_EQ(first->id, QStringLiteral("5000000000000"));
    // The clock has not moved between the two calls, so an id made from the time alone would
    // appear twice; the second one must step on by one.
    EXPECT_EQ(second->id, QStringLiteral("5000000000001"));
    EXPECT_TRUE(second->isReceived);
    EXPECT_EQ(second->senderName, std::nullopt);
}

// A true result does not promise a drawing: "D:not json" passes here, yet parseDrawingMessage
// gives nothing for it.
TEST(DrawingMessageParser, IsDrawingMessageLooksAtThePrefixOnly)
{
    EXPECT_TRUE(DrawingMessageParser::isDrawingMessage(QStringLiteral("D:[1,2]")));
    EXPECT_TRUE(DrawingMessageParser::isDrawingMessage(QStringLiteral("D:not json")));
    EXPECT_FALSE(DrawingMessageParser::isDrawingMessage(QStringLiteral(" D:{}")));
    EXPECT_FALSE(DrawingMessageParser::isDrawingMessage(QStringLiteral("d:{}")));
    EXPECT_FALSE(DrawingMessageParser::isDrawingMessage(QStringLiteral("D")));
}

TEST(DrawingMessageParser, CapsPointsAndTextLength)
{
    // This text has 10 * maxNetworkPoints + 21 characters and must also fit into maxTextLength, so
    // the two limits are tied: raising the point limit may call for a higher text limit.
    const auto atCap = decode(lineText(MapDrawing::maxNetworkPoints));
    ASSERT_TRUE(atCap);
    EXPECT_EQ(atCap->line()->points.size(), MapDrawing::maxNetworkPoints);
    EXPECT_FALSE(decode(lineText(MapDrawing::maxNetworkPoints + 1)));

    const QString small = QStringLiteral(R"(D:{"t":0,"c":1,"p":[46.0,14.0]})");
    // Blanks after the JSON are allowed, so padding changes the length and nothing else, and the
    // one extra blank alone causes the refusal.
    const QString padded = small + QString(DrawingMessageParser::maxTextLength - small.size(), QLatin1Char(' '));
    EXPECT_TRUE(decode(padded));
    EXPECT_FALSE(decode(padded + QLatin1Char(' ')));
}
