/*
 * Shows one page of cards for the tile cache, the MBTiles files, tile archives and region
 * downloads, and runs the coroutines behind their buttons. A coroutine asks the user or a service,
 * stores the outcome in the page's fields and calls _refresh(), which carries those fields over to
 * the widgets. _isLoading swaps the cards for a spinner, while _isDownloading locks the download
 * inputs and shows the progress box. The page can go away during a wait, so a PageGuard taken
 * beforehand is asked afterwards before the fields are used again. buildPage() has to create the
 * widgets first, and the loaders do nothing until the page is shown.
 */
#include "screens/map_management_screen.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "l10n/app_localizations.h"
#include "services/tile_cache_service.h"
#include "services/validation_service.h"
#include "share/file_picker.h"
#include "share/share_service.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/icon_view.h"
#include "ui/list_tile.h"
#include "ui/painting.h"
#include "ui/scaffold.h"
#include "ui/scroll_body.h"
#include "ui/slider.h"
#include "ui/surface.h"
#include "ui/text_field.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

using namespace bw::ui;
using bw::logDebug;

namespace {

constexpr int kCardSpacing = 16;
// QProgressBar counts in whole numbers, so the bar runs in hundredths of a percent: 12.5 % becomes
// step 1250 and small advances still move it.
constexpr int kProgressSteps = 10000;

// These serve both as the hint of an empty field and as its starting text when no initial bounds
// were given. They are kept as text, so they appear exactly as written here.
const QString kDefaultNorth = QStringLiteral("46.1");
const QString kDefaultSouth = QStringLiteral("46.0");
const QString kDefaultEast = QStringLiteral("14.6");
const QString kDefaultWest = QStringLiteral("14.4");

// Lets a method report a problem of its own by throwing, so that it ends in the same catch block
// as an error thrown by a service.
std::runtime_error failure(const QString &text) { return std::runtime_error(text.toStdString()); }

PlainLabel *cardTitle(const QString &text, QWidget *parent)
{
    auto *title = makeLabel(text, TextStyle::titleMedium, parent, true);
    title->setElided(true);
    return title;
}

// A card with its column, headed by `title` unless that is empty (a header of its own follows).
Card *makeCard(QVBoxLayout *&column, const char *name, const QString &title = {})
{
    // The card starts without a parent. Adding it to the layout of the page's column gives it one,
    // and with that an owner.
    auto *card = new Card;
    card->setObjectName(QString::fromLatin1(name));
    // Handed back through the reference parameter so that the caller can go on filling the card.
    // Since it is installed as the card's layout, its parentWidget() is the card, which
    // addWideButton() relies on.
    column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    if (!title.isEmpty())
        column->addWidget(cardTitle(title, card));
    return card;
}

PlainLabel *note(const QString &text, QWidget *parent)
{
    auto *label = makeLabel(text, TextStyle::bodySmall, parent, false, true);
    label->setTextColor(greyText());
    return label;
}

// A card header: the title, cut with an ellipsis when too long, and a refresh button at its right.
QHBoxLayout *headerWithRefresh(const QString &title, QWidget *parent, IconButton *&refresh, const char *name)
{
    // The row has no parent until the caller adds it to the card's column, so each use has to pass
    // the result to addLayout().
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cardTitle(title, parent), 1);
    // The button goes back through the reference, because the caller decides what a click reloads.
    refresh = new IconButton(QStringLiteral("refresh"), QString(), parent);
    refresh->setObjectName(QString::fromLatin1(name));
    row->addWidget(refresh);
    return row;
}

// A full-width button at the end of `column` (on its card) that runs `action`.
Button *addWideButton(QVBoxLayout *column, QObject *context, const QString &text, const QString &iconName,
                      Button::Variant variant, const char *name, std::function<void()> action)
{
    auto *button = new Button(text, variant, column->parentWidget());
    button->setIconName(iconName);
    button->setObjectName(QString::fromLatin1(name));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tying the connection to `context` ends it when that object is destroyed, so an action that
    // captured the page is not run after the page is gone.
    QObject::connect(button, &QAbstractButton::clicked, context, std::move(action));
    column->addWidget(button);
    return button;
}

TextField *boundField(const QString &label, const QString &hint, const QString &text, QWidget *parent, const char *name)
{
    auto *field = new TextField(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setLabel(label);
    field->setPlaceholder(hint);
    // This only guides on-screen keyboards and does not check the text, so something that is not a
    // number can still reach readNumber().
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setText(text);
    return field;
}

// Trims first, so " 46.1 " reads the same as "46.1". The result is optional because the field may
// hold no number, and the caller has to deal with that.
std::optional<double> readNumber(const QString &text) { return bw::parseDouble(QStringView(text).trimmed()); }

// The file may not state its zoom levels. With a minimum of 3 and no maximum, the details row
// reads "3 - ?".
QString zoomText(const std::optional<int> &zoom) { return zoom ? QString::number(*zoom) : QStringLiteral("?"); }

// One offline map: a row with its name, size and format that opens onto its details.
class MbtilesEntry : public QWidget {
public:
    // Builds only the header and an empty details area; _refreshMbtilesList() fills the latter
    // through details(), since its rows need the page's texts and services.
    MbtilesEntry(const MbtilesMetadata &record, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("mbtilesEntry"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_header = new ListTile(record.name, record.fileSizeFormatted() + QStringLiteral(" • ") + record.format.toUpper(), this);
        m_header->setObjectName(QStringLiteral("mbtilesEntryHeader"));
        m_header->setLeadingIcon(record.isVector() ? QStringLiteral("layers") : QStringLiteral("image"),
                                 record.isVector() ? material::blue() : material::orange());
        QFont bold = m_header->titleLabel()->font();
        bold.setBold(true);
        m_header->titleLabel()->setFont(bold);
        m_header->setTrailingIcon(QStringLiteral("expand_more"));
        column->addWidget(m_header);
        m_details = new QWidget(this);
        m_details->setObjectName(QStringLiteral("mbtilesDetails"));
        m_detailsLayout = new QVBoxLayout(m_details);
        m_detailsLayout->setContentsMargins(16, 0, 16, 8);
        m_detailsLayout->setSpacing(4);
        // Hidden explicitly, because a child that was not hidden would appear together with its
        // parent, and an entry has to start closed.
        m_details->hide();
        column->addWidget(m_details);
        // The visible state is itself the open or closed state, so there is no separate flag to
        // keep in step. A click can only come while the header is on screen, where isVisible()
        // tells the two apart.
        connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_details->isVisible()); });
    }

    // The layout's parentWidget() is the details area, so widgets created with that parent open
    // and close with the entry.
    QVBoxLayout *details() const { return m_detailsLayout; }
    // isVisible() is also false while a parent is hidden, for example behind the loading spinner,
    // so the answer holds only for an entry that is on screen.
    bool isExpanded() const { return m_details->isVisible(); }
    void setExpanded(bool expanded)
    {
        m_details->setVisible(expanded);
        m_header->setTrailingIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    }

private:
    // Plain pointers are enough here: the header and the details area are children of the entry
    // and are deleted with it.
    ListTile *m_header;
    QWidget *m_details;
    QVBoxLayout *m_detailsLayout;
};

} // namespace

MapManagementScreen::MapManagementScreen(TileCacheService &tileCacheService, std::optional<MapLayer> initialLayer,
                                         std::optional<LatLngBounds> initialBounds, std::optional<int> initialZoom,
                                         QWidget *parent)
    : ScopedPage(parent), tileCacheService(tileCacheService), initialLayer(std::move(initialLayer)),
      initialBounds(initialBounds), initialZoom(initialZoom)
{
    // Has to come before the build, because the download card reads the chosen layer and both zoom
    // levels while it is being made.
    _initDownloadChoices();
    // Without a parent the build is left for later; the choices made above are then waiting in the
    // fields.
    if (parent)
        ensureBuilt();
}

MapManagementScreen::~MapManagementScreen() = default;

void MapManagementScreen::_initDownloadChoices()
{
    // An offline layer handed over by the map tab cannot be downloaded: the street map stands in.
    _selectedLayer = MapLayer::onlineLayer(MapLayerType::openStreetMap);
    // Both marks of an offline layer are checked, so either one is enough to keep the street map.
    if (initialLayer && !initialLayer->isVector && initialLayer->type != MapLayerType::vectorMbtiles)
        _selectedLayer = *initialLayer;
    // Offers two levels on each side of the map's zoom: 10 gives 8 to 12 if both are within the
    // limits. Close to a limit the clamp shortens the span instead of moving it. Without an
    // initial zoom both fields keep their defaults.
    if (initialZoom) {
        _minZoom = std::clamp(*initialZoom - 2, minDownloadZoom, maxDownloadZoom);
        _maxZoom = std::clamp(*initialZoom + 2, minDownloadZoom, maxDownloadZoom);
    }
}

void MapManagementScreen::buildPage()
{
    const AppLocalizations &l10n = localizations();
    Scaffold *scaffold = makeScaffold(l10n.mapManagement());

    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("mapManagementBody"));
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgress(loading), 0, Qt::AlignCenter);
    loading->setObjectName(QStringLiteral("mapManagementLoading"));
    // The order of the two addWidget() calls matters: _refresh() selects index 0, this spinner,
    // while loading and index 1, the cards, otherwise.
    m_body->addWidget(loading);

    auto *column = new ScrollBody;
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(kCardSpacing);
    cards->addWidget(_buildStatisticsCard());
    cards->addWidget(_buildMbtilesCard());
    cards->addWidget(_buildImportExportCard());
    cards->addWidget(_buildDownloadCard());
    cards->addWidget(_buildActionsCard());
    // Takes up the spare height, so that on a tall page the cards stay at the top at their natural
    // size.
    cards->addStretch(1);
    m_body->addWidget(makeScrollArea(column, m_body, QStringLiteral("mapManagementScroll")));
    scaffold->setBody(m_body);

    // Brings the new widgets in line with the starting fields. It needs all five cards to exist,
    // because it sets buttons, sliders and rows across them.
    _refresh();
    // Once the page stands on the stack (it is built before the push).
    whenShownLater([this] {
        // Both loaders return at once on a page that is not shown, so calling them directly from
        // the build would load nothing. Neither is awaited: the second starts as soon as the first
        // one suspends.
        _loadCacheStats();
        _loadMbtilesFiles();
    });
}

// ---- Cards -----------------------------------------------------------------------------------------

QWidget *MapManagementScreen::_buildStatisticsCard()
{
    const AppLocalizations &l10n = localizations();
    QVBoxLayout *column = nullptr;
    Card *card = makeCard(column, "statisticsCard");
    IconButton *refresh = nullptr;
    column->addLayout(headerWithRefresh(l10n.cacheStatistics(), card, refresh, "refreshStatistics"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { _loadCacheStats(); });
    // The rows get a container of their own, so _refreshStatistics() can empty its layout
    // completely without touching the header and its refresh button.
    m_statsRows = new QWidget(card);
    m_statsLayout = new QVBoxLayout(m_statsRows);
    m_statsLayout->setContentsMargins(0, 0, 0, 0);
    m_statsLayout->setSpacing(4);
    column->addWidget(m_statsRows);
    return card;
}

QWidget *MapManagementScreen::_buildStatRow(const QString &iconName, const QString &label, const QString &value,
                                            const char *name)
{
    auto *row = new QWidget(m_statsRows);
    row->setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(new IconView(iconName, 20, scheme().primary, row));
    // The stretch goes to the label, which pushes the value to the right edge and lines up the
    // values of all rows.
    layout->addWidget(makeLabel(label, TextStyle::bodyMedium, row), 1);
    auto *text = makeLabel(value, TextStyle::bodyMedium, row, true);
    text->setObjectName(QStringLiteral("statValue"));
    layout->addWidget(text);
    return row;
}

QWidget *MapManagementScreen::_buildMbtilesCard()
{
    const AppLocalizations &l10n = localizations();
    QVBoxLayout *column = nullptr;
    Card *card = makeCard(column, "mbtilesCard");
    IconButton *refresh = nullptr;
    column->addLayout(headerWithRefresh(l10n.offlineVectorMaps(), card, refresh, "refreshMbtiles"));
    connect(refresh, &QAbstractButton::clicked, this, [this] { _loadMbtilesFiles(); });
    column->addWidget(note(l10n.offlineVectorMapsDescription(), card));
    // As with the statistics, a separate container lets the list be emptied and rebuilt while the
    // notes and the import button around it stay.
    m_mbtilesList = new QWidget(card);
    m_mbtilesLayout = new QVBoxLayout(m_mbtilesList);
    m_mbtilesLayout->setContentsMargins(0, 8, 0, 8);
    m_mbtilesLayout->setSpacing(0);
    column->addWidget(m_mbtilesList);
    addWideButton(column, this, l10n.importMbtiles(), QStringLiteral("upload"), Button::Variant::tonal, "importMbtiles",
                  [this] { _importMbtilesFile(); });
    column->addWidget(note(l10n.importMbtilesNote(), card));
    return card;
}

QWidget *MapManagementScreen::_buildInfoRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("infoRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto *name = makeLabel(label + QLatin1Char(':'), TextStyle::bodySmall, row, true);
    name->setObjectName(QStringLiteral("infoRowLabel"));
    // Aligned to the top so that the label stays level with the first line of a value that runs
    // over several lines.
    layout->addWidget(name, 0, Qt::AlignTop);
    auto *text = makeLabel(value, TextStyle::bodySmall, row, false, true);
    text->setObjectName(QStringLiteral("infoRowValue"));
    layout->addWidget(text, 1, Qt::AlignTop);
    return row;
}

QWidget *MapManagementScreen::_buildImportExportCard()
{
    const AppLocalizations &l10n = localizations();
    QVBoxLayout *column = nullptr;
    Card *card = makeCard(column, "importExportCard", l10n.importExportCachedTiles());
    column->addWidget(note(l10n.importExportDescription(), card));
    // This button and the import button below are kept in fields because _refresh() disables them
    // during a load or a download.
    m_exportButton = addWideButton(column, this, l10n.exportTilesToFile(), QStringLiteral("upload"), Button::Variant::tonal,
                                   "exportTiles", [this] { _exportTiles(); });
    column->addWidget(note(l10n.exportNote(), card));
    m_importButton = addWideButton(column, this, l10n.importTilesFromFile(), QStringLiteral("download"),
                                   Button::Variant::tonal, "importTiles", [this] { _importTiles(); });
    column->addWidget(note(l10n.importNote(), card));
    return card;
}

QWidget *MapManagementScreen::_buildDownloadCard()
{
    const AppLocalizations &l10n = localizations();
    QVBoxLayout *column = nullptr;
    Card *card = makeCard(column, "downloadCard", l10n.downloadRegion());

    auto *layerCaption = makeLabel(l10n.mapLayer(), TextStyle::bodySmall, card);
    layerCaption->setTextColor(scheme().onSurfaceVariant);
    column->addWidget(layerCaption);
    m_layerChoice = new QComboBox(card);
    m_layerChoice->setObjectName(QStringLiteral("layerChoice"));
    // The entries are added in the order of this list, so a combo box index is also an index into
    // onlineLayers(). The handler below and selectLayer() both depend on that.
    const QList<MapLayer> &layers = MapLayer::onlineLayers();
    for (const MapLayer &layer : layers)
        m_layerChoice->addItem(layer.getLocalizedName(l10n));
    // Looks for the entry by type. If none matches, the box stays on its first entry while
    // _selectedLayer keeps its own value.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers[i].type == _selectedLayer.type)
            m_layerChoice->setCurrentIndex(int(i));
    }
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so
    // selectLayer() can move the box without being called again by it.
    connect(m_layerChoice, &QComboBox::activated, this, [this](int index) {
        const QList<MapLayer> &all = MapLayer::onlineLayers();
        if (index >= 0 && index < all.size())
            selectLayer(all[index]);
    });
    column->addWidget(m_layerChoice);

    auto *boundsTitle = makeLabel(l10n.regionBounds(), TextStyle::titleSmall, card, true);
    boundsTitle->setContentsMargins(0, 8, 0, 0);
    column->addWidget(boundsTitle);
    // Four decimals are about 10 m: plenty for a region, and short enough to read and edit.
    const auto text = [this](double value, const QString &fallback) {
        // Tests whether bounds were given at all, not their values, so a real coordinate of 0 is
        // still shown as a number. A latitude of 46.05 becomes "46.0500".
        return initialBounds ? bw::formatFixed(value, 4) : fallback;
    };
    // The default-made bounds only give the calls below something to read; without initial bounds
    // their values are dropped in favour of the fallback text.
    const LatLngBounds bounds = initialBounds.value_or(LatLngBounds{});
    _northController = boundField(l10n.north(), kDefaultNorth, text(bounds.north(), kDefaultNorth), card, "northField");
    _southController = boundField(l10n.south(), kDefaultSouth, text(bounds.south(), kDefaultSouth), card, "southField");
    _eastController = boundField(l10n.east(), kDefaultEast, text(bounds.east(), kDefaultEast), card, "eastField");
    _westController = boundField(l10n.west(), kDefaultWest, text(bounds.west(), kDefaultWest), card, "westField");
    for (const auto &[first, second] : {std::pair{_northController, _southController}, std::pair{_eastController, _westController}}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(first, 1);
        row->addWidget(second, 1);
        column->addLayout(row);
    }

    auto *zoomTitle = makeLabel(l10n.zoomLevels(), TextStyle::titleSmall, card, true);
    zoomTitle->setContentsMargins(0, 8, 0, 0);
    column->addWidget(zoomTitle);
    auto *sliders = new QHBoxLayout;
    sliders->setSpacing(16);
    // Fills one caption and one slider field through its references. The caption starts empty,
    // since _refreshDownload() writes the text with the current level.
    const auto slider = [&](PlainLabel *&caption, Slider *&control, int value, const char *name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(0);
        caption = makeLabel(QString(), TextStyle::bodyMedium, card);
        box->addWidget(caption);
        control = new Slider(card);
        control->setObjectName(QString::fromLatin1(name));
        // The third argument is the distance between the limits, which makes one step for each
        // whole level: limits of 1 and 19 would give 18.
        control->setRange(minDownloadZoom, maxDownloadZoom, maxDownloadZoom - minDownloadZoom);
        control->setValue(value);
        control->setLabelFormatter([](double v) { return QString::number(qRound(v)); });
        box->addWidget(control);
        sliders->addLayout(box, 1);
    };
    slider(m_minCaption, m_minSlider, _minZoom, "minZoomSlider");
    slider(m_maxCaption, m_maxSlider, _maxZoom, "maxZoomSlider");
    // Connected only after both sliders exist and hold their starting values: the setters end in
    // _refresh(), which reads both. The slider works with doubles, hence the rounding to a whole
    // level.
    connect(m_minSlider, &Slider::valueChanged, this, [this](double value) { setMinZoom(qRound(value)); });
    connect(m_maxSlider, &Slider::valueChanged, this, [this](double value) { setMaxZoom(qRound(value)); });
    column->addLayout(sliders);

    auto *box = new Surface(card);
    box->setObjectName(QStringLiteral("downloadProgressBox"));
    box->setCornerRadius(8);
    // Passed as a function, not as a fixed colour, so scheme() is read each time the fill is asked
    // for.
    box->setFill([] { return withOpacity(scheme().primaryContainer, 0.5); });
    box->setFrameShape(QFrame::NoFrame);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(8);
    auto *statusRow = new QHBoxLayout;
    m_statusLine = makeLabel(QString(), TextStyle::bodyMedium, box, false, true);
    m_statusLine->setObjectName(QStringLiteral("downloadStatus"));
    statusRow->addWidget(m_statusLine, 1);
    m_percentLabel = makeLabel(QString(), TextStyle::bodyMedium, box, true);
    m_percentLabel->setObjectName(QStringLiteral("downloadPercent"));
    statusRow->addWidget(m_percentLabel);
    boxLayout->addLayout(statusRow);
    m_progressBar = new QProgressBar(box);
    m_progressBar->setObjectName(QStringLiteral("downloadProgressBar"));
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setTextVisible(false);
    boxLayout->addWidget(m_progressBar);
    m_progressBox = box;
    column->addWidget(box);

    // This button and the download button below share one place in the card: _refreshDownload()
    // shows this one during a download and the other one when idle.
    m_cancelButton = addWideButton(column, this, l10n.cancelDownload(), QStringLiteral("cancel"), Button::Variant::filled,
                                   "cancelDownload", [this] { _cancelDownload(); });
    m_cancelButton->setColor(material::red());
    m_downloadButton = addWideButton(column, this, l10n.downloadRegionButton(), QStringLiteral("download"),
                                     Button::Variant::filled, "downloadRegion", [this] { _downloadRegion(); });
    column->addWidget(note(l10n.downloadNote(), card));
    return card;
}

QWidget *MapManagementScreen::_buildActionsCard()
{
    const AppLocalizations &l10n = localizations();
    QVBoxLayout *column = nullptr;
    Card *card = makeCard(column, "actionsCard", l10n.cacheManagement());
    m_clearButton = addWideButton(column, this, l10n.clearAllMaps(), QStringLiteral("delete_forever"), Button::Variant::outlined,
                                  "clearAllMaps", [this] { _clearCache(); });
    m_clearButton->setColor(material::red());
    return card;
}

// ---- Refresh ---------------------------------------------------------------------------------------

void MapManagementScreen::_refresh()
{
    // State may change before there are any widgets. It then simply stays in the fields, and the
    // call at the end of buildPage() shows it.
    if (!isBuilt() || !m_body)
        return;
    m_body->setCurrentIndex(_isLoading ? 0 : 1);
    _refreshStatistics();
    _refreshMbtilesList();
    _refreshDownload();
    // An archive import or export must not overlap with a download or another load, so either flag
    // turns both buttons off.
    const bool busy = _isDownloading || _isLoading;
    m_exportButton->setEnabled(!busy);
    m_importButton->setEnabled(!busy);
    // Loading needs no check here, because the spinner covers this card for as long as _isLoading
    // is set.
    m_clearButton->setEnabled(!_isDownloading);
}

void MapManagementScreen::_refreshStatistics()
{
    // An empty layout has shown nothing yet: every state below shows at least one row.
    if (m_statsLayout->count() > 0 && m_shownStats == _cacheStats)
        return;
    // Remembers what the rows show. A download calls _refresh() with every progress report, and
    // the comparison above keeps that from rebuilding unchanged rows each time.
    m_shownStats = _cacheStats;
    const AppLocalizations &l10n = localizations();
    // takeAt() hands over the layout item, and deleting the item does not delete its widget. Both
    // have to go, or the old rows would stay on the card under the new ones.
    while (QLayoutItem *item = m_statsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // No statistics means that no load has succeeded yet. An empty cache is a different case and
    // gets its rows, with a count of 0.
    if (!_cacheStats) {
        auto *empty = makeLabel(l10n.noCacheStatistics(), TextStyle::bodyMedium, m_statsRows);
        empty->setObjectName(QStringLiteral("noCacheStatistics"));
        empty->setTextColor(greyText());
        m_statsLayout->addWidget(empty);
        return;
    }
    const QVariantMap &stats = *_cacheStats;
    // Missing entries have fallbacks, so an empty map still gives three full rows: "0", "0.00 MB"
    // and "Unknown".
    const QString tiles = QString::number(stats.value(QStringLiteral("tileCount"), 0).toLongLong());
    const QString size = bw::formatFixed(stats.value(QStringLiteral("sizeMB"), 0.0).toDouble(), 2) + QStringLiteral(" MB");
    const QString name = stats.contains(QStringLiteral("storeName")) ? stats.value(QStringLiteral("storeName")).toString()
                                                                    : QStringLiteral("Unknown");
    m_statsLayout->addWidget(_buildStatRow(QStringLiteral("grid_on"), l10n.totalTiles(), tiles, "totalTilesRow"));
    m_statsLayout->addWidget(_buildStatRow(QStringLiteral("storage"), l10n.cacheSize(), size, "cacheSizeRow"));
    m_statsLayout->addWidget(_buildStatRow(QStringLiteral("label"), l10n.storeName(), name, "storeNameRow"));
}

void MapManagementScreen::_refreshMbtilesList()
{
    // An entry the user opened stays open while the list stays the same.
    if (m_mbtilesLayout->count() > 0 && m_shownMbtiles == _mbtilesFiles)
        return;
    // The copy is what the next refresh compares with. It is set before the rebuild, so the list
    // and the copy describe the same files.
    m_shownMbtiles = _mbtilesFiles;
    const AppLocalizations &l10n = localizations();
    while (QLayoutItem *item = m_mbtilesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The placeholder is a widget in the same layout, so the next change removes it in the same
    // way as the entries.
    if (_mbtilesFiles.isEmpty()) {
        auto *empty = new QWidget(m_mbtilesList);
        empty->setObjectName(QStringLiteral("noMbtilesFiles"));
        auto *row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(new IconView(QStringLiteral("map"), 24, greyText(), empty));
        auto *text = makeLabel(l10n.noMbtilesFiles(), TextStyle::bodyMedium, empty, false, true);
        text->setTextColor(greyText());
        row->addWidget(text, 1);
        m_mbtilesLayout->addWidget(empty);
        return;
    }
    // as_const keeps the loop from detaching the Qt list, which would copy its records for
    // nothing.
    for (const MbtilesMetadata &record : std::as_const(_mbtilesFiles)) {
        auto *entry = new MbtilesEntry(record, m_mbtilesList);
        QVBoxLayout *details = entry->details();
        // This is the details area and not the entry itself, so everything added below is hidden
        // until the entry is opened.
        QWidget *parent = details->parentWidget();
        if (record.description) {
            auto *description = makeLabel(*record.description, TextStyle::bodySmall, parent, false, true);
            description->setObjectName(QStringLiteral("mbtilesDescription"));
            description->setTextColor(greyText());
            details->addWidget(description);
        }
        details->addWidget(_buildInfoRow(l10n.zoomLevels(),
                                         zoomText(record.minZoom) + QStringLiteral(" - ") + zoomText(record.maxZoom), parent));
        if (record.bounds)
            details->addWidget(_buildInfoRow(l10n.bounds(), *record.bounds, parent));
        if (record.isVector()) {
            details->addWidget(_buildInfoRow(l10n.type(), l10n.vectorTiles(), parent));
            details->addWidget(
                _buildInfoRow(l10n.schema(), _mbtilesService.getVectorSchema(record).value_or(l10n.unknown()), parent));
        }
        auto *deleteButton = new Button(l10n.delete_(), Button::Variant::text, parent);
        deleteButton->setObjectName(QStringLiteral("deleteMbtiles"));
        deleteButton->setIconName(QStringLiteral("delete"));
        deleteButton->setColor(material::red());
        // The record is captured by copy, because the loop variable refers into _mbtilesFiles,
        // which a later load replaces.
        connect(deleteButton, &QAbstractButton::clicked, this, [this, record] { _deleteMbtilesFile(record); });
        details->addWidget(deleteButton, 0, Qt::AlignRight);
        m_mbtilesLayout->addWidget(entry);
    }
}

void MapManagementScreen::_refreshDownload()
{
    const AppLocalizations &l10n = localizations();
    const bool idle = !_isDownloading;
    // A running download works with the values that _downloadRegion() passed on at its start.
    // Changing the inputs would have no effect on it, so they are locked until it ends.
    m_layerChoice->setEnabled(idle);
    for (TextField *field : {_northController, _southController, _eastController, _westController})
        field->setEnabled(idle);
    m_minSlider->setEnabled(idle);
    m_maxSlider->setEnabled(idle);
    // Sets a slider only when its rounded level differs, which ends the round trip through
    // valueChanged. With levels 8 and 12, dragging the minimum to 15 raises _maxZoom to 15; the
    // second slider is moved from 12 to 15, its signal leads back here, and by then both sliders
    // match.
    if (qRound(m_minSlider->value()) != _minZoom)
        m_minSlider->setValue(_minZoom);
    if (qRound(m_maxSlider->value()) != _maxZoom)
        m_maxSlider->setValue(_maxZoom);
    setPlainText(m_minCaption, l10n.minZoom(_minZoom));
    setPlainText(m_maxCaption, l10n.maxZoom(_maxZoom));
    m_progressBox->setVisible(_isDownloading);
    setPlainText(m_statusLine, _statusMessage.value_or(l10n.downloadingDots()));
    setPlainText(m_percentLabel, bw::formatFixed(_downloadProgress, 1) + QLatin1Char('%'));
    // Only the bar is clamped; the label above prints the percentage as reported. 37.5 gives 0.375
    // * 10000 = step 3750, and anything above 100 fills the bar without leaving its range.
    m_progressBar->setValue(int(std::lround(std::clamp(_downloadProgress, 0.0, 100.0) / 100.0 * kProgressSteps)));
    m_cancelButton->setVisible(_isDownloading);
    m_downloadButton->setVisible(idle);
}

void MapManagementScreen::setMinZoom(int zoom)
{
    // The new level wins and takes the other one along, so the minimum never ends up above the
    // maximum: 8 to 12 with a new minimum of 14 becomes 14 to 14. The download limits are not
    // applied here; _downloadRegion() checks them.
    _minZoom = zoom;
    if (_maxZoom < zoom)
        _maxZoom = zoom;
    _refresh();
}

void MapManagementScreen::setMaxZoom(int zoom)
{
    // The mirror image of setMinZoom(): 8 to 12 with a new maximum of 6 becomes 6 to 6.
    _maxZoom = zoom;
    if (_minZoom > zoom)
        _minZoom = zoom;
    _refresh();
}

void MapManagementScreen::selectLayer(const MapLayer &layer)
{
    // Set even when the combo box does not exist yet; the download card then takes its starting
    // entry from this field. No refresh is needed, as the loop below updates the only widget that
    // shows the layer.
    _selectedLayer = layer;
    const QList<MapLayer> &layers = MapLayer::onlineLayers();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers[i].type == layer.type && m_layerChoice && m_layerChoice->currentIndex() != int(i))
            m_layerChoice->setCurrentIndex(int(i));
    }
}

void MapManagementScreen::_showBar(const QString &text, int kind)
{
    // A message for a page that is not shown is dropped, not kept for later. `kind` is a BarKind
    // passed as an int.
    if (isShown())
        showBar(this, text, BarKind(kind));
}

void MapManagementScreen::_showError(const QString &text) { _showBar(text, int(BarKind::error)); }

void MapManagementScreen::_setLoading(bool loading)
{
    _isLoading = loading;
    _refresh();
}

void MapManagementScreen::_failed(const QString &text)
{
    // Leaves the loading state first, so the cards are back when the message appears and no
    // failure leaves the spinner running.
    _setLoading(false);
    _showError(text);
}

// ---- Statistics and MBTiles ------------------------------------------------------------------------

QCoro::Task<> MapManagementScreen::_loadCacheStats()
{
    // Gives up without setting any state, so a page that is not shown is not left in the loading
    // state.
    if (!isShown())
        co_return;
    // The page may be closed or destroyed while the coroutine is suspended. That is why the guard
    // is taken before the wait and asked right after it, in the error path as well.
    PageGuard guard(this);
    _setLoading(true);
    try {
        const QVariantMap stats = co_await tileCacheService.getStoreStats();
        if (!guard.shown())
            co_return;
        // Replaced only after a successful load; when loading fails, the figures from the last
        // success stay in place.
        _cacheStats = stats;
        _setLoading(false);
    } catch (const std::exception &error) {
        if (!guard.shown())
            co_return;
        _statusMessage = localizations().errorLoadingStats(bw::errorText(error));
        _setLoading(false);
    }
}

QCoro::Task<> MapManagementScreen::_loadMbtilesFiles()
{
    // Unlike _loadCacheStats(), this one does not set _isLoading, so the cards stay visible while
    // the files are read.
    if (!isShown())
        co_return;
    PageGuard guard(this);
    try {
        const QList<MbtilesMetadata> files = co_await _mbtilesService.getAllMetadata();
        if (!guard.shown())
            co_return;
        // The old list stays until the new one has arrived in full, and _refresh() then rebuilds
        // the entries only if something changed.
        _mbtilesFiles = files;
        _refresh();
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error loading MBTiles files: ") + bw::errorText(error));
        // The list below would otherwise say that there are no offline maps.
        if (guard.shown())
            _showError(bw::errorText(error));
    }
}

QCoro::Task<> MapManagementScreen::_importMbtilesFile()
{
    PageGuard guard(this);
    try {
        const QStringList extensions{QStringLiteral("mbtiles")};
        const QStringList picked = co_await bw::FilePicker::instance().pickFiles(this, QString(), extensions);
        // An empty selection means that the user picked nothing, which is no error: the method
        // ends without a message and before the spinner appears.
        if (picked.isEmpty() || !guard.shown())
            co_return;
        _setLoading(true);
        const std::optional<QString> imported = co_await _mbtilesService.importMbtilesFile(picked.front());
        if (!guard.shown())
            co_return;
        // Loading ends here, because the reload in _afterMbtilesChange() does not touch that flag.
        _setLoading(false);
        const QString failed = localizations().failedToImportMbtiles();
        const QString done = localizations().mbtilesImportedSuccessfully();
        // The service can fail in two ways: without a value, which is reported through the
        // `failed` text here, or with an exception, whose own text is added in the catch block.
        co_await _afterMbtilesChange(imported.has_value(), failed, done);
    } catch (const std::exception &error) {
        if (guard.shown())
            _failed(localizations().failedToImportMbtiles() + QStringLiteral(": ") + bw::errorText(error));
    }
}

QCoro::Task<> MapManagementScreen::_afterMbtilesChange(bool changed, QString failure, QString success)
{
    // Nothing has changed on a failure, so the list is not read again. The two texts are taken by
    // value, which lets the coroutine keep them across its wait.
    if (!changed) {
        _showError(failure);
        co_return;
    }
    PageGuard guard(this);
    // Awaited before the success bar, so the list already shows the change when the message
    // appears. The reload handles its own errors and does not throw them on to here.
    co_await _loadMbtilesFiles();
    if (guard.shown())
        _showBar(success, int(BarKind::success));
}

// Takes the record by value, because the coroutine outlasts the click: rebuilding the list deletes
// the button, and with it the copy held by its handler.
QCoro::Task<> MapManagementScreen::_deleteMbtilesFile(MbtilesMetadata record)
{
    PageGuard guard(this);
    try {
        const AppLocalizations &l10n = localizations();
        const ConfirmSpec spec{.title = l10n.deleteMbtilesConfirmTitle(),
                               .text = l10n.deleteMbtilesConfirmMessage(record.name),
                               .confirmText = l10n.delete_(),
                               .cancelText = l10n.cancel(),
                               .destructive = true};
        const std::optional<bool> answer = co_await confirm(this, spec);
        // The answer is optional, and comparing it with true turns down both a "no" and a dialog
        // closed without an answer.
        if (answer != true || !guard.shown())
            co_return;
        _setLoading(true);
        const bool deleted = co_await _mbtilesService.deleteMbtilesFile(record.file);
        if (!guard.shown())
            co_return;
        _setLoading(false);
        const QString failed = localizations().failedToDeleteMbtiles();
        const QString done = localizations().mbtilesDeletedSuccessfully();
        co_await _afterMbtilesChange(deleted, failed, done);
    } catch (const std::exception &error) {
        if (guard.shown())
            _failed(localizations().failedToDeleteMbtiles() + QStringLiteral(": ") + bw::errorText(error));
    }
}

// ---- Tile archives ---------------------------------------------------------------------------------

QCoro::Task<> MapManagementScreen::_exportTiles()
{
    PageGuard guard(this);
    try {
        const qint64 cached = co_await tileCacheService.getCachedTileCount();
        if (!guard.shown())
            co_return;
        // Checked before the spinner and before a file is written, so an empty cache leaves no
        // archive behind.
        if (cached == 0) {
            _showError(localizations().noTilesToExport());
            co_return;
        }
        _setLoading(true);
        const QString folder = QDir::tempPath();
        // The throw lands in the catch block of this method, where _failed() also ends the loading
        // state that was set just before.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw failure(QStringLiteral("No temporary folder"));
        // The time in milliseconds sets exports apart: at 1700000000000 the name is
        // brimwave_tiles_1700000000000.qelt.
        const QString path = folder + QStringLiteral("/brimwave_tiles_") + QString::number(bw::Clock::instance().nowMs())
            + QStringLiteral(".qelt");
        const qint64 count = co_await tileCacheService.exportStore(path);
        if (!guard.shown())
            co_return;
        _setLoading(false);
        // The export returned a count, but the share step needs the file itself, so its presence
        // is checked before the path is handed on.
        if (!QFileInfo::exists(path)) {
            _showError(QStringLiteral("Export file not found"));
            co_return;
        }
        const QStringList paths{path};
        const QString text = QStringLiteral("Exported ") + QString::number(count) + QStringLiteral(" map tiles");
        const QString subject = QStringLiteral("Brimwave Map Tiles Export");
        // The page's rectangle in screen coordinates tells the share service where the request
        // came from. A page without a visible area passes a null rectangle instead.
        const QRect origin = isVisible() && !size().isEmpty() ? QRect(mapToGlobal(QPoint(0, 0)), size()) : QRect();
        const bw::ShareStatus status = co_await bw::ShareService::instance().shareFiles(paths, text, subject, origin);
        if (!guard.shown())
            co_return;
        // Being unable to share counts as a failure and goes to the catch block. Success gets a
        // bar, and any other status ends the export without a message.
        if (status == bw::ShareStatus::unavailable)
            throw failure(QStringLiteral("Sharing is not available"));
        if (status == bw::ShareStatus::success)
            _showBar(localizations().exportSuccess(int(count)), int(BarKind::success));
    } catch (const std::exception &error) {
        if (guard.shown())
            _failed(localizations().exportFailed(bw::errorText(error)));
    }
}

QCoro::Task<> MapManagementScreen::_importTiles()
{
    PageGuard guard(this);
    try {
        const QStringList extensions{QStringLiteral("qelt")};
        const QString title = localizations().selectImportFile();
        const QStringList picked = co_await bw::FilePicker::instance().pickFiles(this, title, extensions);
        if (picked.isEmpty() || !guard.shown())
            co_return;
        _setLoading(true);
        const QString path = picked.front();
        // Listing the stores only feeds the log. The inner try keeps a failure there from stopping
        // the import, which makes its own attempt at the file.
        try {
            const QStringList stores = co_await tileCacheService.listArchiveStores(path);
            logDebug(QStringLiteral("Archive contains stores: [") + stores.join(QStringLiteral(", ")) + u']');
        } catch (const std::exception &error) {
            logDebug(QStringLiteral("Could not list stores: ") + bw::errorText(error));
        }
        const QVariantMap result = co_await tileCacheService.importStore(path);
        if (!guard.shown())
            co_return;
        _setLoading(false);
        // The import changes the totals, so they are read again before the success message. This
        // call turns the spinner on and off by itself.
        co_await _loadCacheStats();
        // The bar states how many stores were taken in; if the result has no such entry, toInt()
        // makes it 0.
        if (guard.shown())
            _showBar(localizations().importSuccess(result.value(QStringLiteral("successfulStores")).toInt()),
                     int(BarKind::success));
    } catch (const std::exception &error) {
        if (guard.shown())
            _failed(localizations().importFailed(bw::errorText(error)));
    }
}

QCoro::Task<> MapManagementScreen::_clearCache()
{
    PageGuard guard(this);
    try {
        const AppLocalizations &l10n = localizations();
        const ConfirmSpec spec{.title = l10n.clearAllMaps(),
                               .text = l10n.clearMapsConfirmMessage(),
                               .confirmText = l10n.clear(),
                               .cancelText = l10n.cancel(),
                               .destructive = true};
        const std::optional<bool> answer = co_await confirm(this, spec);
        if (answer != true || !guard.shown())
            co_return;
        // Set only after the confirmation, so the cards stay visible behind the dialog and a
        // refusal has no state to undo.
        _setLoading(true);
        co_await tileCacheService.clearCache();
        if (!guard.shown())
            co_return;
        _setLoading(false);
        // Reads the figures again instead of setting them to zero, so the card shows what the
        // cache really reports after clearing.
        co_await _loadCacheStats();
        if (guard.shown())
            _showBar(localizations().cacheClearedSuccessfully(), int(BarKind::success));
    } catch (const std::exception &error) {
        if (guard.shown())
            _failed(localizations().clearCacheFailed(bw::errorText(error)));
    }
}

// ---- Region download -------------------------------------------------------------------------------

QCoro::Task<> MapManagementScreen::_downloadRegion()
{
    PageGuard guard(this);
    try {
        const AppLocalizations &l10n = localizations();
        // Values that could not be read stay empty here, which leaves it to the validation to
        // judge missing and out-of-range numbers in one place.
        const RegionBounds bounds{.north = readNumber(_northController->text()),
                                  .south = readNumber(_southController->text()),
                                  .east = readNumber(_eastController->text()),
                                  .west = readNumber(_westController->text())};
        const ValidationResult valid = ValidationService::instance().validateBounds(bounds);
        if (!valid.isValid) {
            _showError(valid.errorMessage.value_or(QString()));
            co_return;
        }
        const QString zoomRange = QStringLiteral("Zoom level must be between 1 and 19");
        // The setters take any level, so the range is checked again here, before the service sees
        // it.
        if (_minZoom < minDownloadZoom || _minZoom > maxDownloadZoom) {
            _showError(l10n.minZoomError(zoomRange));
            co_return;
        }
        if (_maxZoom < minDownloadZoom || _maxZoom > maxDownloadZoom) {
            _showError(l10n.maxZoomError(zoomRange));
            co_return;
        }
        if (_maxZoom < _minZoom) {
            _showError(l10n.minZoomGreaterThanMax());
            co_return;
        }
        // Dereferencing needs all four values, so this must stay behind the validation. The
        // corners go in as south-west and then north-east: with the default texts, 46.0/14.4 and
        // 46.1/14.6.
        const LatLngBounds region{LatLng{*bounds.south, *bounds.west}, LatLng{*bounds.north, *bounds.east}};
        if (!guard.shown())
            co_return;
        // All three fields are set before the refresh, so the progress box opens at 0 % with a
        // starting text and not with the remains of an earlier run.
        _isDownloading = true;
        _downloadProgress = 0;
        _statusMessage = l10n.startingDownload();
        _refresh();

        // The service holds the callback and may call it when the page no longer exists. The
        // QPointer turns null at that point, which a captured `this` would not.
        const QPointer<MapManagementScreen> page(this);
        const std::function<void(double)> onProgress = [page](double percentage) {
            logDebug(QStringLiteral("UI received progress update: ") + bw::formatDouble(percentage) + u'%');
            if (page && page->isShown())
                page->_onDownloadProgress(percentage);
        };
        // Copies in the coroutine's frame, so this download keeps its layer and levels even if
        // selectLayer() or a zoom setter is called during the wait.
        const MapLayer layer = _selectedLayer;
        const int minZoom = _minZoom;
        const int maxZoom = _maxZoom;
        co_await tileCacheService.downloadRegion(region, layer, minZoom, maxZoom, onProgress);
        if (!guard.shown())
            co_return;
        const QString status = localizations().downloadCompletedSuccessfully();
        const QString done = localizations().mapDownloadCompleted();
        co_await _afterDownload(status, done, int(BarKind::success));
    } catch (const std::exception &error) {
        if (guard.shown())
            _downloadFailed(localizations().downloadFailed(bw::errorText(error)));
    }
}

QCoro::Task<> MapManagementScreen::_afterDownload(QString status, QString bar, int kind)
{
    // Cleared before the statistics are loaded, so the progress box and the cancel button are gone
    // and the inputs are unlocked by the time the cards return.
    _isDownloading = false;
    _statusMessage = status;
    _refresh();
    PageGuard guard(this);
    // Tiles may have been added, after a cancelled download too, so both endings read the totals
    // again and only then show their bar.
    co_await _loadCacheStats();
    if (guard.shown())
        _showBar(bar, kind);
}

void MapManagementScreen::_downloadFailed(const QString &status)
{
    // The short way out for errors: the inputs come back and the text is shown at once, without
    // reading the statistics again.
    _isDownloading = false;
    _statusMessage = status;
    _refresh();
    _showError(status);
}

void MapManagementScreen::_onDownloadProgress(double percentage)
{
    // Runs for each report of the service while the page is shown. The full refresh stays cheap,
    // because the statistics and the file list skip their rebuild when nothing has changed.
    _downloadProgress = percentage;
    _statusMessage = localizations().downloadingMapTiles();
    _refresh();
}

QCoro::Task<> MapManagementScreen::_cancelDownload()
{
    if (!isShown())
        co_return;
    PageGuard guard(this);
    try {
        // Shown before the wait, so the click has a visible effect while the service is still
        // stopping the download.
        _statusMessage = localizations().cancellingDownload();
        _refresh();
        co_await tileCacheService.cancelDownload();
        if (!guard.shown())
            co_return;
        const QString status = localizations().downloadCancelled();
        const QString cancelled = localizations().cancel();
        // Uses the same ending as a completed download, but with a warning bar, since tiles
        // fetched up to this point may already count in the statistics.
        co_await _afterDownload(status, cancelled, int(BarKind::warning));
    } catch (const std::exception &error) {
        if (guard.shown())
            _downloadFailed(localizations().cancelFailed(bw::errorText(error)));
    }
}
