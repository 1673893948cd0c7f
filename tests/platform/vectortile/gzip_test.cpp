/*
 * Checks how compressed tile data is unpacked, both when it is sound and when it is broken. A
 * small tile is built in memory and compressed, then either unpacked and compared byte for byte or
 * damaged first, in which case a refusal with an error text is expected. Compressed fixture tiles
 * from disk go one step further and are decoded after unpacking.
 */
#include "vectortile/gzip.h"
#include "vectortile/mvt.h"
#include "vectortile_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace bw::vt;
using namespace bw::vt::test;

namespace {

QByteArray sampleTile()
{
    std::string tile;
    writeLayer(tile, "water", {{.type = 3, .geometry = path({{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}, true),
                                .properties = {{"class", "lake"}}}});
    return QByteArray::fromStdString(tile);
}

} // namespace

TEST(Gzip, InflatesGzipAndZlibAndPassesPlainTilesThrough)
{
    const QByteArray tile = sampleTile();
    // In zlib's numbering 15 asks for a zlib wrapper and 31, which is 15 + 16, for a gzip wrapper,
    // so the loop covers both headers.
    for (int windowBits : {15, 31}) {
        const QByteArray packed = deflated(tile, windowBits);
        EXPECT_TRUE(looksCompressed(packed)) << windowBits;
        QString error;
        const auto unpacked = tileBytes(packed, &error);
        ASSERT_TRUE(unpacked) << error.toStdString();
        EXPECT_EQ(*unpacked, tile);
    }
    EXPECT_FALSE(looksCompressed(tile));
    EXPECT_EQ(tileBytes(tile), tile);
}

TEST(Gzip, RealCompressedFixtureTilesInflateToTiles)
{
    ASSERT_TRUE(peersInstalled());
    const QStringList files = realWorldTiles().filter(QStringLiteral(".gz"));
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        QString error;
        const auto bytes = inflate(readFile(file), &error);
        ASSERT_TRUE(bytes) << file.toStdString() << ": " << error.toStdString();
        const DecodeResult decoded = decodeTile({bytes->constData(), std::size_t(bytes->size())}, DecodeMode::strict);
        EXPECT_TRUE(decoded.tile) << decoded.error.toStdString();
    }
}

TEST(Gzip, RefusesBrokenStreamsAndBombs)
{
    const QByteArray good = deflated(sampleTile(), 31);
    QByteArray corrupt = good;
    // A gzip header without optional fields is 10 bytes long, so offsets 12 and 13 fall in the
    // deflate data behind it.
    corrupt[12] = char(corrupt[12] ^ 0x55);
    corrupt[13] = char(corrupt[13] ^ 0x55);
    QByteArray badCrc = good;
    // The gzip trailer is 8 bytes: the CRC-32, then the length, 4 bytes each. The byte at size - 6
    // is the third of the CRC, so the data still inflates and just the checksum disagrees.
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 1);
    struct Case {
        const char *name;
        QByteArray data;
        qsizetype cap;
        const char *error;
    };
    // Cutting 5 bytes leaves 3 of the 8 trailer bytes, so the "truncated" stream has all its data
    // but no complete trailer.
    const Case cases[] = {
        {"truncated", good.left(good.size() - 5), kMaxTileBytes, "truncated"},
        {"corrupt", corrupt, kMaxTileBytes, ""},
        {"checksum", badCrc, kMaxTileBytes, "corrupt"},
        {"trailing bytes", good + QByteArray("xyz"), kMaxTileBytes, "trailing"},
        {"bomb", deflated(QByteArray(kMaxTileBytes + 1, '\0'), 31), kMaxTileBytes, "exceeds"},
        {"over a small cap", good, 10, "exceeds"},
        {"empty", QByteArray(), kMaxTileBytes, ""},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(inflate(c.data, &error, c.cap)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
    }
}

TEST(Gzip, FuzzRandomMutationsOfCompressedTilesNeverCrash)
{
    const QByteArray seed = deflated(sampleTile(), 31);
    std::mt19937 random(7);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    while (runs < 20000 && std::chrono::steady_clock::now() < deadline) {
        QByteArray bytes = seed;
        // The size is tested before each edit because a truncation to 0 leaves nothing to take the
        // remainder by.
        for (int e = 1 + int(random() % 4); e > 0 && !bytes.isEmpty(); --e) {
            const qsizetype at = qsizetype(random() % std::uint32_t(bytes.size()));
            if (random() % 3 == 0)
                bytes.truncate(at);
            else
                bytes[at] = char(random());
        }
        QString error;
        const auto out = inflate(bytes, &error, 64 * 1024);
        if (out) {
            ASSERT_LE(out->size(), 64 * 1024);
        } else {
            ASSERT_FALSE(error.isEmpty());
        }
        ++runs;
    }
    EXPECT_GT(runs, 100);
}
