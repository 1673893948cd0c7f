// The drawing tools: the toolbar as its button and its two panels, the drawing menu, the share
// sheets, the delete and clear-all confirmations, the drawing layers on a map (labels, and the
// handles of a drawing mode) and the minimap previews. Each page has its own drawing holder on a
// preference store of its own. Built with the test helpers.

#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"
#include "page_registry.h"

#include "../render_map/demo_scene.h"
#include "l10n/localization_scope.h"
#include "mapview/map_view.h"
#include "prefs/preference_store.h"
#include "providers/drawing_provider.h"
#include "support/drawing_samples.h"
#include "ui/bottom_sheet.h"
#include "ui/typography.h"
#include "widgets/drawing_minimap_preview.h"
#include "widgets/map/drawing_layer.h"
#include "widgets/map/drawing_markers_layer.h"
#include "widgets/map/drawing_share_sheet.h"
#include "widgets/map/drawing_summary.h"
#include "widgets/map/drawing_toolbar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr QRgb colorAt(int index) { return DrawingColors::palette[size_t(index)].argb; }

const LatLng origin{46.0569, 14.5058};

LatLng at(double north, double east) { return {origin.latitude + north, origin.longitude + east}; }

void settle()
{
    for (int turn = 0; turn < 8; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Between pages: a store of the run's own, so that no user file is ever read or written.
void useRunPreferences()
{
    static QTemporaryDir folder;
    static bw::PreferenceStore store(folder.filePath(QStringLiteral("drawing_prefs.json")));
    bw::PreferenceStore::setInstance(&store);
}

// Tiles drawn here, answered on the event loop.
class DemoTiles final : public bw::map::TileProvider {
public:
    quint64 requestTile(const bw::map::TileRequest &request, Callback done) override
    {
        const quint64 ticket = ++m_next;
        QTimer::singleShot(0, [this, ticket, tile = request.tile, done = std::move(done)] {
            if (m_cancelled.remove(ticket) == 0)
                done({.status = bw::map::TileStatus::ok, .image = bw::map::demo::tileImage(tile)});
        });
        return ticket;
    }
    void cancel(quint64 ticket) override { m_cancelled.insert(ticket); }

private:
    quint64 m_next = 0;
    QSet<quint64> m_cancelled;
};

// A page with its own scope holding a drawing holder, the catalogue, and a navigator over a root
// page (so sheets and dialogs open as on the map tab).
class DrawingHost : public NavigatorHost {
public:
    DrawingHost(const QString &languageCode, QSize size) : NavigatorHost(languageCode, size)
    {
        // Each page its own store: a holder reads what is stored before its first save.
        bw::PreferenceStore::setInstance(&m_store);
        scope.provide<DrawingProvider>([](bw::DependencyScope &) { return std::make_unique<DrawingProvider>(); });
    }
    ~DrawingHost() override
    {
        teardown();
        useRunPreferences();
    }

    DrawingProvider &drawings() { return scope.read<DrawingProvider>(); }
    const AppLocalizations &l10n() const { return LocalizationScope::catalogueOf(root); }

    MapDrawing addLine(const QList<LatLng> &points, QRgb color)
    {
        return bw::test::drawings::drawLine(drawings(), points, color);
    }
    MapDrawing addRectangle(const LatLng &a, const LatLng &b, QRgb color)
    {
        return bw::test::drawings::drawRectangle(drawings(), a, b, color);
    }
    MapDrawing addReceived(const QString &id, QRgb color, std::variant<LineDrawing, RectangleDrawing> shape,
                           std::optional<QString> sender, std::optional<QString> messageId)
    {
        return bw::test::drawings::receive(drawings(), id, color, std::move(shape), std::move(sender),
                                           std::move(messageId));
    }
    // Own red line (shared), own blue rectangle, received green line with a sender.
    void addSampleDrawings()
    {
        const MapDrawing line = addLine({at(0, 0), at(0.004, 0.006), at(0.002, 0.012)}, colorAt(0));
        drawings().markDrawingAsShared(line.id);
        addRectangle(at(-0.006, 0.002), at(-0.002, 0.01), colorAt(1));
        addReceived(QStringLiteral("rx-1"), colorAt(2), LineDrawing{{at(0.006, -0.01), at(0.009, -0.002)}},
                    QStringLiteral("Ana Novak"), QStringLiteral("m-1"));
    }

private:
    QTemporaryDir m_folder;
    bw::PreferenceStore m_store{m_folder.filePath(QStringLiteral("prefs.json"))};
};

// Each host puts back the location service it found, so the hosts of one page go newest first.
class HostRow : public QWidget {
public:
    ~HostRow() override
    {
        while (!hosts.isEmpty())
            delete hosts.takeLast();
    }
    QList<DrawingHost *> hosts;
};

PageBuilder hostPage(QSize size, std::function<void(DrawingHost &)> then)
{
    return [size, then = std::move(then)](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<DrawingHost>(context.languageCode, size);
        host->show();
        then(*host);
        settle();
        return host;
    };
}

// The toolbar in mode none, in line mode with two points, and in rectangle mode with a corner
// set; each from its own holder.
const bool toolbar = registerPage(QStringLiteral("drawing_toolbar"), QSize(760, 170), [](const PageContext &context) {
    auto page = std::make_unique<HostRow>();
    auto *row = new QHBoxLayout(page.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    const auto add = [&](const std::function<void(DrawingHost &)> &state) {
        auto *host = page->hosts.emplace_back(new DrawingHost(context.languageCode, QSize(240, 140)));
        auto *layout = new QVBoxLayout(host->root);
        auto *tools = new DrawingToolbar(host->root);
        layout->addWidget(tools, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch();
        state(*host);
        row->addWidget(host, 0, Qt::AlignTop);
    };
    add([](DrawingHost &) {});
    add([](DrawingHost &host) {
        host.addLine({at(0, 0), at(0.001, 0.001)}, colorAt(4));
        host.drawings().setDrawingMode(DrawingMode::line);
        host.drawings().setColor(colorAt(1));
        host.drawings().startLine(at(0, 0));
        host.drawings().addLinePoint(at(0.002, 0.003));
    });
    add([](DrawingHost &host) {
        host.drawings().setDrawingMode(DrawingMode::rectangle);
        host.drawings().setColor(colorAt(3));
        host.drawings().startRectangle(at(0, 0));
    });
    row->addStretch();
    return std::unique_ptr<QWidget>(std::move(page));
});

const QSize kPhone(420, 900);

void openMenu(DrawingHost &host)
{
    host.addSampleDrawings();
    auto *tools = new DrawingToolbar(host.root);
    tools->move(300, 700);
    tools->show();
    tools->_showDrawingMenu();
}

const bool menu = registerPage(QStringLiteral("drawing_menu"), kPhone, hostPage(kPhone, openMenu));
const bool menuTall = registerPage(QStringLiteral("drawing_menu_tall"), QSize(420, 1500),
                                   hostPage(QSize(420, 1500), openMenu));

const bool menuHidden = registerPage(QStringLiteral("drawing_menu_received_hidden"), QSize(420, 1500),
                                     hostPage(QSize(420, 1500), [](DrawingHost &host) {
                                         host.drawings().toggleReceivedDrawings();
                                         host.drawings().toggleSarMarkers();
                                         openMenu(host);
                                     }));

QList<Contact> sampleRooms()
{
    return {Contact{.publicKey = QByteArray(32, '\x41'), .type = ContactType::room, .advName = QStringLiteral("Base Camp Room")},
            Contact{.publicKey = QByteArray(32, '\x42'), .type = ContactType::room, .advName = QStringLiteral("🏔️ Ridge Team")}};
}

const bool shareAll = registerPage(
    QStringLiteral("drawing_share_all_sheet"), kPhone, hostPage(kPhone, [](DrawingHost &host) {
        bw::ui::BottomSheet::open(host.root,
                                  new DrawingShareSheet(DrawingShareSheet::Kind::allUnshared,
                                                        host.l10n().shareDrawingsCount(3, drawingPluralSuffix(3)),
                                                        sampleRooms(), host.l10n(), {}, host.root),
                                  bw::ui::SheetOptions{.scrollable = true, .maxHeightFraction = 1.0});
    }));

const bool shareOne = registerPage(
    QStringLiteral("drawing_share_one_sheet"), kPhone, hostPage(kPhone, [](DrawingHost &host) {
        bw::ui::BottomSheet::open(host.root,
                                  new DrawingShareSheet(DrawingShareSheet::Kind::oneDrawing, host.l10n().shareDrawing(),
                                                        sampleRooms(), host.l10n(), {}, host.root),
                                  bw::ui::SheetOptions{.scrollable = true, .maxHeightFraction = 1.0});
    }));

const bool deleteOne = registerPage(QStringLiteral("drawing_delete_dialog"), kPhone,
                                    hostPage(kPhone, [](DrawingHost &host) {
                                        host.addSampleDrawings();
                                        auto *tools = new DrawingToolbar(host.root);
                                        tools->_showDeleteSingleDrawingDialog(host.drawings().drawings()[1]);
                                    }));

const bool clearAll = registerPage(QStringLiteral("drawing_clear_all_dialog"), kPhone,
                                   hostPage(kPhone, [](DrawingHost &host) {
                                       host.addSampleDrawings();
                                       auto *tools = new DrawingToolbar(host.root);
                                       tools->_showClearAllDialog();
                                   }));

// A map with demo tiles and the drawing layers: one own line per colour, rectangles, received
// drawings dotted (two with sender labels, one of them without a source message), a line being
// drawn; or, in a drawing mode, the delete handles.
PageBuilder mapPage(bool drawingMode, bool simpleMode)
{
    return [drawingMode, simpleMode](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<DrawingHost>(context.languageCode, QSize(600, 640));
        QList<MapDrawing> drawings;
        for (int i = 0; i < 8; ++i) {
            const double east = -0.022 + i * 0.006;
            drawings.append(host->addLine({at(0.010, east), at(0.014, east + 0.002), at(0.016, east)}, colorAt(i)));
        }
        drawings.append(host->addRectangle(at(-0.004, -0.022), at(0.004, -0.012), colorAt(1)));
        const MapDrawing shared = host->addRectangle(at(-0.004, 0.008), at(0.003, 0.02), colorAt(4));
        host->drawings().markDrawingAsShared(shared.id);
        drawings.append(*host->drawings().getDrawingById(shared.id));
        drawings.append(host->addReceived(QStringLiteral("rx-1"), colorAt(2),
                                          LineDrawing{{at(-0.008, -0.02), at(-0.012, -0.012), at(-0.009, -0.004)}},
                                          QStringLiteral("Ana Novak"), QStringLiteral("m-1")));
        drawings.append(host->addReceived(QStringLiteral("rx-2"), colorAt(5),
                                          RectangleDrawing{at(-0.006, 0.018), at(-0.013, 0.004)},
                                          QStringLiteral("Bojan from the ridge team"), std::nullopt));
        // An untrusted drawing with a point the map cannot show: drawn without it.
        drawings.append(host->addReceived(QStringLiteral("rx-3"), colorAt(7),
                                          LineDrawing{{at(-0.016, -0.01), LatLng{95, 14.5}, at(-0.016, 0.006)}},
                                          std::nullopt, QStringLiteral("m-3")));
        const MapDrawing preview{.id = DrawingProvider::previewId, .color = colorAt(6),
                                 .shape = LineDrawing{{at(0.002, -0.006), at(0.006, -0.001), at(0.003, 0.004)}}};

        auto *view = new bw::map::MapView(nullptr, bw::map::MapOptions{.initialCenter = origin, .initialZoom = 14},
                                          host->root);
        auto *layout = new QVBoxLayout(host->root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        const DrawingLayer strokes{.drawings = drawings, .previewDrawing = preview, .isSimpleMode = simpleMode};
        const DrawingMarkersLayer marks{.drawings = drawings, .isDrawingMode = drawingMode, .isSimpleMode = simpleMode};
        view->setLayers({bw::map::TileLayer{.urlTemplate = QStringLiteral("demo"), .provider = std::make_shared<DemoTiles>()},
                         strokes.build(), marks.build(host.get())});
        host->show();
        QElapsedTimer waited;
        waited.start();
        do {
            settle();
        } while (view->pendingTileCount() > 0 && waited.elapsed() < 5000);
        return host;
    };
}

const bool layers = registerPage(QStringLiteral("drawing_layers"), QSize(600, 640), mapPage(false, false));
const bool layersHandles = registerPage(QStringLiteral("drawing_layers_drawing_mode"), QSize(600, 640), mapPage(true, false));
const bool layersSimple = registerPage(QStringLiteral("drawing_layers_simple_mode"), QSize(600, 640), mapPage(false, true));

// Previews of a line, a rectangle given with its corners reversed (as a peer may send it), a
// received dotted line, a one-point line, a rectangle without extent and a line whose points are
// all unusable; each with its caption.
const bool previews = registerPage(QStringLiteral("drawing_previews"), QSize(640, 150), [](const PageContext &context) {
    auto page = std::make_unique<QWidget>();
    LocalizationScope::attach(page.get(), &LocalizationScope::catalogueFor(context.languageCode));
    auto *row = new QHBoxLayout(page.get());
    row->setContentsMargins(16, 16, 16, 16);
    const std::pair<QString, MapDrawing> samples[] = {
        {QStringLiteral("line"), MapDrawing{.id = QStringLiteral("a"), .color = colorAt(0),
                                            .shape = LineDrawing{{at(0, 0), at(0.004, 0.006), at(0.002, 0.012)}}}},
        {QStringLiteral("reversed rect"),
         MapDrawing{.id = QStringLiteral("b"), .color = colorAt(1), .isReceived = true,
                    .shape = RectangleDrawing{at(0.009, 0.018), at(0, 0)}}},
        {QStringLiteral("received"), MapDrawing{.id = QStringLiteral("c"), .color = colorAt(2), .isReceived = true,
                                                .shape = LineDrawing{{at(0, 0), at(0.01, 0.002)}}}},
        {QStringLiteral("one point"), MapDrawing{.id = QStringLiteral("d"), .color = colorAt(4),
                                                 .shape = LineDrawing{{at(0, 0)}}}},
        {QStringLiteral("no extent"), MapDrawing{.id = QStringLiteral("e"), .color = colorAt(5),
                                                 .shape = RectangleDrawing{at(0, 0), at(0, 0)}}},
        {QStringLiteral("bad points"),
         MapDrawing{.id = QStringLiteral("f"), .color = colorAt(7),
                    .shape = LineDrawing{{LatLng{std::nan(""), 1}, LatLng{120, 500}}}}},
    };
    for (const auto &[caption, drawing] : samples) {
        auto *column = new QVBoxLayout;
        column->addWidget(new DrawingMinimapPreview(drawing, page.get()), 0, Qt::AlignHCenter);
        column->addWidget(bw::ui::makeLabel(caption, bw::ui::TextStyle::labelSmall, page.get()), 0, Qt::AlignHCenter);
        row->addLayout(column);
    }
    return std::unique_ptr<QWidget>(std::move(page));
});

} // namespace

#endif
