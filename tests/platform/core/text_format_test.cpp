/*
 * Fixes the text forms of numbers, bytes and user-perceived characters. Formatting must not depend
 * on the C locale and must keep a sign and a fraction; parsing takes the whole input or gives
 * nullopt, with no trimming and no partial result. Hex and Base64 are checked in both directions,
 * and the grapheme functions on emoji made of several code points. The cases are mostly tables, so
 * a new rule can usually be added as a row.
 */
#include "core/text_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace bw;

TEST(TextFormat, FormatFixedUsesDecimalPointInEveryLocale)
{
    // The result of setlocale points to storage that a later call may overwrite, so the name is
    // copied before the loop changes the locale.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    for (const char *name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name << " (scripts/install-deps generates it)";
        EXPECT_EQ(formatFixed(46.0514, 5), QStringLiteral("46.05140"));
        // The value rounds to zero at five decimals, but its minus sign stays.
        EXPECT_EQ(formatFixed(-0.000001, 5), QStringLiteral("-0.00000"));
        EXPECT_EQ(formatDouble(14.5058), QStringLiteral("14.5058"));
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(TextFormat, FormatDoubleKeepsFractionOfIntegralValues)
{
    struct Case {
        double value;
        const char *text;
    };
    // Exponents begin at 1e21: 1.5e21 is written with one, while -9.999999999999999e20 is still
    // spelled out. 1e20 + 16384 is the double next to 1e20; its exact value ends in 16384, but
    // 20000 is already enough to identify it.
    for (const Case &c : {Case{46.0, "46.0"}, Case{-3.0, "-3.0"}, Case{0.1, "0.1"}, Case{1e-7, "1e-7"},
                          Case{1.5e21, "1.5e+21"}, Case{123.456, "123.456"},
                          // Whole numbers past 2^53: the shortest digits, not the exact expansion.
                          Case{1e20 + 16384, "100000000000000020000.0"}, Case{-9.999999999999999e20, "-999999999999999900000.0"}}) {
        EXPECT_EQ(formatDouble(c.value), QString::fromLatin1(c.text)) << c.text;
    }
    EXPECT_EQ(formatDouble(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
    EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 2), QStringLiteral("-Infinity"));
}

TEST(TextFormat, FormatDoublePlainSpellsOutTheShortestDigits)
{
    const double max = std::numeric_limits<double>::max();
    const double least = std::numeric_limits<double>::denorm_min();
    // The largest double has 309 digits before the point, 17 significant ones and 292 zeros. The
    // smallest has 323 zeros after the point and then a single 5, its shortest digit.
    const std::pair<double, QString> cases[] = {
        {0.0, QStringLiteral("0.0")},
        {-0.0, QStringLiteral("-0.0")},
        {1e-7, QStringLiteral("0.0000001")},
        {-0.00001, QStringLiteral("-0.00001")},
        {46.05693, QStringLiteral("46.05693")},
        {1e23, QStringLiteral("100000000000000000000000.0")},
        {max, QStringLiteral("17976931348623157") + QString(292, u'0') + QStringLiteral(".0")},
        {least, QStringLiteral("0.") + QString(323, u'0') + QStringLiteral("5")},
    };
    for (const auto &[value, text] : cases) {
        EXPECT_EQ(formatDoublePlain(value), text) << text.toStdString();
        // Reading the text back must give the same double, so shortening has lost nothing. Since
        // -0.0 equals 0.0, the sign of zero is covered only by the text comparison above.
        EXPECT_EQ(std::strtod(text.toLatin1().constData(), nullptr), value) << text.toStdString();
    }
}

TEST(TextFormat, ParseDoubleIsStrict)
{
    struct Case {
        const char16_t *text;
        std::optional<double> value;
    };
    // A missing digit is allowed on one side of the point but not on both, so ".5" and "5." pass
    // and "." fails. Names such as nan and inf, hex floats, overflow (1e999), surrounding spaces,
    // a decimal comma and non-ASCII digits are all refused.
    const Case cases[] = {
        {u"46.0514", 46.0514}, {u"-14.5", -14.5}, {u"+2", 2.0}, {u".5", 0.5}, {u"5.", 5.0}, {u"1e3", 1000.0},
        {u"2.5E-2", 0.025},    {u"", {}},         {u"nan", {}}, {u"NaN", {}}, {u"inf", {}}, {u"-Infinity", {}},
        {u"0x1p3", {}},        {u"1e999", {}},    {u" 1", {}},  {u"1 ", {}},  {u"1,5", {}}, {u"1.5abc", {}},
        {u"-", {}},            {u".", {}},        {u"1e", {}},  {u"١٢", {}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(parseDouble(text), c.value) << text.toStdString();
    }
}

TEST(TextFormat, ParseIntIsStrict)
{
    EXPECT_EQ(parseInt(u"868000"), 868000);
    EXPECT_EQ(parseInt(u"-5"), -5);
    EXPECT_EQ(parseInt(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    // The sixth entry is one more than the largest qint64: overflow gives nullopt, not a wrapped
    // or clamped number.
    for (const char16_t *bad : {u"", u"+", u"1.0", u"12a", u" 3", u"9223372036854775808", u"0x10"})
        EXPECT_EQ(parseInt(QString::fromUtf16(bad)), std::nullopt) << QString::fromUtf16(bad).toStdString();
}

TEST(TextFormat, HexRoundTripAndSeparators)
{
    const QByteArray bytes = QByteArray::fromHex("0a1b2c3d4e5f");
    EXPECT_EQ(toHex(bytes), QStringLiteral("0a1b2c3d4e5f"));
    EXPECT_EQ(toHex(bytes, u":"), QStringLiteral("0a:1b:2c:3d:4e:5f"));
    EXPECT_EQ(fromHex(u"0A1b2C3d4E5f"), bytes);
    // An odd number of digits is refused and not padded.
    EXPECT_EQ(fromHex(u"abc"), std::nullopt);
    EXPECT_EQ(fromHex(u"zz"), std::nullopt);
    EXPECT_EQ(toHex(QByteArray()), QString());
}

TEST(TextFormat, Base64IsStrict)
{
    EXPECT_EQ(toBase64(QByteArray("\x01\x02\x03\x04", 4)), QStringLiteral("AQIDBA=="));
    EXPECT_EQ(fromBase64(u"AQIDBA=="), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(fromBase64(u"AQ*DBA=="), std::nullopt);
    // The last character lies outside ASCII; it must be refused like the asterisk above, not
    // dropped or converted.
    EXPECT_EQ(fromBase64(u"AQIDBA=é"), std::nullopt);
}

TEST(TextFormat, GraphemesKeepEmojiSequencesWhole)
{
    // Three emoji held together by joiners: many UTF-16 units, but one grapheme. Cutting by units
    // would split it.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString camping = QStringLiteral("🏕️");
    const QString text = family + QStringLiteral("a") + camping + QStringLiteral("é");
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(firstGrapheme(text), family);
    EXPECT_EQ(graphemes(text).at(2), camping);
    EXPECT_EQ(leftGraphemes(text, 2), family + QStringLiteral("a"));
    // Asking for more graphemes than there are returns the whole text.
    EXPECT_EQ(leftGraphemes(text, 10), text);
    EXPECT_EQ(graphemeCount(QString()), 0);
    EXPECT_EQ(firstGrapheme(QString()), QString());
}
