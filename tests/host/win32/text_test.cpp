/*
 * Checks the conversion from UTF-16 to UTF-8 and the building of the argument list that uses it.
 * Both tests rest on one rule: text with an unpaired surrogate becomes empty as a whole, with no
 * partial result.
 */
#include "host/win32/text.h"

#include <gtest/gtest.h>

TEST(Win32Text, Utf16BecomesUtf8AndAnUnpairedSurrogateBecomesEmpty)
{
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u017d\u00fc", "\xc5\xbd\xc3\xbc"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\U0001F4CD", "\xf0\x9f\x93\x8d"}, // a surrogate pair
        {std::u16string(u"a\xD800" u"b"), ""}, // a lone high surrogate
        {std::u16string(u"\xDC00"), ""},      // a lone low surrogate
        {std::u16string(u"x\xD83D"), ""},      // a high surrogate at the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(bw::win32::Utf16ToUtf8(c.utf16), c.utf8);
    }
}

TEST(Win32Text, OnlyTheArgumentsAfterTheProgramNamePassAndABadOneKeepsItsPlace)
{
    // The third entry cannot be converted. It must leave an empty string, since dropping it would
    // move b to another position.
    const char16_t *argv[] = {u"brimwave_sar_app.exe", u"a", u"\xD800", u"b"};
    auto convert = [](const char16_t *text) { return bw::win32::Utf16ToUtf8(text); };
    EXPECT_EQ(bw::win32::ArgumentsAfterProgramName(4, argv, convert), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(bw::win32::ArgumentsAfterProgramName(1, argv, convert).empty());
}
