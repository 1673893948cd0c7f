/*
 * Compares two converters from UTF-16 to UTF-8 with each other, then checks how a command line is
 * split into UTF-8 arguments, with unpaired surrogates among the inputs of both tests.
 */
#include "host/win32/text.h"

#include <gtest/gtest.h>

TEST(Win32TextOnWindows, TheSystemsConverterAgreesWithOurs)
{
    const std::u16string texts[] = {u"", u"abc", u"\u017d\u00fc \u20ac", u"\U0001F4CD",
                                    std::u16string(u"a\xD800" u"b"), std::u16string(u"\xDC00")};
    for (const auto &text : texts) {
        SCOPED_TRACE(bw::win32::Utf16ToUtf8(text));
        // The cast works because wchar_t is 16 bits wide on Windows, so both converters read the
        // same code units.
        EXPECT_EQ(bw::win32::ToUtf8(reinterpret_cast<const wchar_t *>(text.c_str())), bw::win32::Utf16ToUtf8(text));
    }
    EXPECT_EQ(bw::win32::ToUtf8(nullptr), "");
}

TEST(Win32TextOnWindows, TheCommandLineIsSplitAfterTheProgramName)
{
    struct Case {
        std::wstring commandLine;
        std::vector<std::string> arguments;
    };
    // In the last case the lone surrogate gives an empty argument that keeps its place, so "b"
    // stays third.
    const Case cases[] = {
        {L"brimwave_sar_app.exe", {}},
        {L"brimwave_sar_app.exe a b", {"a", "b"}},
        {L"\"C:\\Program Files\\Brimwave\\brimwave_sar_app.exe\" \"two words\" \u017d", {"two words", "\xc5\xbd"}},
        {std::wstring(L"app.exe a ") + wchar_t(0xD800) + L" b", {"a", "", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(bw::win32::ToUtf8(c.commandLine.c_str()));
        EXPECT_EQ(bw::win32::SplitCommandLineUtf8(c.commandLine.c_str()), c.arguments);
    }
}
