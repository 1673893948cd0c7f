/*
 * Exercises the page that downloads, shares, imports and clears map tiles and manages offline map
 * files, using a working tile cache and a local HTTP server as the source of tiles. The server can
 * hand out images, refuse them or hold its answers back, which keeps a download running while a
 * test looks at the page. The page's actions are asynchronous tasks: a test starts one through a
 * probe, answers a dialog if there is one, waits with finish() and then compares the page, the
 * cache and the recorded bars. Picker and share answers must be set before the action starts. The
 * tile cache and the offline maps folder are emptied before each test, so counts start from zero.
 */
#include "screens/map_management_screen.h"
#include "screen_fixture.h"

#include "core/logging.h"
#include "services/mbtiles_service.h"
#include "services/tile_cache_service.h"
#include "support/await_task.h"
#include "support/fake_file_picker.h"
#include "support/local_http_server.h"
#include "support/mbtiles_fixture.h"
#include "support/tile_png.h"
#include "tilestore/tile_store.h"
#include "ui/button.h"
#include "ui/list_tile.h"
#include "ui/slider.h"
#include "ui/text_field.h"
#include "ui/typography.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace screens_test;
using bw::test::awaitTask;
using bw::test::LocalHttpServer;
using bw::ui::BarKind;

namespace {

// One bar as a plain value. The defaulted comparison lets a test compare the whole list of bars at
// once, which also catches a bar too many.
struct ShownBar {
    QString text;
    BarKind kind;
    friend bool operator==(const ShownBar &, const ShownBar &) = default;
};

// Every bar shown over the navigator, in order (a new bar replaces the one before it).
class BarRecorder : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so the recorder can go while
    // its host lives on.
    explicit BarRecorder(QWidget *host) { host->installEventFilter(this); }
    QList<ShownBar> bars;

protected:
    // Qt sends ChildPolished to the parent once the child is fully constructed, so the cast finds
    // the bar's real type and its text and kind can be read. At ChildAdded the child may still be
    // under construction and the cast could fail. Text and kind are copied, because the bar itself
    // may be gone by the time a test looks.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            if (auto *bar = qobject_cast<bw::ui::TransientBar *>(static_cast<QChildEvent *>(event)->child()))
                bars.append({bar->text(), bar->kind()});
        }
        // False passes the event on, so the host behaves as it would without a recorder.
        return false;
    }
};

// Joins the page's surroundings for each test. The two flags are read anew for each request, so a
// test can change the server's behaviour while a page is open.
class MapManagementScreenTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.setHandler([this](const LocalHttpServer::Request &request) { return handler(request); });
        // Only the address is replaced. The layer keeps its real type, so the page treats it as
        // that online map while its tiles are fetched from the local server.
        layer = MapLayer::onlineLayer(MapLayerType::openTopoMap);
        layer.urlTemplate = server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png");
        // The service has to be initialised before it is used, and the clearing then removes
        // whatever an earlier test left in the store.
        awaitTask(cache.initialize());
        awaitTask(cache.clearCache());
        recorder = std::make_unique<BarRecorder>(navigator);
        QDir(awaitTask(MbtilesService().getMbtilesDirectory())).removeRecursively();
    }

    // Held answers are released first, because a download waiting for them could not finish. One
    // that still runs is then cancelled and waited for, so that it does not outlive the cache and
    // the server it uses. The recorder goes before the base class tears down, as it watches the
    // navigator.
    void TearDown() override
    {
        server.releaseHeld();
        if (cache.isDownloading()) {
            awaitTask(cache.cancelDownload(), 30000);
            EXPECT_TRUE(QTest::qWaitFor([this] { return !cache.isDownloading(); }, 30000));
        }
        recorder.reset();
        ScreenFixture::TearDown();
    }

    // A refusal wins over holding. The hold flag is copied into each answer as it is made, so a
    // later change of holdTiles reaches only new requests; answers already held need
    // releaseHeld().
    LocalHttpServer::Response handler(const LocalHttpServer::Request &request)
    {
        if (failAll)
            return {.status = 404};
        return {.body = bw::test::tilePng(request.path), .contentType = "image/png", .hold = holdTiles};
    }

    // Pushes a page and returns it once its first loads are over, so tests begin with an idle
    // page. Without a service of its own the page works on the fixture's cache; passing another
    // one is how a test shows a cache that is not initialised.
    MapManagementScreen *open(std::optional<MapLayer> initial = std::nullopt, std::optional<LatLngBounds> bounds = {},
                              std::optional<int> zoom = {}, TileCacheService *service = nullptr)
    {
        auto *page = push(new MapManagementScreen(service ? *service : cache, std::move(initial), bounds, zoom, navigator));
        waitIdle(page);
        return page;
    }

    // Until the page's loads have come back.
    static void waitIdle(MapManagementScreen *page)
    {
        // A fatal check leaves only the function it stands in, and that function must return void.
        // This is why the waiting sits in void helpers, and why a caller carries on after a
        // timeout with the test already marked as failed.
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->isLoading(); }, 20000));
        flush();
    }

    // Runs the event loop until the task is done, then flushes so that the page's last updates
    // have arrived, and prints the task's own error if it has one. Success here only means that
    // the task ended without an error of its own. A refused download or import passes too, because
    // the page turns it into a bar, so callers check the bars as well.
    template <class T>
    static void finish(const std::shared_ptr<bw::test::TaskProbe<T>> &task, int ms = 30000)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return task->done; }, ms));
        flush();
        ASSERT_TRUE(task->succeeded()) << task->error.value_or(QString()).toStdString();
    }

    // A download of the page's choices: a region of a few tiles at zooms 10 and 11.
    static void chooseSmallRegion(MapManagementScreen *page)
    {
        // A page opened without a zoom stands at 10 to 16, so this keeps the lower end and cuts
        // the upper one to 11.
        page->setMinZoom(10);
        page->setMaxZoom(11);
    }

    // Reads the value label inside a named row. A missing row or label comes back as a marker
    // text, so the comparison fails with a readable message instead of a null access.
    QString textOf(QWidget *page, const char *row)
    {
        QWidget *found = page->findChild<QWidget *>(QString::fromLatin1(row));
        if (!found)
            return QStringLiteral("<missing>");
        auto *value = found->findChild<QLabel *>(QStringLiteral("statValue"));
        return value ? value->text() : QStringLiteral("<no value>");
    }

    // Searches the whole page by Qt object name. The result is null if no child has both this name
    // and this type, and the same holds for button().
    static bw::ui::TextField *field(QWidget *page, const char *name)
    {
        return page->findChild<bw::ui::TextField *>(QString::fromLatin1(name));
    }
    static bw::ui::Button *button(QWidget *page, const char *name)
    {
        return page->findChild<bw::ui::Button *>(QString::fromLatin1(name));
    }

    // Compares whole label texts, so a part of a sentence does not match. A dialog must be open,
    // which the callers assert beforehand.
    bool dialogShows(const QString &text) const
    {
        for (QLabel *label : dialog()->findChildren<QLabel *>())
            if (label->text() == text)
                return true;
        return false;
    }

    // A file of 200 bytes that are neither a tile archive nor a database.
    static bool writeJunk(const QString &path)
    {
        QFile file(path);
        // True only if the file could be opened and took all 200 bytes. The file is closed when
        // the object goes out of scope, so its content is complete for the caller.
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray(200, 'j')) == 200;
    }

    QString offlineMapsFolder() { return awaitTask(MbtilesService().getMbtilesDirectory()); }

    // The page's details come from these metadata pairs, so a test leaves a pair out to get the
    // display for an unknown value.
    QString writeMap(const QString &folder, const QString &fileName, std::vector<std::pair<QString, QString>> metadata)
    {
        const QString path = folder + u'/' + fileName;
        bw::test::writeMbtiles(path, metadata);
        return path;
    }

    // Members are destroyed in reverse order, so the cache goes before the server it downloads
    // from.
    LocalHttpServer server;
    bool holdTiles = false;
    bool failAll = false;
    MapLayer layer;
    TileCacheService cache;
    bw::test::FakeFilePicker picker;
    // Refers to the picker above, so it must be declared after it and is destroyed before it.
    bw::test::ScopedFilePicker scopedPicker{picker};
    std::unique_ptr<BarRecorder> recorder;
};

} // namespace

TEST_F(MapManagementScreenTest, DownloadChoicesFollowWhatOpenedThePage)
{
    // One way of opening the page and the choices it must then show. The first field only labels a
    // failure.
    struct Case {
        const char *what;
        std::optional<MapLayer> layer;
        std::optional<LatLngBounds> bounds;
        std::optional<int> zoom;
        MapLayerType type;
        QStringList edges; // north, south, east, west
        int minZoom;
        int maxZoom;
    };
    const QStringList defaults{"46.1", "46.0", "14.6", "14.4"};
    // A given zoom is widened by two on each side and kept within 1 to 19: 13 gives 11 to 15, 0
    // gives 1 to 2 because -2 is raised to 1, and 20 gives 18 to 19 because 22 is cut to 19. Edges
    // are shown with at most four decimals, so 46.056912 becomes 46.0569 and 14.55555 becomes
    // 14.5556. An offline layer cannot be downloaded, so the choice falls back to OpenStreetMap.
    const std::vector<Case> cases{
        {"home screen", std::nullopt, std::nullopt, std::nullopt, MapLayerType::openStreetMap, defaults, 10, 16},
        {"map tab, online layer", MapLayer::onlineLayer(MapLayerType::openTopoMap),
         LatLngBounds{LatLng{46.012345, 14.456789}, LatLng{46.056912, 14.55555}}, 13, MapLayerType::openTopoMap,
         {"46.0569", "46.0123", "14.5556", "14.4568"}, 11, 15},
        {"map tab, offline layer", MapLayer::fromMbtilesFile(true, "/maps/a.mbtiles", "A"), std::nullopt, 0,
         MapLayerType::openStreetMap, defaults, 1, 2},
        {"highest zoom", MapLayer::onlineLayer(MapLayerType::googleTerrain), std::nullopt, 20, MapLayerType::googleTerrain,
         defaults, 18, 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapManagementScreen *page = open(c.layer, c.bounds, c.zoom);
        EXPECT_EQ(page->selectedLayer().type, c.type);
        const QStringList edges{field(page, "northField")->text(), field(page, "southField")->text(),
                                field(page, "eastField")->text(), field(page, "westField")->text()};
        EXPECT_EQ(edges, c.edges);
        EXPECT_EQ(page->minZoom(), c.minZoom);
        EXPECT_EQ(page->maxZoom(), c.maxZoom);
        auto *choice = page->findChild<QComboBox *>(QStringLiteral("layerChoice"));
        ASSERT_EQ(choice->count(), 6);
        // The box lists the online layers in the order of onlineLayers(), so its index can be used
        // to look up the type.
        EXPECT_EQ(MapLayer::onlineLayers()[choice->currentIndex()].type, c.type);
        // Each case closes its page, so the next one starts with choices of its own.
        navigator->pop();
        flush();
    }
}

TEST_F(MapManagementScreenTest, TheZoomSlidersKeepTheLowestAtOrBelowTheHighest)
{
    MapManagementScreen *page = open();
    auto *minSlider = page->findChild<bw::ui::Slider *>(QStringLiteral("minZoomSlider"));
    auto *maxSlider = page->findChild<bw::ui::Slider *>(QStringLiteral("maxZoomSlider"));
    ASSERT_TRUE(minSlider && maxSlider);
    EXPECT_EQ(minSlider->minimum(), 1);
    EXPECT_EQ(minSlider->maximum(), 19);
    // Whole zoom steps only: from 1 to 19 there are 18 steps.
    EXPECT_EQ(minSlider->divisions(), 18);

    // The page stands at 10 to 16, so a lowest zoom of 18 is above the highest and has to push it
    // up to 18 as well.
    minSlider->setValue(18);
    EXPECT_EQ(page->minZoom(), 18);
    EXPECT_EQ(page->maxZoom(), 18);
    EXPECT_EQ(maxSlider->value(), 18);

    // The range is now 5 to 18. Moving the highest down to 3 passes the lowest, which has to
    // follow it down to 3.
    minSlider->setValue(5);
    maxSlider->setValue(3);
    EXPECT_EQ(page->minZoom(), 3);
    EXPECT_EQ(page->maxZoom(), 3);
    EXPECT_EQ(minSlider->value(), 3);
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    const auto shows = [&](const QString &text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel *label) { return label->text() == text; });
    };
    EXPECT_TRUE(shows(QStringLiteral("Min: 3")));
    EXPECT_TRUE(shows(QStringLiteral("Max: 3")));
}

TEST_F(MapManagementScreenTest, WrongBoundsAreRefusedWithOneRedBar)
{
    struct Case {
        QString north, south, east, west;
        QString error;
    };
    // Text that is no number is reported like an empty field. West 190 is also greater than east
    // 14.6, yet the range error is shown, so ranges are checked before the edges are compared.
    // Equal latitudes are refused, as the region would have no height. Edges are compared as plain
    // numbers, so a region across the 180 degree meridian, from west 179.5 to east -179.5, is
    // refused too.
    const std::vector<Case> cases{
        {"", "46.0", "14.6", "14.4", "All coordinates are required (North, South, East, West)"},
        {"abc", "46.0", "14.6", "14.4", "All coordinates are required (North, South, East, West)"},
        {"95", "46.0", "14.6", "14.4", "North: Latitude must be between -90.0 and +90.0"},
        {"46.1", "46.0", "14.6", "190", "West: Longitude must be between -180.0 and +180.0"},
        {"46.0", "46.0", "14.6", "14.4", "North must be greater than South"},
        {"46.1", "46.0", "-179.5", "179.5", "East must be greater than West"},
    };
    MapManagementScreen *page = open(layer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // Cleared for each case, so the comparison below proves that a refusal shows exactly one
        // bar.
        recorder->bars.clear();
        field(page, "northField")->setText(c.north);
        field(page, "southField")->setText(c.south);
        field(page, "eastField")->setText(c.east);
        field(page, "westField")->setText(c.west);
        awaitTask(page->_downloadRegion());
        flush();
        EXPECT_EQ(recorder->bars, (QList<ShownBar>{{c.error, BarKind::error}}));
        EXPECT_FALSE(page->isDownloading());
        EXPECT_FALSE(cache.isDownloading());
    }
    // Blanks around a number are allowed.
    field(page, "northField")->setText(QStringLiteral("  46.1 "));
    field(page, "southField")->setText(QStringLiteral("46.0"));
    field(page, "eastField")->setText(QStringLiteral("14.6"));
    field(page, "westField")->setText(QStringLiteral("14.4"));
    chooseSmallRegion(page);
    finish(bw::test::probe(page->_downloadRegion()));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Map download completed!"), BarKind::success}));
}

TEST_F(MapManagementScreenTest, ADownloadShowsItsProgressAndFillsTheStore)
{
    MapManagementScreen *page = open(layer);
    EXPECT_EQ(textOf(page, "totalTilesRow"), QStringLiteral("0"));
    chooseSmallRegion(page);
    // Set before the start: with its answers held back the download cannot complete, so the
    // running state stays still while it is checked.
    holdTiles = true;
    bw::LogCapture log;
    // Started but not awaited, as the task cannot end while the server holds its answers.
    auto download = bw::test::probe(page->_downloadRegion());
    flush();
    EXPECT_TRUE(page->isDownloading());
    EXPECT_EQ(page->statusMessage(), QStringLiteral("Starting download..."));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("downloadProgressBox"))->isVisible());
    EXPECT_TRUE(button(page, "cancelDownload")->isVisible());
    EXPECT_FALSE(button(page, "downloadRegion")->isVisible());
    // Buttons that work on the tile store are locked during a download. Importing an MBTiles file
    // goes to a folder of its own and stays possible.
    for (const char *name : {"exportTiles", "importTiles", "clearAllMaps"})
        EXPECT_FALSE(button(page, name)->isEnabled()) << name;
    EXPECT_TRUE(button(page, "importMbtiles")->isEnabled());
    EXPECT_FALSE(page->findChild<QComboBox *>(QStringLiteral("layerChoice"))->isEnabled());
    EXPECT_FALSE(field(page, "northField")->isEnabled());
    EXPECT_FALSE(page->findChild<bw::ui::Slider *>(QStringLiteral("minZoomSlider"))->isEnabled());

    // What one report shows.
    page->_onDownloadProgress(37.46);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("downloadPercent"))->text(), QStringLiteral("37.5%"));
    auto *bar = page->findChild<QProgressBar *>(QStringLiteral("downloadProgressBar"));
    // The label rounds 37.46 to one decimal and shows 37.5%, while the bar keeps the finer value:
    // 0.3746 of its maximum.
    EXPECT_DOUBLE_EQ(double(bar->value()) / bar->maximum(), 0.3746);
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text(), QStringLiteral("Downloading map tiles..."));

    // The flag changes before the release, or tiles asked for afterwards would be held again and
    // the download would stop once more.
    holdTiles = false;
    server.releaseHeld();
    finish(download);
    EXPECT_FALSE(page->isDownloading());
    EXPECT_EQ(page->statusMessage(), QStringLiteral("Download completed successfully!"));
    EXPECT_DOUBLE_EQ(page->downloadProgress(), 100.0);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("UI received progress update: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("UI received progress update: 100.0%")));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Map download completed!"), BarKind::success}));
    const qint64 tiles = awaitTask(cache.getCachedTileCount());
    EXPECT_GT(tiles, 0);
    // The page opened with 0 tiles, so the row can only match if the page loaded its statistics
    // again after the download.
    EXPECT_EQ(textOf(page, "totalTilesRow"), QString::number(tiles)) << "statistics reloaded";
    EXPECT_TRUE(button(page, "downloadRegion")->isVisible());
    EXPECT_TRUE(button(page, "exportTiles")->isEnabled());
    // Every tile asked for was of the chosen zooms (beside the store's open-sea reference tile).
    for (const LocalHttpServer::Request &request : server.requests())
        EXPECT_TRUE(request.path.startsWith("/10/") || request.path.startsWith("/11/") || request.path == "/17/0/0.png")
            << request.path.toStdString();
}

TEST_F(MapManagementScreenTest, CancellingEndsTheDownloadAndBothBarsFollow)
{
    MapManagementScreen *page = open(layer);
    chooseSmallRegion(page);
    holdTiles = true;
    auto download = bw::test::probe(page->_downloadRegion());
    flush();
    ASSERT_TRUE(page->isDownloading());
    auto cancel = bw::test::probe(page->_cancelDownload());
    // The message is set before the cancel task first waits, so it can be read straight away
    // without a flush.
    EXPECT_EQ(page->statusMessage(), QStringLiteral("Cancelling download..."));
    // The answers are still held here, so the download ends because of the cancel and not because
    // its tiles ran out.
    finish(cancel);
    finish(download);
    EXPECT_FALSE(page->isDownloading());
    EXPECT_FALSE(cache.isDownloading());
    ASSERT_GE(recorder->bars.size(), 2);
    // Two tasks end and each shows its own bar. Which of them comes last is not fixed, so the last
    // two are searched rather than compared in order.
    const QList<ShownBar> lastTwo = recorder->bars.mid(recorder->bars.size() - 2);
    EXPECT_TRUE(lastTwo.contains(ShownBar{QStringLiteral("Map download completed!"), BarKind::success}));
    EXPECT_TRUE(lastTwo.contains(ShownBar{QStringLiteral("Cancel"), BarKind::warning}));
}

TEST_F(MapManagementScreenTest, FailedDownloadsSayWhy)
{
    // Every tile refused: a failure, not a completion.
    failAll = true;
    MapManagementScreen *page = open(layer);
    chooseSmallRegion(page);
    finish(bw::test::probe(page->_downloadRegion()));
    EXPECT_FALSE(page->isDownloading());
    // The message is optional and is dereferenced below, so an empty one has to stop the test
    // here.
    ASSERT_TRUE(page->statusMessage());
    EXPECT_TRUE(page->statusMessage()->startsWith(QStringLiteral("Download failed: All "))) << page->statusMessage()->toStdString();
    EXPECT_EQ(recorder->bars.last(), (ShownBar{*page->statusMessage(), BarKind::error}));
    failAll = false;

    // The service's own guard: a second page while a download of the service runs.
    holdTiles = true;
    auto first = bw::test::probe(page->_downloadRegion());
    flush();
    ASSERT_TRUE(cache.isDownloading());
    // The running download belongs to the cache service and not to the page, so it goes on after
    // the page is popped.
    navigator->pop();
    flush();
    MapManagementScreen *again = open(layer);
    EXPECT_FALSE(again->isDownloading()) << "a new page starts idle";
    // The task itself succeeds although the download is refused: the page catches the service's
    // error and shows it in the bar checked below.
    finish(bw::test::probe(again->_downloadRegion()));
    EXPECT_EQ(recorder->bars.last(),
              (ShownBar{QStringLiteral("Download failed: Bad state: A download is already in progress. Cancel it first."),
                        BarKind::error}));
    EXPECT_TRUE(cache.isDownloading()) << "the running download goes on";

    // The first page has gone: its download ends without touching it.
    holdTiles = false;
    server.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->done; }, 30000));
    // The task reaches its end without an error even though its page is no longer there.
    EXPECT_TRUE(first->succeeded());

    // A service that is not initialised yet.
    TileCacheService fresh;
    navigator->pop();
    flush();
    MapManagementScreen *early = open(layer, {}, {}, &fresh);
    finish(bw::test::probe(early->_downloadRegion()));
    EXPECT_EQ(recorder->bars.last().text,
              QStringLiteral("Download failed: Bad state: TileCacheService not initialized. Call initialize() first."));
}

TEST_F(MapManagementScreenTest, BeforeTheCacheIsReadyTheStatisticsReadZeroAndThereIsNothingToExport)
{
    TileCacheService fresh;
    MapManagementScreen *page = open(std::nullopt, {}, {}, &fresh);
    // A service that is not initialised has no statistics to give, and the page then shows zeros
    // and a placeholder name instead of an error.
    EXPECT_EQ(textOf(page, "totalTilesRow"), QStringLiteral("0"));
    EXPECT_EQ(textOf(page, "cacheSizeRow"), QStringLiteral("0.00 MB"));
    EXPECT_EQ(textOf(page, "storeNameRow"), QStringLiteral("Unknown"));
    finish(bw::test::probe(page->_exportTiles()));
    EXPECT_EQ(recorder->bars, (QList<ShownBar>{{QStringLiteral("No tiles available to export"), BarKind::error}}));
    EXPECT_TRUE(share.offers.empty());
}

TEST_F(MapManagementScreenTest, ExportSharesTheArchiveAndImportMergesIt)
{
    MapManagementScreen *page = open(layer);
    // Nothing cached: no file is written.
    const QStringList before = QDir::temp().entryList({QStringLiteral("brimwave_tiles_*.qelt")});
    finish(bw::test::probe(page->_exportTiles()));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("No tiles available to export"), BarKind::error}));
    // The temporary folder may hold archives from elsewhere, so the listing is compared with the
    // earlier one and not with an empty list.
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("brimwave_tiles_*.qelt")}), before);

    chooseSmallRegion(page);
    finish(bw::test::probe(page->_downloadRegion()));
    const qint64 tiles = awaitTask(cache.getCachedTileCount());
    ASSERT_GT(tiles, 0);

    // The archive's name carries the clock's milliseconds, so setting the clock fixes the path
    // that is expected below.
    clock.setNowMs(1'700'000'000'123);
    finish(bw::test::probe(page->_exportTiles()));
    ASSERT_EQ(share.offers.size(), 1u);
    const QString archive = QDir::tempPath() + QStringLiteral("/brimwave_tiles_1700000000123.qelt");
    EXPECT_EQ(share.offers[0].paths, QStringList{archive});
    EXPECT_EQ(share.offers[0].text, QStringLiteral("Exported ") + QString::number(tiles) + QStringLiteral(" map tiles"));
    EXPECT_EQ(share.offers[0].subject, QStringLiteral("Brimwave Map Tiles Export"));
    EXPECT_EQ(recorder->bars.last(),
              (ShownBar{QStringLiteral("Exported ") + QString::number(tiles) + QStringLiteral(" tiles successfully"),
                        BarKind::success}));
    EXPECT_FALSE(page->isLoading());

    // A dismissed share: the archive stays, no bar.
    share.answer = bw::ShareStatus::dismissed;
    // Another time gives the second export a file of its own, which keeps the first archive for
    // the import further down.
    clock.setNowMs(1'700'000'000'456);
    recorder->bars.clear();
    finish(bw::test::probe(page->_exportTiles()));
    EXPECT_TRUE(recorder->bars.isEmpty());
    const QString dismissed = QDir::tempPath() + QStringLiteral("/brimwave_tiles_1700000000456.qelt");
    EXPECT_TRUE(QFileInfo::exists(dismissed));
    // The page leaves its archive in the temporary folder, so the test has to remove it.
    QFile::remove(dismissed);

    // Import into an emptied store.
    awaitTask(cache.clearCache());
    picker.answer = QStringList{archive};
    bw::LogCapture log;
    finish(bw::test::probe(page->_importTiles()));
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, QStringLiteral("Select Tile Archive"));
    EXPECT_EQ(picker.requests[0].extensions, QStringList{QStringLiteral("qelt")});
    EXPECT_TRUE(log.contains(QStringLiteral("Archive contains stores: [brimwave_sar_tiles]")));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Imported 1 stores successfully"), BarKind::success}));
    // The store was emptied before the import, so an equal count means that the tiles came back
    // from the archive.
    EXPECT_EQ(awaitTask(cache.getCachedTileCount()), tiles);
    EXPECT_EQ(textOf(page, "totalTilesRow"), QString::number(tiles));
    QFile::remove(archive);
}

TEST_F(MapManagementScreenTest, ImportingSomethingElseFailsAndCancellingDoesNothing)
{
    MapManagementScreen *page = open(layer);
    // Cancelled dialogs: nothing happens.
    recorder->bars.clear();
    // The picker has no answer set yet, so both dialogs end without a file. Each still records its
    // request, which is how the file types they ask for can be checked.
    finish(bw::test::probe(page->_importTiles()));
    finish(bw::test::probe(page->_importMbtilesFile()));
    EXPECT_TRUE(recorder->bars.isEmpty());
    EXPECT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(picker.requests[1].title, QString());
    EXPECT_EQ(picker.requests[1].extensions, QStringList{QStringLiteral("mbtiles")});

    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.qelt"));
    ASSERT_TRUE(writeJunk(junk));
    picker.answer = QStringList{junk};
    // Kept for the comparison after the failed import, which must leave the statistics as they
    // were.
    const std::optional<QVariantMap> statsBefore = page->cacheStats();
    finish(bw::test::probe(page->_importTiles()));
    EXPECT_EQ(recorder->bars.last(),
              (ShownBar{QStringLiteral("Import failed: ImportFileNotQELTStandard: The import file was not of the expected standard."),
                        BarKind::error}));
    EXPECT_EQ(page->cacheStats(), statsBefore);
    EXPECT_FALSE(page->isLoading());

    // The dialog itself failing.
    picker.failure = QStringLiteral("no dialog here");
    // The picker still has the junk file as its answer, but its failure comes first. Its text ends
    // up in the page's own error bar and the task does not fail.
    finish(bw::test::probe(page->_importMbtilesFile()));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Failed to import MBTiles file: no dialog here"), BarKind::error}));
}

TEST_F(MapManagementScreenTest, OfflineMapsAreListedWithTheirDetails)
{
    const QString folder = offlineMapsFolder();
    MapManagementScreen *page = open();
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("noMbtilesFiles")), nullptr);

    writeMap(folder, QStringLiteral("alps.mbtiles"),
             {{"name", "Alps"}, {"format", "pbf"}, {"description", "OpenMapTiles extract"}, {"minzoom", "0"},
              {"maxzoom", "14"}, {"bounds", "14,45,15,46"}});
    writeMap(folder, QStringLiteral("photo.mbtiles"), {{"name", "Photo"}, {"format", "png"}});
    writeMap(folder, QStringLiteral("plain.mbtiles"), {{"name", "Plain"}, {"format", "mvt"}});
    // The files were written past the page, so the list has to be loaded again before they appear.
    finish(bw::test::probe(page->_loadMbtilesFiles()));
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("noMbtilesFiles")), nullptr);
    const QList<QWidget *> entries = page->findChildren<QWidget *>(QStringLiteral("mbtilesEntry"));
    ASSERT_EQ(entries.size(), 3);

    // Looks an entry up by its title, so the test does not depend on the order of the list. It
    // returns null for a title that is not there.
    const auto entryNamed = [&](const QString &name) -> QWidget * {
        for (QWidget *entry : entries)
            if (entry->findChild<bw::ui::ListTile *>()->title() == name)
                return entry;
        return nullptr;
    };
    // Joins each label with its value into one text, in the order of the child widgets, so a
    // comparison also fixes which rows exist and how they follow each other.
    const auto rows = [](QWidget *entry) {
        QStringList texts;
        for (QWidget *row : entry->findChildren<QWidget *>(QStringLiteral("infoRow")))
            texts << row->findChild<QLabel *>(QStringLiteral("infoRowLabel"))->text() + u' '
                         + row->findChild<QLabel *>(QStringLiteral("infoRowValue"))->text();
        return texts;
    };
    QWidget *alps = entryNamed(QStringLiteral("Alps"));
    ASSERT_NE(alps, nullptr);
    auto *header = alps->findChild<bw::ui::ListTile *>();
    EXPECT_TRUE(header->subtitle().endsWith(QStringLiteral(" • PBF"))) << header->subtitle().toStdString();
    // The file stores bounds as west, south, east, north, while the page prints south, west,
    // north, east: "14,45,15,46" becomes (45.0, 14.0, 46.0, 15.0).
    EXPECT_EQ(rows(alps), (QStringList{"Zoom Levels: 0 - 14", "Bounds: LatLngBounds(45.0, 14.0, 46.0, 15.0)",
                                       "Type: Vector Tiles", "Schema: openmaptiles"}));
    EXPECT_EQ(alps->findChild<QLabel *>(QStringLiteral("mbtilesDescription"))->text(), QStringLiteral("OpenMapTiles extract"));
    EXPECT_FALSE(alps->findChild<QWidget *>(QStringLiteral("mbtilesDetails"))->isVisible());
    // The details start folded, and a click on the header opens them.
    header->click();
    EXPECT_TRUE(alps->findChild<QWidget *>(QStringLiteral("mbtilesDetails"))->isVisible());

    // Missing zooms show as question marks and missing bounds give no row at all. Only the vector
    // formats get a type and a schema row, so the png map has neither, and a vector map whose
    // schema cannot be told shows "Unknown".
    EXPECT_EQ(rows(entryNamed(QStringLiteral("Photo"))), QStringList{"Zoom Levels: ? - ?"});
    EXPECT_EQ(rows(entryNamed(QStringLiteral("Plain"))),
              (QStringList{"Zoom Levels: ? - ?", "Type: Vector Tiles", "Schema: Unknown"}));

    // A reload of the same list keeps the opened entry open.
    finish(bw::test::probe(page->_loadMbtilesFiles()));
    // This reads the entry found before the reload, so an unchanged list has to keep its widgets
    // and not build new ones.
    EXPECT_TRUE(alps->findChild<QWidget *>(QStringLiteral("mbtilesDetails"))->isVisible());
}

TEST_F(MapManagementScreenTest, AnOfflineMapsFolderThatCannotBeHadIsShownAsAFailure)
{
    const QString folder = offlineMapsFolder();
    MapManagementScreen *page = open();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // An ordinary file now has the folder's name, so the folder cannot be created again.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    recorder->bars.clear();
    finish(bw::test::probe(page->_loadMbtilesFiles()));
    // Removed before the first fatal check, which could otherwise leave the test early and keep
    // the folder blocked for the tests after it.
    QFile::remove(folder);
    ASSERT_EQ(recorder->bars.size(), 1);
    EXPECT_EQ(recorder->bars.front().kind, BarKind::error);
    EXPECT_TRUE(recorder->bars.front().text.startsWith(QStringLiteral("Cannot create the folder ")))
        << recorder->bars.front().text.toStdString();
}

TEST_F(MapManagementScreenTest, ImportsAndDeletesOfflineMaps)
{
    QTemporaryDir source;
    const QString map = writeMap(source.path(), QStringLiteral("valley.mbtiles"), {{"name", "Valley"}, {"format", "pbf"}});
    MapManagementScreen *page = open();

    picker.answer = QStringList{map};
    finish(bw::test::probe(page->_importMbtilesFile()));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("MBTiles file imported successfully"), BarKind::success}));
    ASSERT_EQ(page->mbtilesFiles().size(), 1);
    EXPECT_EQ(page->mbtilesFiles()[0].name, QStringLiteral("Valley"));
    // The path inside the offline maps folder, not that of the file picked. The checks below
    // follow this one through the second import and the deletion.
    const QString listed = page->mbtilesFiles()[0].file;

    // The same map picked from the folder itself: kept as it is.
    const qint64 size = QFileInfo(listed).size();
    picker.answer = QStringList{listed};
    finish(bw::test::probe(page->_importMbtilesFile()));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("MBTiles file imported successfully"), BarKind::success}));
    // Copying a file onto itself could empty it, so the unchanged size shows that the import left
    // it alone.
    EXPECT_EQ(QFileInfo(listed).size(), size);
    ASSERT_EQ(page->mbtilesFiles().size(), 1);

    // A file that is no MBTiles map is a failure and never listed.
    const QString junk = source.filePath(QStringLiteral("junk.mbtiles"));
    ASSERT_TRUE(writeJunk(junk));
    picker.answer = QStringList{junk};
    finish(bw::test::probe(page->_importMbtilesFile()));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Failed to import MBTiles file"), BarKind::error}));
    // Lists the folder anew, so the count of one comes from the files on disk and not from what
    // the page remembered.
    finish(bw::test::probe(page->_loadMbtilesFiles()));
    EXPECT_EQ(page->mbtilesFiles().size(), 1);

    // Delete: "Cancel" keeps the map, "Delete" removes it.
    const MbtilesMetadata record = page->mbtilesFiles()[0];
    // The task waits for the dialog's answer, so it is probed here and finished only after a
    // button is pressed. The record is a copy taken from the list, which keeps it usable after the
    // entry is gone; the last attempt below uses it to delete a file that no longer exists.
    auto kept = bw::test::probe(page->_deleteMbtilesFile(record));
    flush();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogShows(QStringLiteral("Delete Offline Map")));
    EXPECT_TRUE(
        dialogShows(QStringLiteral("Are you sure you want to delete \"Valley\"? This will permanently remove the offline map.")));
    pressDialogAction(QStringLiteral("Cancel"));
    finish(kept);
    EXPECT_TRUE(QFileInfo::exists(listed));

    recorder->bars.clear();
    auto deleted = bw::test::probe(page->_deleteMbtilesFile(record));
    flush();
    pressDialogAction(QStringLiteral("Delete"));
    finish(deleted);
    EXPECT_FALSE(QFileInfo::exists(listed));
    EXPECT_TRUE(page->mbtilesFiles().isEmpty());
    EXPECT_EQ(recorder->bars, (QList<ShownBar>{{QStringLiteral("Offline map deleted successfully"), BarKind::success}}));

    // Gone meanwhile: the delete fails.
    auto again = bw::test::probe(page->_deleteMbtilesFile(record));
    flush();
    pressDialogAction(QStringLiteral("Delete"));
    finish(again);
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Failed to delete offline map"), BarKind::error}));
}

TEST_F(MapManagementScreenTest, ClearingAsksFirstAndEmptiesOnlyTheTileStore)
{
    const QString folder = offlineMapsFolder();
    const QString map = writeMap(folder, QStringLiteral("keep.mbtiles"), {{"name", "Keep"}, {"format", "pbf"}});
    MapManagementScreen *page = open(layer);
    chooseSmallRegion(page);
    finish(bw::test::probe(page->_downloadRegion()));
    const qint64 tiles = awaitTask(cache.getCachedTileCount());
    ASSERT_GT(tiles, 0);

    // The first answer is "Cancel", so the tile count must be the same afterwards. The flush is
    // needed for the dialog to be there when it is asserted.
    auto no = bw::test::probe(page->_clearCache());
    flush();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialogShows(QStringLiteral("Clear All Maps")));
    EXPECT_TRUE(dialogShows(
        QStringLiteral("Are you sure you want to delete all downloaded maps? This action cannot be undone.")));
    pressDialogAction(QStringLiteral("Cancel"));
    finish(no);
    EXPECT_EQ(awaitTask(cache.getCachedTileCount()), tiles);

    auto yes = bw::test::probe(page->_clearCache());
    flush();
    pressDialogAction(QStringLiteral("Clear"));
    finish(yes);
    EXPECT_EQ(awaitTask(cache.getCachedTileCount()), 0);
    // The test asks for no reload here: clearing has to refresh the page's statistics by itself.
    EXPECT_EQ(textOf(page, "totalTilesRow"), QStringLiteral("0"));
    EXPECT_EQ(recorder->bars.last(), (ShownBar{QStringLiteral("Cache cleared successfully!"), BarKind::success}));
    // Offline maps are files in a folder of their own, outside the tile store, so clearing does
    // not reach them.
    EXPECT_TRUE(QFileInfo::exists(map));
}

TEST_F(MapManagementScreenTest, LeavingWhileAnActionWaitsTouchesNothing)
{
    MapManagementScreen *page = open(layer);
    chooseSmallRegion(page);
    finish(bw::test::probe(page->_downloadRegion()));

    // The share sheet is still open when the page goes.
    share.answer = bw::ShareStatus::success;
    clock.setNowMs(1'700'000'000'789);
    // Turns null when the page is deleted, so the test can ask about the page without touching it.
    QPointer<MapManagementScreen> guard(page);
    auto exporting = bw::test::probe(page->_exportTiles());
    navigator->pop();
    // Cleared after the pop, so a bar found below could only come from the export that is still
    // under way.
    recorder->bars.clear();
    finish(exporting);
    EXPECT_TRUE(recorder->bars.isEmpty());
    flush();
    EXPECT_TRUE(guard.isNull());
    // The clock set above fixes the archive's name, so the file can be removed without asking the
    // page, which is gone.
    QFile::remove(QDir::tempPath() + QStringLiteral("/brimwave_tiles_1700000000789.qelt"));
}
