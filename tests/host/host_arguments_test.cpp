/*
 * Checks that the host drops the program name and turns each ill-formed argument into an empty
 * string, so that the arguments after it keep their positions.
 */
#include "host/host_arguments.h"

#include <gtest/gtest.h>

TEST(HostArguments, PassesTheArgumentsAfterTheProgramNameAndEmptiesInvalidUtf8)
{
    char program[] = "brimwave_sar_app";
    char a[] = "a";
    char umlaut[] = "\xc5\xbd \xc3\xbc";
    // A lead byte with its continuation byte cut off.
    char cut[] = "x\xc3";
    // A two-byte spelling of "/", longer than UTF-8 allows.
    char overlong[] = "\xc0\xaf";
    // Encodes U+D800, a surrogate.
    char surrogate[] = "\xed\xa0\x80";
    char b[] = "b";
    char *argv[] = {program, a, umlaut, cut, overlong, surrogate, b, nullptr};
    EXPECT_EQ(bw::host::argumentsUtf8(7, argv), (std::vector<std::string>{"a", "\xc5\xbd \xc3\xbc", "", "", "", "b"}));
    EXPECT_TRUE(bw::host::argumentsUtf8(1, argv).empty());
    EXPECT_TRUE(bw::host::isValidUtf8("\xf0\x9f\x93\x8d"));
    EXPECT_FALSE(bw::host::isValidUtf8("\xf4\x90\x80\x80")); // past U+10FFFF
}
