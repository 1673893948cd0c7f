/*
 * Writes small MBTiles files and reads them back through MbtilesReader, which lists the metadata
 * rows, and MbtilesTileSource, which looks up one tile and can unpack it. The gzip helper is
 * tested first because unpacking depends on its size cap. The two classes report trouble
 * differently: the reader throws SqliteError, while the source returns an empty optional and, for
 * a bomb or an endless query, counts a failure. The last test reads a map made by an external tool
 * and is skipped when the fixture gives a reason.
 */
#include "tilestore/mbtiles_reader.h"

#include "tilestore/gzip.h"
#include "support/mbtiles_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::tiles::MbtilesReader;
using bw::tiles::MbtilesTileSource;

TEST(Gzip, InflatesWithinTheCapAndRefusesBrokenOrOversizedStreams)
{
    // 11 bytes repeated 1000 times give 11000, so the cap is tested at 11000, which passes, and at
    // 10999, which does not.
    const QByteArray data = QByteArray("layer data ").repeated(1000);
    const QByteArray packed = bw::test::gzipped(data);
    EXPECT_TRUE(bw::tiles::looksCompressed(packed));
    // An uncompressed vector tile starts with a protobuf field tag, here 0x1a with length 5, and
    // must not be taken for gzip.
    EXPECT_FALSE(bw::tiles::looksCompressed(QByteArray("\x1a\x05layer", 7)));
    EXPECT_EQ(bw::tiles::inflateCapped(packed, 1 << 20), data);
    EXPECT_EQ(bw::tiles::inflateCapped(packed, data.size()), data) << "exactly at the cap";
    EXPECT_FALSE(bw::tiles::inflateCapped(packed, data.size() - 1));
    EXPECT_FALSE(bw::tiles::inflateCapped(packed.left(packed.size() / 2), 1 << 20)) << "cut short";
    QByteArray corrupt = packed;
    // The fixed gzip header is ten bytes long, so byte 20 lies behind it. XOR with a non-zero
    // value is certain to change the byte.
    corrupt[20] = char(corrupt[20] ^ 0x55);
    EXPECT_FALSE(bw::tiles::inflateCapped(corrupt, 1 << 20));
}

TEST(MbtilesReader, ReadsMetadataAndTilesByFlippedRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.mbtiles");
    const QByteArray mvt("\x1a\x02xy", 4);
    // Rows in the file count from the south, while readTile() takes y from the north. At zoom 3
    // the flip is 7 - row, so stored row 6 is y 1 and stored row 1 is y 6. The second "name" row
    // checks that repeated names are all returned, in file order.
    bw::test::writeMbtiles(path, {{"name", "Test"}, {"format", "pbf"}, {"name", "Later"}},
                           {{3, 2, 7 - 1, bw::test::gzipped(mvt)}, {3, 2, 1, QByteArray("raw")}});
    MbtilesReader reader(path);
    const auto rows = reader.metadataRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2], std::make_pair(QStringLiteral("name"), QStringLiteral("Later")));

    MbtilesTileSource gzip(path, true);
    EXPECT_EQ(gzip.readTile({3, 2, 1}), mvt) << "row 6 from the south is row 1 from the north";
    EXPECT_EQ(gzip.readTile({3, 2, 6}), QByteArray("raw")) << "uncompressed data passes as it is";
    // y 2 is stored row 5, which the file does not hold.
    EXPECT_FALSE(gzip.readTile({3, 2, 2}));
    // Zoom 3 has columns 0 to 7, so column 8 does not exist.
    EXPECT_FALSE(gzip.readTile({3, 8, 0})) << "outside the zoom's grid";
    // With false as the second argument the stored bytes come back still packed.
    MbtilesTileSource plain(path, false);
    EXPECT_EQ(plain.readTile({3, 2, 1}), bw::test::gzipped(mvt));
}

TEST(MbtilesReader, CraftedFilesAreRefusedWithoutHarm)
{
    QTemporaryDir dir;
    // A gzip bomb: 64 MiB of zeros in a few dozen KiB.
    const QString bomb = dir.filePath("bomb.mbtiles");
    bw::test::writeMbtiles(bomb, {{"name", "Bomb"}, {"format", "pbf"}},
                           {{0, 0, 0, bw::test::gzipped(QByteArray(64 * 1024 * 1024, '\0'))}});
    MbtilesTileSource source(bomb, true);
    // The tile exists and its stream is sound, so the size after unpacking is what gets it
    // refused.
    EXPECT_FALSE(source.readTile({0, 0, 0}));
    EXPECT_EQ(source.failures(), 1);

    // Views that never end and triggers: a read stops instead of hanging, nothing is written.
    const QString views = dir.filePath("views.mbtiles");
    // The view counts up from 1, so no row ever has zoom 0. A lookup of tile 0/0/0 would search
    // without end unless the source stops the query itself.
    bw::test::writeMbtiles(views, {{"name", "V"}}, {},
                           "DROP TABLE tiles; CREATE VIEW tiles AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                           "SELECT x + 1 FROM c) SELECT x AS zoom_level, x AS tile_column, x AS tile_row, "
                           "zeroblob(1) AS tile_data FROM c;"
                           "CREATE TABLE log (x); CREATE TRIGGER t AFTER INSERT ON metadata BEGIN INSERT INTO log VALUES (1); END;");
    MbtilesTileSource endless(views, false);
    EXPECT_FALSE(endless.readTile({0, 0, 0}));
    EXPECT_EQ(endless.failures(), 1);
    // The metadata table of the same file is an ordinary one and still reads normally.
    EXPECT_EQ(MbtilesReader(views).metadataRows().size(), 1);

    // Wrong tables: the reader says why.
    const QString wrong = dir.filePath("wrong.mbtiles");
    {
        // The inner block closes the connection before the reader opens the file.
        bw::sqlite::Database db(wrong, bw::sqlite::Database::Mode::readWriteCreate);
        db.exec("CREATE TABLE metadata (key TEXT, val TEXT)");
    }
    EXPECT_THROW(MbtilesReader(wrong).metadataRows(), bw::sqlite::SqliteError);
    // The same file makes the source answer with no tile instead of throwing.
    EXPECT_FALSE(MbtilesTileSource(wrong, true).readTile({0, 0, 0}));
    // Not a database.
    QFile text(dir.filePath("text.mbtiles"));
    text.open(QIODevice::WriteOnly);
    text.write(QByteArray(4096, 'x'));
    text.close();
    EXPECT_THROW(MbtilesReader(text.fileName()).metadataRows(), bw::sqlite::SqliteError);
}

TEST(MbtilesReader, ReadsARealMapMadeByTilemaker)
{
    QTemporaryDir dir;
    const bw::test::TilemakerMap map = bw::test::makeTilemakerMap(dir.path());
    if (!map.skipReason.isEmpty())
        GTEST_SKIP() << map.skipReason.toStdString();
    // Without a skip reason the map must exist, so an empty path is a failure and not a skip.
    ASSERT_FALSE(map.path.isEmpty());
    MbtilesReader reader(map.path);
    // Inserting into the hash keeps the last value of a repeated name.
    QHash<QString, QString> metadata;
    for (const auto &[name, value] : reader.metadataRows())
        metadata.insert(name, value);
    EXPECT_EQ(metadata.value("format"), QStringLiteral("pbf"));
    EXPECT_EQ(metadata.value("maxzoom"), QStringLiteral("14"));

    // Zoom 14 tile of the village at 46.053 N, 14.507 E.
    MbtilesTileSource source(map.path, true);
    // The column follows from the longitude: (14.507 + 180) / 360 * 16384 is about 8852.2, so x is
    // 8852. The y of 5825 is counted from the north.
    const std::optional<QByteArray> tile = source.readTile({14, 8852, 5825});
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->at(0), char(0x1a)) << "an MVT layer field";
    EXPECT_TRUE(tile->contains("Testna vas"));
    EXPECT_EQ(source.failures(), 0);
}
