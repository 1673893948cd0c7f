/*
 * Turns UTF-16 text into UTF-8, once by hand for any platform and once through the Windows
 * converter. The Windows part also splits a command line and converts its arguments. Both
 * converters answer unpaired surrogates with an empty text instead of a replacement character.
 */
#include "text.h"

#if defined(_WIN32)
#include <shellapi.h>
#endif

namespace bw::win32 {

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // A lower bound: a single unit can become three bytes, and the string then grows.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return {};
            // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is used up; otherwise the next round would reject it as unpaired.
            ++i;
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return {};
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // Two bytes hold 5 + 6 bits: 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // Four bytes hold 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

#if defined(_WIN32)

std::string ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // The size counts the terminator; 0 means the text does not convert (an unpaired surrogate).
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    // A size of 1 is the terminator alone, an empty text.
    if (size <= 1)
        return {};
    std::string utf8(static_cast<std::size_t>(size - 1), '\0');
    // With an explicit length the converter writes no terminator, so the output fills exactly size
    // - 1 bytes.
    const int length = static_cast<int>(::wcslen(text));
    const int written =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size - 1, nullptr, nullptr);
    if (written == 0)
        return {};
    return utf8;
}

std::vector<std::string> SplitCommandLineUtf8(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return {};
    // The conversion copies the texts, so the array can be freed right after it.
    auto result = ArgumentsAfterProgramName(count, arguments, [](const wchar_t *argument) { return ToUtf8(argument); });
    ::LocalFree(arguments);
    return result;
}

std::vector<std::string> CommandLineArgumentsUtf8() { return SplitCommandLineUtf8(::GetCommandLineW()); }

#endif

} // namespace bw::win32
