/*
 * Checks that the SAR and drawing text codecs write and read numbers with a decimal point whatever
 * the C locale says. The test switches to a comma locale first and then encodes and decodes known
 * values. A locale-dependent conversion would produce "46,05690", and the comma already separates
 * latitude from longitude.
 */
#include "utils/drawing_message_parser.h"
#include "utils/sar_message_parser.h"

#include "support/comma_decimal_locale.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using bw::test::CommaDecimalLocale;

TEST(CodecLocale, WritersUseADecimalPointUnderACommaLocale)
{
    CommaDecimalLocale locale;
    ASSERT_TRUE(locale.active()) << "no German or French locale installed";
    // Confirms that the C library really uses a comma now; otherwise the checks below would pass
    // without testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_EQ(SarMessageParser::createSarMessage(QStringLiteral("🔥"), 2, {46.0569, -14.5058}, QStringLiteral("Smoke")),
              QStringLiteral("S:🔥:2:46.05690,-14.50580:Smoke"));
    const auto back = SarMessageParser::parse(QStringLiteral("S:🔥:2:46.05690,-14.50580:Smoke"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->location, (LatLng{46.0569, -14.5058}));

    // The value -46.000004 also covers rounding: at five decimals it becomes -46.0, and the JSON
    // keeps the ".0".
    const MapDrawing line{.id = QStringLiteral("1"), .createdAt = QDateTime::fromMSecsSinceEpoch(0),
                          .shape = LineDrawing{{{46.05, 14.5}, {-46.000004, 0.5}}}};
    EXPECT_EQ(DrawingMessageParser::createDrawingMessage(line), QStringLiteral(R"(D:{"t":0,"c":0,"p":[46.05,14.5,-46.0,0.5]})"));
    const MapDrawing rectangle{.id = QStringLiteral("2"), .createdAt = QDateTime::fromMSecsSinceEpoch(0),
                               .shape = RectangleDrawing{{46.1, 14.4}, {46.0, 14.6}}};
    EXPECT_EQ(DrawingMessageParser::createDrawingMessage(rectangle), QStringLiteral(R"(D:{"t":1,"c":0,"b":[46.1,14.4,46.0,14.6]})"));
    EXPECT_NE(rectangle.toJson().dump().find(R"("topLeft":{"lat":46.1,"lon":14.4})"), std::string::npos);
    const auto decoded = DrawingMessageParser::parseDrawingMessage(QStringLiteral(R"(D:{"t":0,"c":0,"p":[46.05,14.5]})"),
                                                                   std::nullopt, std::nullopt);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->line()->points, (QList<LatLng>{{46.05, 14.5}}));
}
