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
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_EQ(SarMessageParser::createSarMessage(QStringLiteral("🔥"), 2, {46.0569, -14.5058}, QStringLiteral("Smoke")),
              QStringLiteral("S:🔥:2:46.05690,-14.50580:Smoke"));
    const auto back = SarMessageParser::parse(QStringLiteral("S:🔥:2:46.05690,-14.50580:Smoke"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->location, (LatLng{46.0569, -14.5058}));
}
