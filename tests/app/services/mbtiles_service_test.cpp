/*
 * Runs the map file service against real files in an "offline_maps" folder under the user's
 * documents location, and checks both the returned values and the log lines. The fixture empties
 * that folder before a test, and its write helper fills it from name and value rows, usually the
 * slovenia set with one row changed. The service's calls are asynchronous tasks, so awaitTask runs
 * them to their result before the next step. Listing and reading work on files placed in the
 * folder directly, while importing starts from a temporary directory outside it. The last test
 * feeds a map built by tilemaker through import and reading, and is skipped when the helper gives
 * a reason.
 */
#include "services/mbtiles_service.h"

#include "core/logging.h"
#include "support/await_task.h"
#include "support/mbtiles_fixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::test::awaitTask;

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Each test starts with an empty "offline_maps" folder.
struct MbtilesServiceTest : ::testing::Test {
    MbtilesService service;
    QString folder;

    // Clears what an earlier test or run left behind. The folder is removed, not recreated, so a
    // test that needs it there must go through write or a service call that creates it.
    void SetUp() override
    {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/offline_maps");
        QDir(folder).removeRecursively();
    }

    // Creates the folder first, because SetUp has removed it. The returned path is built the same
    // way as the paths the service reports, so tests can compare the two as strings.
    QString write(const QString &name, const Rows &rows)
    {
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        bw::test::writeMbtiles(path, rows);
        return path;
    }
};

// A complete, readable set of nine rows that the cases vary. Two values are awkward on purpose:
// the bounds have blanks after the commas, and maxzoom has a fraction.
const Rows slovenia = {{"name", "Slovenia"}, {"format", "pbf"}, {"bounds", "14, 45, 15, 46"},
                       {"minzoom", "0"}, {"maxzoom", "14.9"}, {"type", "baselayer"}, {"version", "3.0"},
                       {"center", "14.5,46.0,7"}, {"description", "Tiles in the OpenMapTiles schema"}};

// Takes the rows by value, so slovenia itself stays unchanged. Rows of that name are erased first
// and the new value goes to the end; without a value the row is just gone. For example, giving
// "type" a new value leaves nine rows with "type" last, while passing {} for "format" leaves
// eight.
Rows with(Rows rows, const QString &name, const std::optional<QString> &value)
{
    std::erase_if(rows, [&](const auto &row) { return row.first == name; });
    if (value)
        rows.emplace_back(name, *value);
    return rows;
}

} // namespace

TEST_F(MbtilesServiceTest, ListsOnlyMbtilesFilesAndCreatesTheFolder)
{
    // The folder does not exist yet at this point, so this call has to cope with that and create
    // it. The existence check below depends on it having run first.
    EXPECT_TRUE(awaitTask(service.listMbtilesFiles()).isEmpty());
    EXPECT_TRUE(QDir(folder).exists()) << "a missing folder is created";
    EXPECT_EQ(awaitTask(service.getMbtilesDirectory()), folder);

    const QString map = write("a.mbtiles", slovenia);
    // Neither this file nor the next two entries may be listed: this one has another suffix at the
    // end, the next has the suffix in capitals, and the last has the right name but is a
    // directory.
    write("b.mbtiles.bak", slovenia);
    write("C.MBTILES", slovenia);
    QDir(folder).mkdir("dir.mbtiles");
    EXPECT_EQ(awaitTask(service.listMbtilesFiles()), QList<QString>{map});
}

TEST_F(MbtilesServiceTest, ReadsMetadataIntoARecord)
{
    const QString path = write("si.mbtiles", slovenia);
    const std::optional<MbtilesMetadata> metadata = awaitTask(service.getMetadata(path));
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->name, QStringLiteral("Slovenia"));
    EXPECT_EQ(metadata->format, QStringLiteral("pbf"));
    // The row holds west, south, east, north, while the record puts latitude first: "14, 45, 15,
    // 46" becomes the corner 45.0, 14.0 followed by the corner 46.0, 15.0.
    EXPECT_EQ(metadata->bounds, QStringLiteral("LatLngBounds(45.0, 14.0, 46.0, 15.0)"));
    EXPECT_EQ(metadata->minZoom, 0);
    EXPECT_EQ(metadata->maxZoom, 14) << "the fraction is dropped";
    EXPECT_EQ(metadata->file, path);
    EXPECT_EQ(metadata->fileSize, QFileInfo(path).size());
    // The schema comes from the description row, "Tiles in the OpenMapTiles schema", whatever its
    // capitals.
    EXPECT_EQ(service.getVectorSchema(*metadata), QStringLiteral("openmaptiles"));
}

// A list with the wrong number of parts is ignored and the file stays usable, but a list with the
// right number of parts and one that is no number rejects the whole file. So bounds of "14,45,15"
// give a record without bounds, and "14,45,x,46" give no record.
TEST_F(MbtilesServiceTest, LeavesOutFilesWhoseMetadataIsUnusable)
{
    // The listed flag says whether getMetadata returns a record. The bounds are compared only when
    // it does, so they stay empty in the rejected cases.
    const struct {
        const char *name;
        Rows rows;
        bool listed;
        std::optional<QString> bounds;
    } cases[] = {
        {"no zooms", with(with(slovenia, "minzoom", {}), "maxzoom", {}), true, QStringLiteral("LatLngBounds(45.0, 14.0, 46.0, 15.0)")},
        {"bounds of three parts", with(slovenia, "bounds", "14,45,15"), true, std::nullopt},
        {"bounds with a part that is no number", with(slovenia, "bounds", "14,45,x,46"), false, std::nullopt},
        {"overlay with a capital O", with(slovenia, "type", "Overlay"), false, std::nullopt},
        {"overlay", with(slovenia, "type", "overlay"), true, QStringLiteral("LatLngBounds(45.0, 14.0, 46.0, 15.0)")},
        {"no name", with(slovenia, "name", {}), false, std::nullopt},
        {"no format", with(slovenia, "format", {}), false, std::nullopt},
        {"minzoom no number", with(slovenia, "minzoom", "low"), false, std::nullopt},
        {"centre of three parts, one no number", with(slovenia, "center", "a,b,c"), false, std::nullopt},
        {"centre of two parts is ignored", with(slovenia, "center", "a,b"), true, QStringLiteral("LatLngBounds(45.0, 14.0, 46.0, 15.0)")},
    };
    for (const auto &c : cases) {
        // The capture must be new for each case. All cases use the same path and therefore expect
        // the same error prefix, so a line from an earlier case would otherwise satisfy a later
        // one.
        bw::LogCapture log;
        const QString path = write(QStringLiteral("case.mbtiles"), c.rows);
        const std::optional<MbtilesMetadata> metadata = awaitTask(service.getMetadata(path));
        EXPECT_EQ(metadata.has_value(), c.listed) << c.name;
        if (metadata)
            EXPECT_EQ(metadata->bounds, c.bounds) << c.name;
        else
            EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error reading MBTiles metadata from ") + path + ": ")) << c.name;
    }
    bw::LogCapture log;
    // Checks the complete message once, since the loop above looks only at its beginning. The
    // rejected type is quoted at the end.
    awaitTask(service.getMetadata(write("typed.mbtiles", with(slovenia, "type", "hybrid"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Error reading MBTiles metadata from ") + folder
                             + "/typed.mbtiles: The MBTiles file contains an unsupported tile layer type: hybrid"));
    // A path with no file gives no record either, but it is reported with a message of its own
    // instead of the reading error.
    EXPECT_FALSE(awaitTask(service.getMetadata(folder + "/gone.mbtiles")));
    EXPECT_TRUE(log.contains(QStringLiteral("MBTiles file does not exist: ") + folder + "/gone.mbtiles"));

    // getAllMetadata keeps the good ones only.
    QDir(folder).removeRecursively();
    // The folder had to be emptied first: case.mbtiles still held the last case of the table,
    // which is readable, and would have made the result two maps instead of one.
    write("good.mbtiles", slovenia);
    write("bad.mbtiles", with(slovenia, "format", {}));
    // The suffix is right but the content is no SQLite database, so the file gets past the name
    // filter and fails on reading. It is closed before the service opens it, so that the bytes are
    // on disk.
    QFile junk(folder + "/junk.mbtiles");
    junk.open(QIODevice::WriteOnly);
    junk.write("not a database");
    junk.close();
    const QList<MbtilesMetadata> all = awaitTask(service.getAllMetadata());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().name, QStringLiteral("Slovenia"));
}

TEST_F(MbtilesServiceTest, GuessesTheVectorSchemaFromTheDescription)
{
    // Fills in nothing but the description, so the other fields keep their defaults and cannot
    // steer the guess.
    const auto schema = [&](std::optional<QString> description) {
        return service.getVectorSchema(MbtilesMetadata{.description = std::move(description)});
    };
    // The text names both schemas, and shortbread wins although it comes second. Capitals do not
    // matter in either name.
    EXPECT_EQ(schema(QStringLiteral("OpenMapTiles and SHORTBREAD")), QStringLiteral("shortbread"));
    EXPECT_EQ(schema(QStringLiteral("openmaptiles v3")), QStringLiteral("openmaptiles"));
    EXPECT_EQ(schema(QStringLiteral("my own")), std::nullopt);
    EXPECT_EQ(schema(std::nullopt), std::nullopt);
}

TEST_F(MbtilesServiceTest, ImportsCopiesReplacingAndRefusesWhatIsNoMap)
{
    // Stands for a place the user picks a file from. It lies outside the map folder, so a
    // successful import has to make a copy.
    QTemporaryDir outside;
    const QString source = outside.filePath("Ljubljana.mbtiles");
    bw::test::writeMbtiles(source, with(slovenia, "name", "Ljubljana"));
    bw::LogCapture log;
    const std::optional<QString> imported = awaitTask(service.importMbtilesFile(source));
    ASSERT_TRUE(imported);
    EXPECT_EQ(*imported, folder + "/Ljubljana.mbtiles");
    EXPECT_TRUE(log.contains(QStringLiteral("Imported MBTiles file to: ") + *imported));

    // Same name again: the old file is replaced.
    bw::test::writeMbtiles(source, with(slovenia, "name", "Ljubljana 2"));
    // The returned path is the same as before, so the replacement is proved by reading the name
    // back from the copy.
    awaitTask(service.importMbtilesFile(source));
    EXPECT_EQ(awaitTask(service.getMetadata(*imported))->name, QStringLiteral("Ljubljana 2"));

    // A map already in the folder stays as it is.
    const qint64 size = QFileInfo(*imported).size();
    // Source and destination are the same file here. Replacing it in the usual way would remove or
    // empty the source before it is read, so the call has to return the path and leave the file
    // alone.
    EXPECT_EQ(awaitTask(service.importMbtilesFile(*imported)), *imported);
    EXPECT_EQ(QFileInfo(*imported).size(), size);

    // Not a map: a failure, and the folder holds nothing new.
    QFile text(outside.filePath("notes.mbtiles"));
    text.open(QIODevice::WriteOnly);
    text.write("just text");
    text.close();
    log.clear();
    EXPECT_FALSE(awaitTask(service.importMbtilesFile(text.fileName())));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error importing MBTiles file: Not an MBTiles map: ")));
    // Hidden files are included so that a partial copy left under a dot name would show up as
    // well.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Ljubljana.mbtiles")});

    EXPECT_FALSE(awaitTask(service.importMbtilesFile(outside.filePath("missing.mbtiles"))));
    EXPECT_TRUE(log.contains(QStringLiteral("Source file does not exist: ") + outside.filePath("missing.mbtiles")));
    // This path exists but names a directory, so existence alone is not enough for an import.
    EXPECT_FALSE(awaitTask(service.importMbtilesFile(outside.path() + "/..")));
    EXPECT_FALSE(awaitTask(service.importMbtilesFile(outside.path() + "/"))) << "no file name";
}

TEST_F(MbtilesServiceTest, DeletesFiles)
{
    const QString path = write("x.mbtiles", slovenia);
    bw::LogCapture log;
    EXPECT_TRUE(awaitTask(service.deleteMbtilesFile(path)));
    EXPECT_TRUE(log.contains(QStringLiteral("Deleted MBTiles file: ") + path));
    // Drops the line about the successful deletion. Without this the check for an empty log would
    // fail on it.
    log.clear();
    EXPECT_FALSE(awaitTask(service.deleteMbtilesFile(path)));
    EXPECT_TRUE(log.lines().isEmpty()) << "a file already gone is no error";
}

TEST_F(MbtilesServiceTest, ReadsARealMapMadeByTilemaker)
{
    QTemporaryDir dir;
    const bw::test::TilemakerMap map = bw::test::makeTilemakerMap(dir.path());
    // A reason to skip and a failed build are kept apart: with no reason given, an empty path
    // fails the test below instead of passing as skipped.
    if (!map.skipReason.isEmpty())
        GTEST_SKIP() << map.skipReason.toStdString();
    ASSERT_FALSE(map.path.isEmpty());
    const std::optional<QString> imported = awaitTask(service.importMbtilesFile(map.path));
    ASSERT_TRUE(imported);
    const QList<MbtilesMetadata> all = awaitTask(service.getAllMetadata());
    // The count is exact because SetUp emptied the folder and the import is the one thing that put
    // a map there.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("Tilemaker to OpenMapTiles schema"));
    EXPECT_TRUE(all[0].isVector());
    EXPECT_EQ(all[0].minZoom, 0);
    EXPECT_EQ(all[0].maxZoom, 14);
    EXPECT_EQ(all[0].bounds, QStringLiteral("LatLngBounds(46.04, 14.49, 46.06, 14.52)"));
    EXPECT_EQ(service.getVectorSchema(all[0]), QStringLiteral("openmaptiles"));
}
