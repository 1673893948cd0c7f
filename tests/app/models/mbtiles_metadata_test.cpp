/*
 * Checks how a file size is turned into text and which tile formats count as vector.
 */
#include "models/mbtiles_metadata.h"

#include <gtest/gtest.h>

TEST(MbtilesMetadata, FormatsFileSizesWithTiesRoundedUp)
{
    // The unit is picked from the byte count before rounding, so 1048575 is still KB and shows as
    // 1024.0. GB has two decimals: 0.005 GB is 5368709.12 bytes, so 5368710 extra bytes round up
    // to 1.01.
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1280, "1.3 KB"}, // 1.25: a tie, upward
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {1073741824LL + 5368710, "1.01 GB"}, // just above 1.005
        {5LL * 1073741824 * 1024, "5120.00 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MbtilesMetadata{.fileSize = c.bytes}.fileSizeFormatted(), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(MbtilesMetadata, IsVectorOnlyForPbfAndMvtExactly)
{
    EXPECT_TRUE(MbtilesMetadata{.format = "pbf"}.isVector());
    EXPECT_TRUE(MbtilesMetadata{.format = "mvt"}.isVector());
    EXPECT_FALSE(MbtilesMetadata{.format = "PBF"}.isVector());
    EXPECT_FALSE(MbtilesMetadata{.format = "png"}.isVector());
}
