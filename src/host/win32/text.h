#pragma once

#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace bw::win32 {

// UTF-8 of UTF-16 text; the empty text when it holds an unpaired surrogate.
std::string Utf16ToUtf8(std::u16string_view text);

// The arguments after the first (the program name) of a split command line, each converted by
// `convert`; one that does not convert is an empty text and keeps its place.
template <class Char, class Convert>
std::vector<std::string> ArgumentsAfterProgramName(int count, const Char *const *arguments, Convert convert)
{
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(convert(arguments[i]));
    return result;
}

#if defined(_WIN32)
// UTF-8 of a terminated UTF-16 text through the system's converter; the empty text for none or
// for text that does not convert.
std::string ToUtf8(const wchar_t *text);
// The arguments of `commandLine` after the program name, as UTF-8; empty when it cannot be split.
std::vector<std::string> SplitCommandLineUtf8(const wchar_t *commandLine);
// The same for this process's command line.
std::vector<std::string> CommandLineArgumentsUtf8();
#endif

} // namespace bw::win32
