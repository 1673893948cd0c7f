// The map-management page over a tile store with downloaded tiles and two offline maps (one
// opened), with a region download running, with the share dialog of an export, the file dialog of
// an import and the clear confirmation. Tiles come from a local HTTP server on 127.0.0.1.

#ifdef BW_RENDER_WITH_RADIO

#include "page_registry.h"
#include "run_until.h"

#include "navigator_host.h"
#include "screens/map_management_screen.h"
#include "services/mbtiles_service.h"
#include "services/tile_cache_service.h"
#include "share/file_picker.h"
#include "share/share_service.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/mbtiles_fixture.h"
#include "ui/list_tile.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QFileDialog>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

// A tile of noise, so the statistics show sizes of real tiles.
QByteArray noiseTile(const QByteArray &path)
{
    QImage image(96, 96, QImage::Format_RGB32);
    // The path seeds the generator, so one path gives the same picture on each request within a
    // run, while different paths give different noise. Noise hardly compresses, which keeps the
    // PNG near the 96 by 96 pixels it holds.
    quint32 state = qHash(path) | 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the lowest eight bits, the least random ones of such a generator,
            // and leaves 24 bits for red, green and blue.
            image.setPixel(x, y, state >> 8);
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Tiles for every zoom; those of zoom 12 wait until released, so a download can be caught running.
bw::test::LocalHttpServer &tileServer()
{
    // Built on the first call, not at program start, because it takes qApp as its parent and so
    // needs the application to exist. Later calls return the same server, so its address stays the
    // same for the cache and for each page.
    static bw::test::LocalHttpServer *server = [] {
        auto *http = new bw::test::LocalHttpServer(qApp);
        http->setRecordRequests(false);
        // Any path gets a picture. The zoom is the first part of the path, as localLayer() builds
        // it: "/12/2211/1456.png" is held until releaseHeld(), "/11/1105/728.png" is answered at
        // once.
        http->setHandler([](const bw::test::LocalHttpServer::Request &request) {
            return bw::test::LocalHttpServer::Response{.body = noiseTile(request.path),
                                                       .contentType = "image/png",
                                                       .hold = request.path.startsWith("/12/")};
        });
        http->start();
        return http;
    }();
    return *server;
}

MapLayer localLayer()
{
    // Starts from the online OpenStreetMap layer and changes just the address, so the other fields
    // keep the values of a real layer. The call also starts the server if it is not running yet.
    MapLayer layer = MapLayer::onlineLayer(MapLayerType::openStreetMap);
    layer.urlTemplate = tileServer().baseUrl() + QStringLiteral("/{z}/{x}/{y}.png");
    return layer;
}

// Latitude comes first in each corner. In the usual web tile grid the region is small: at zoom 11
// it spans columns 1105 to 1107.
const LatLngBounds kRegion{LatLng{46.0, 14.4}, LatLng{46.1, 14.6}};

// The one tile cache of the renderer (in its temporary home), filled once with two zooms of tiles,
// beside two offline maps.
TileCacheService &preparedCache()
{
    // Shared by the pages of one run, so the download is paid for once. Nothing here deletes the
    // service, and a page must therefore leave it idle for the next one.
    static TileCacheService *cache = [] {
        auto *service = new TileCacheService;
        bw::test::awaitTask(service->initialize(), 20000);
        try {
            // The upper zoom has to stay below 12: the server holds those tiles, and this wait
            // would then run until its 60 seconds are over.
            bw::test::awaitTask(service->downloadRegion(kRegion, localLayer(), 8, 11, {}), 60000);
        } catch (const std::exception &error) {
            // A failed download is reported and no more; the pages are still drawn, with whatever
            // tiles the store received.
            std::fprintf(stderr, "tile download failed: %s\n", error.what());
        }
        const QString folder = bw::test::awaitTask(MbtilesService().getMbtilesDirectory());
        // The two archives must exist before a page opens, because ManagementHost::open() waits
        // for a list that is not empty. The first has full metadata, the second just a name and a
        // format, so both a rich and a sparse entry appear. The tile is 49,152 repeated bytes: it
        // gives the file a size and holds no map.
        bw::test::writeMbtiles(folder + QStringLiteral("/slovenia.mbtiles"),
                               {{"name", "Slovenija"},
                                {"format", "pbf"},
                                {"description", "Slovenia extract, OpenMapTiles schema"},
                                {"minzoom", "0"},
                                {"maxzoom", "14"},
                                {"bounds", "13.37,45.42,16.61,46.88"}},
                               {{0, 0, 0, QByteArray(48 * 1024, 'v')}});
        bw::test::writeMbtiles(folder + QStringLiteral("/ortho.mbtiles"), {{"name", "Orthophoto"}, {"format", "png"}},
                               {{0, 0, 0, QByteArray(1536, 'r')}});
        return service;
    }();
    return *cache;
}

// Draws a window of its own (a platform dialog) over the page, as the desktop shows it.
class WindowOverPage : public QWidget {
public:
    // Takes a function instead of a pointer: the dialog is looked up again at each paint, and one
    // that has closed meanwhile gives null and draws nothing.
    WindowOverPage(QWidget *parent, std::function<QWidget *()> window) : QWidget(parent), m_window(std::move(window))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QWidget *window = m_window();
        if (!window)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 90));
        // A dialog is a window of its own, so drawing the page does not include it; grab() renders
        // it into a pixmap without needing the screen.
        const QPixmap shot = window->grab();
        // On a scaled display the pixmap has more pixels than the dialog has units: 1140 by 840 at
        // a ratio of 2 is laid out as 570 by 420.
        const QSize size = shot.deviceIndependentSize().toSize();
        constexpr int titleHeight = 28;
        // Centres the title bar and the dialog as one block. For a dialog 420 high in a page of
        // 900, the content starts at (900 - 420 + 28) / 2 = 254 and the title at 226, which leaves
        // 226 above and 226 below.
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height() + titleHeight) / 2), size);
        // The window's frame with its title, as a desktop draws it.
        const QRect title(target.left(), target.top() - titleHeight, target.width(), titleHeight);
        // Drawn first and one pixel larger on each side, so that a thin border remains once the
        // title and the picture cover the inside.
        painter.fillRect(title.united(target).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 120));
        painter.fillRect(title, QColor(0x3C, 0x3F, 0x44));
        painter.setPen(Qt::white);
        painter.drawText(title.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
        painter.drawPixmap(target, shot);
    }

private:
    std::function<QWidget *()> m_window;
};

// The page over the renderer's tile cache, in a window with a navigator.
class ManagementHost : public NavigatorHost {
public:
    ManagementHost(const PageContext &context, QSize size)
        : NavigatorHost(context.languageCode, size), m_previousShare(&bw::ShareService::instance())
    {
    }
    ~ManagementHost() override
    {
        // Open dialogs are rejected first, while the page that started them still exists to
        // receive the answer.
        if (QWidget *dialog = bw::DesktopFilePicker::currentDialog())
            static_cast<QDialog *>(dialog)->reject();
        if (QWidget *dialog = m_share.currentDialog())
            static_cast<QDialog *>(dialog)->reject();
        teardown();
        // Held answers go out before the cancellation, so a download waiting on zoom 12 is not
        // stuck on them. The cache outlives this host; a download still running would show up in
        // the next page.
        tileServer().releaseHeld();
        TileCacheService &cache = preparedCache();
        if (cache.isDownloading()) {
            bw::test::awaitTask(cache.cancelDownload(), 30000);
            runUntil([&cache] { return !cache.isDownloading(); }, 30000);
        }
        QApplication::processEvents();
        // Has to happen in the destructor's body: m_share is destroyed right after it, and the
        // global instance may still point there.
        bw::ShareService::setInstance(m_previousShare);
    }

    // Call this before scrollTo(), which uses the page made here. Without arguments the page opens
    // with no layer, bounds or zoom to download.
    MapManagementScreen *open(std::optional<MapLayer> layer = {}, std::optional<LatLngBounds> bounds = {},
                              std::optional<int> zoom = {})
    {
        page = new MapManagementScreen(preparedCache(), std::move(layer), bounds, zoom, navigator);
        navigator->push(page);
        // Must precede show(): the widget is then laid out as if visible, but no window appears on
        // the desktop.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        // Waits for the end of loading and for the archive list, so neither a spinner nor an empty
        // list ends up in the picture.
        runUntil([this] { return !page->isLoading() && !page->mbtilesFiles().isEmpty(); });
        return page;
    }

    void scrollTo(const char *cardName)
    {
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("mapManagementScroll"));
        QWidget *card = page->findChild<QWidget *>(QString::fromLatin1(cardName));
        // The position is measured in the scrolled content, so it does not depend on the current
        // scroll. 16 units stay free above the card; the scroll bar limits values out of range, so
        // a card at 10 gives -6 and ends at 0.
        if (scroll && card)
            scroll->verticalScrollBar()->setValue(card->mapTo(scroll->widget(), QPoint(0, 0)).y() - 16);
    }

    // The platform's real share dialog for this page (the other pages keep their fake).
    void useDesktopShare() { bw::ShareService::setInstance(&m_share); }
    // The cover takes the host's size once and does not follow a later resize, so call this when
    // the size is final. The host owns it as its parent.
    void overlay(std::function<QWidget *()> window)
    {
        auto *over = new WindowOverPage(this, std::move(window));
        over->setGeometry(rect());
        over->raise();
        over->show();
    }

    QPointer<MapManagementScreen> page;
    bw::DesktopShareService m_share;

private:
    bw::ShareService *m_previousShare;
};

const QSize kTall(600, 1700);
const QSize kWindow(600, 900);

// Storing the result in a constant makes the registration run during static initialization; the
// builder itself runs later, when the page is wanted.
const bool overview = registerPage(QStringLiteral("map_management"), kTall, [](const PageContext &context) {
    auto host = std::make_unique<ManagementHost>(context, kTall);
    MapManagementScreen *page = host->open();
    if (auto *first = page->findChild<bw::ui::ListTile *>(QStringLiteral("mbtilesEntryHeader")))
        first->click();
    return std::unique_ptr<QWidget>(std::move(host));
});

const bool downloading = registerPage(QStringLiteral("map_management_downloading"), kWindow, [](const PageContext &context) {
    auto host = std::make_unique<ManagementHost>(context, kWindow);
    // Starting at zoom 11 gives a download that passes through answered zooms and then meets the
    // held zoom 12, so it makes progress but cannot finish before the picture is taken.
    MapManagementScreen *page = host->open(localLayer(), kRegion, 11);
    page->_downloadRegion();
    // Zooms 9 to 11 arrive, zooms 12 and 13 wait: a report part of the way.
    runUntil([page] { return page->downloadProgress() > 0; }, 10000);
    host->scrollTo("downloadCard");
    return std::unique_ptr<QWidget>(std::move(host));
});

const bool exportDialog = registerPage(QStringLiteral("map_management_export"), kWindow, [](const PageContext &context) {
    auto host = std::make_unique<ManagementHost>(context, kWindow);
    // Must come before the export, which would otherwise reach the share service set earlier.
    host->useDesktopShare();
    MapManagementScreen *page = host->open();
    host->scrollTo("importExportCard");
    page->_exportTiles();
    // Points into the host object, which stays where it is when the unique_ptr is moved on return,
    // so the overlay can keep using it.
    bw::DesktopShareService *share = &host->m_share;
    runUntil([share] { return share->currentDialog() != nullptr; }, 20000);
    host->overlay([share] { return share->currentDialog(); });
    return std::unique_ptr<QWidget>(std::move(host));
});

const bool importDialog = registerPage(QStringLiteral("map_management_import"), kWindow, [](const PageContext &context) {
    // Static, because the dialog still shows this folder after the builder has returned.
    static QTemporaryDir archives;
    for (const char *name : {"brimwave_tiles_1766789000000.qelt", "brimwave_tiles_1766792600000.qelt"}) {
        QFile file(archives.filePath(QString::fromLatin1(name)));
        // Written once per run. A file list needs a name and a size, so 4096 zero bytes are
        // enough; nothing here imports them.
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write(QByteArray(4096, '\0'));
    }
    auto host = std::make_unique<ManagementHost>(context, kWindow);
    MapManagementScreen *page = host->open();
    host->scrollTo("importExportCard");
    page->_importTiles();
    runUntil([] { return bw::DesktopFilePicker::currentDialog() != nullptr; });
    if (auto *dialog = qobject_cast<QFileDialog *>(bw::DesktopFilePicker::currentDialog())) {
        dialog->setDirectory(archives.path());
        // With a width of 570 in a page of 600, the overlay leaves 15 on each side.
        dialog->resize(570, 420);
    }
    host->overlay([] { return bw::DesktopFilePicker::currentDialog(); });
    return std::unique_ptr<QWidget>(std::move(host));
});

const bool clearDialog = registerPage(QStringLiteral("map_management_clear_dialog"), kWindow, [](const PageContext &context) {
    auto host = std::make_unique<ManagementHost>(context, kWindow);
    MapManagementScreen *page = host->open();
    // Nothing here answers the confirmation, so the tiles stay in the shared cache for the other
    // pages.
    page->_clearCache();
    return std::unique_ptr<QWidget>(std::move(host));
});

} // namespace

#endif
