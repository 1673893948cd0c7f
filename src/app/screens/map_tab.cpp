/*
 * Shows the map with contacts, SAR markers, drawings and trail, and turns touches into camera
 * moves, drawings or a new marker sent as a message. Changes in the providers, a position fix or a
 * user's choice lead to a rebuild, which makes the layer list and the overlays afresh from the
 * members; a compass reading on an unturned map updates just its card. The view is made once the
 * tile cache attempt is over, and the camera is used once isMapReadyFlag is up, shortly after the
 * first frame. Settings, file listing and style load as coroutines that check after a wait that
 * the tab still lives.
 */
#include "screens/map_tab.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "heading/heading_source.h"
#include "l10n/localization_scope.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"
#include "mapview/network_tile_provider.h"
#include "mapview/web_mercator.h"
#include "net/network_module.h"
#include "prefs/preference_store.h"
#include "providers/app_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "screens/map_management_screen.h"
#include "screens/settings_screen.h"
#include "services/location_tracking_service.h"
#include "services/map_marker_service.h"
#include "services/mbtiles_service.h"
#include "ui/bottom_sheet.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/button.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/list_tile.h"
#include "ui/navigator.h"
#include "ui/switch.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "widgets/map/compass/compass_geometry.h"
#include "widgets/map/compass/compass_widget.h"
#include "widgets/map/compass/detailed_compass_dialog.h"
#include "widgets/map/drawing_toolbar.h"
#include "widgets/map/location_trail_layer.h"
#include "widgets/map/map_button.h"
#include "widgets/map/map_legend.h"
#include "widgets/map/trail_controls.h"
#include "widgets/map_debug_info.h"
#include "widgets/messages/outgoing_message.h"
#include "widgets/sar/sar_update_sheet.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// Keys of the preference store. A renamed key loses the stored value, and the tab starts with its
// default. The last two are shared with the settings page, which is why _saveSettings reads them
// again before it writes.
const QString kLastLatitude = QStringLiteral("map_last_latitude");
const QString kLastLongitude = QStringLiteral("map_last_longitude");
const QString kLastZoom = QStringLiteral("map_last_zoom");
const QString kLastLayerType = QStringLiteral("map_last_layer_type");
const QString kLastLayerName = QStringLiteral("map_last_layer_name");
const QString kShowLegend = QStringLiteral("map_show_legend");
const QString kRotateWithHeading = QStringLiteral("map_rotate_with_heading");
const QString kShowDebugInfo = QStringLiteral("map_show_debug_info");
const QString kFullscreen = QStringLiteral("map_fullscreen");
const QString kGpsUpdateDistance = QStringLiteral("map_gps_update_distance");
const QString kBackgroundTracking = QStringLiteral("background_tracking_enabled");

constexpr int kOverlayMargin = 16;
constexpr int kExitButtonTop = 60;
constexpr int kLegendTop = 80;
constexpr int kButtonGap = 8;

// One value for the whole process, made at the first call, so it does not depend on the order in
// which static objects are built. The tile template is read each time _baseLayer builds a raster
// layer, the style address each time _loadVectorTheme runs; a change shows from then on and not at
// once.
MapTab::NetworkOverrides &overrides()
{
    static MapTab::NetworkOverrides value;
    return value;
}

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

void logLine(const QString &line) { bw::logDebug(line); }

// The placeholders are filled with 0 on a copy, so that QUrl parses a finished address: a path of
// {z}/{x}/{y}.png is judged as 0/0/0.png. The host is compared whole and in lower case, so a
// longer name that merely begins with localhost is refused, and so is https.
bool isLoopbackTemplate(const QString &text)
{
    const QUrl url(QString(text).replace(QStringLiteral("{z}"), QStringLiteral("0"))
                       .replace(QStringLiteral("{x}"), QStringLiteral("0"))
                       .replace(QStringLiteral("{y}"), QStringLiteral("0")));
    const QString host = url.host().toLower();
    return url.isValid() && url.scheme() == QLatin1String("http")
        && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost"));
}

} // namespace

// ---- Construction and shut-down ----------------------------------------------------------------

void MapTab::setNetworkOverrides(NetworkOverrides value) { overrides() = std::move(value); }

const MapTab::NetworkOverrides &MapTab::networkOverrides() { return overrides(); }

// An unset or empty variable and a refused value both leave the override as it was. Call it before
// a tab builds its layers, or the first tiles come from the layer's own address.
void MapTab::applyLocalTileServerFromEnvironment()
{
    const QString value = qEnvironmentVariable("BW_TEST_TILE_URL");
    if (value.isEmpty())
        return;
    if (!isLoopbackTemplate(value)) {
        logLine(QStringLiteral("⚠️ [MapTab] BW_TEST_TILE_URL ignored: only http://127.0.0.1 or localhost is taken"));
        return;
    }
    overrides().tileUrlTemplate = value;
}

QByteArray MapTab::userAgent() { return SettingsScreen::applicationId.toUtf8(); }

// The members must stand before the start-up calls at the end, since those may run straight into
// _rebuild. The layer begins as OpenStreetMap, so there is something to draw when no settings can
// be read. The pending marker's key is made once per tab, which keeps it the same marker across
// rebuilds while its position changes.
MapTab::MapTab(std::function<void(bool)> onFullscreenChanged, std::function<void()> onNavigateToMessages,
               QWidget *parent)
    : QWidget(parent), onFullscreenChanged(std::move(onFullscreenChanged)),
      onNavigateToMessages(std::move(onNavigateToMessages)), m_mapController(new bw::map::MapController(this)),
      m_tileCache(std::make_unique<TileCacheService>()), m_markerService(&MapMarkerService::instance()),
      m_currentLayer(MapLayer::onlineLayer(MapLayerType::openStreetMap)),
      m_backgroundLocationService(new BackgroundLocationService(nullptr, this)),
      m_pendingMarkerKey(QStringLiteral("pending-sar-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_readyTimer(std::make_unique<bw::OneShotTimer>())
{
    setObjectName(QStringLiteral("mapTab"));
    // The providers are looked up once, here. Without a scope the page still works in part: the
    // code below tests each provider before use and leaves out what it would have supplied.
    if (bw::DependencyScope *scope = bw::findScope(this)) {
        m_contacts = &scope->read<ContactsProvider>();
        m_messages = &scope->read<MessagesProvider>();
        m_drawings = &scope->read<DrawingProvider>();
        m_mapProvider = &scope->read<MapProvider>();
        m_appProvider = &scope->read<AppProvider>();
        m_connection = &scope->read<ConnectionProvider>();
    }
    m_network = new bw::net::PlatformHttpClient({}, this);

    // The page: a progress view until the tile cache is set up, then the map; overlays above both.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_progress = new QWidget(m_stack);
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->addStretch(1);
    progressLayout->addWidget(new bw::ui::CircularProgress(m_progress), 0, Qt::AlignHCenter);
    progressLayout->addSpacing(16);
    auto *initializing = bw::ui::makeLabel(LocalizationScope::catalogueOf(this).initializingMap(),
                                           bw::ui::TextStyle::bodyMedium, m_progress);
    initializing->setAlignment(Qt::AlignCenter);
    progressLayout->addWidget(initializing);
    progressLayout->addStretch(1);
    m_stack->addWidget(m_progress);

    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    m_exitFullscreenButton = new MapButton(QStringLiteral("fullscreen_exit"), l10n.fullscreenMode(), this);
    connect(m_exitFullscreenButton, &QAbstractButton::clicked, this, [this] { _exitFullscreen(); });
    m_compass = new CompassWidget(0, false, this);
    connect(m_compass, &CompassWidget::tapped, this, [this] { _showDetailedCompass(); });
    m_legend = new MapLegend(0, 0, 0, 0, 0, this);
    m_buttonColumn = new QWidget(this);
    auto *column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kButtonGap);
    m_drawingToolbar = new DrawingToolbar(m_buttonColumn);
    column->addWidget(m_drawingToolbar, 0, Qt::AlignRight);
    m_centerButton = new MapButton(QStringLiteral("my_location"), l10n.myLocation(), m_buttonColumn);
    connect(m_centerButton, &QAbstractButton::clicked, this, [this] { _centerOnMe(); });
    m_trailControls = new TrailControls(m_buttonColumn);
    m_layersButton = new MapButton(QStringLiteral("layers"), l10n.selectMapLayer(), m_buttonColumn);
    connect(m_layersButton, &QAbstractButton::clicked, this, [this] { _showLayerSelector(); });
    m_fullscreenButton = new MapButton(QStringLiteral("fullscreen"), l10n.fullscreenMode(), m_buttonColumn);
    connect(m_fullscreenButton, &QAbstractButton::clicked, this, [this] { _toggleFullscreen(); });
    m_optionsButton = new MapButton(QStringLiteral("tune"), l10n.mapOptions(), m_buttonColumn);
    connect(m_optionsButton, &QAbstractButton::clicked, this, [this] { _showOptionsMenu(); });
    // The casts give the braced list one element type, without which the loop would not compile.
    // The order here is the order from top to bottom beneath the drawing toolbar.
    for (QWidget *button : {static_cast<QWidget *>(m_centerButton), static_cast<QWidget *>(m_trailControls),
                            static_cast<QWidget *>(m_layersButton), static_cast<QWidget *>(m_fullscreenButton),
                            static_cast<QWidget *>(m_optionsButton)})
        column->addWidget(button, 0, Qt::AlignRight);
    m_debugInfo = new MapDebugInfo(m_mapController, this);

    // The routes and the trail follow MapProvider; everything follows the other four.
    if (m_contacts)
        connect(m_contacts, &bw::ChangeNotifier::changed, this, [this] { _scheduleRebuild(); });
    if (m_messages)
        connect(m_messages, &bw::ChangeNotifier::changed, this, [this] { _scheduleRebuild(); });
    if (m_drawings)
        connect(m_drawings, &bw::ChangeNotifier::changed, this, [this] { _scheduleRebuild(); });
    if (m_appProvider)
        connect(m_appProvider, &bw::ChangeNotifier::changed, this, [this] { _scheduleRebuild(); });
    if (m_mapProvider)
        connect(m_mapProvider, &bw::ChangeNotifier::changed, this, [this] { _scheduleRebuild(); });
    connect(m_mapController, &bw::map::MapController::ready, this, [this] { _onMapControllerReady(); });

    // Start-up: the three steps run on their own; nothing waits for them here.
    _loadSettings();
    // _loadSettings has no wait in it and a QCoro task starts at once, so the settings are already
    // in the members here. A stored offline layer is thus known as pending before the listing
    // begins, and the listing completes the restore.
    _loadMbtilesLayers();
    _initializeTileCache();
    _setupLocationCallbacks();
    _startCompassTracking();
    QPointer<MapTab> guard(this);
    QMetaObject::invokeMethod(this, [guard] {
        if (guard)
            guard->_afterFirstFrame();
    }, Qt::QueuedConnection);
    _rebuild();
}

// Tears down in a fixed order. m_shuttingDown goes up first, so that a signal fired during the
// rest starts no rebuild. _saveMapPosition has no wait in it and is finished when it returns,
// while the controller can still answer. The view is deleted before the controller it was built
// on.
MapTab::~MapTab()
{
    m_shuttingDown = true;
    // The camera is read now, while the view still stands.
    _saveMapPosition();
    if (m_mapProvider)
        disconnect(m_mapProvider, nullptr, this, nullptr);
    if (m_compassSubscription) {
        m_compassSubscription->cancel();
        m_compassSubscription.reset();
    }
    // Only our own callback goes; one a later page set stays.
    LocationTrackingService::instance().onPositionUpdate.clear(m_positionToken);
    m_readyTimer.reset();
    delete m_mapView;
    delete m_mapController;
    // Only the tab's own instance counts as not initialised; the store and the app-wide one stay.
    m_tileProvider.reset();
    m_vectorProvider.reset();
    m_tileCache->dispose();
}

// A second connection to the same signal: the first one queues a rebuild, this one moves the
// camera directly. The background service has to be initialised before _restoreBackgroundTracking,
// which may start it at once.
void MapTab::_afterFirstFrame()
{
    if (m_mapProvider)
        connect(m_mapProvider, &bw::ChangeNotifier::changed, this, [this] { _handleMapNavigation(); });
    if (m_connection)
        m_backgroundLocationService->initialize(&m_connection->bleService());
    else
        m_backgroundLocationService->initialize(static_cast<BrimwaveBleService *>(nullptr));
    _restoreBackgroundTracking();
}

// ---- Derived values ------------------------------------------------------------------------------

std::optional<double> MapTab::_currentHeading() const
{
    // Both the last compass reading and the last position fix go in. An empty result means that no
    // heading is known; _updateCompassCard then passes 0 together with false, so that 0 is not
    // taken for north.
    return CompassGeometry::shownHeading(m_compassHeading, LocationTrackingService::instance().currentPosition());
}

// The angle by which buildLayers counter-turns the markers. It is 0 until the map is ready, when
// the rotation cannot be read and when it is not finite, so no NaN reaches the markers.
double MapTab::_getMapRotation() const
{
    if (!isMapReadyFlag || !m_mapController)
        return 0;
    try {
        const double rotation = m_mapController->rotation();
        return std::isfinite(rotation) ? rotation : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

LatLng MapTab::_calculateCenter(const QList<Contact> &contacts, const QList<SarMarker> &sarMarkers) const
{
    return m_markerService->calculateCenter(contacts, sarMarkers);
}

// Takes two latitude and longitude pairs but hands the service both latitudes first and then both
// longitudes. All four are doubles, so the compiler does not notice a swap.
double MapTab::_calculateDistanceInMeters(double lat1, double lon1, double lat2, double lon2) const
{
    return m_markerService->calculateDistance(lat1, lat2, lon1, lon2);
}

// ---- Settings -------------------------------------------------------------------------------------

QCoro::Task<void> MapTab::_loadSettings()
{
    QPointer<MapTab> guard(this);
    // All values are read into locals before any member changes, so an exception while reading
    // leaves the defaults whole. m_settingsLoaded then stays false, and _applySavedCameraOnce does
    // nothing.
    try {
        bw::PreferenceStore &prefs = bw::PreferenceStore::instance();
        const std::optional<double> latitude = prefs.getDouble(kLastLatitude);
        const std::optional<double> longitude = prefs.getDouble(kLastLongitude);
        const std::optional<double> zoom = prefs.getDouble(kLastZoom);
        const std::optional<qint64> layerType = prefs.getInt(kLastLayerType);
        const std::optional<QString> layerName = prefs.getString(kLastLayerName);
        const bool legend = prefs.getBool(kShowLegend).value_or(false);
        const bool rotate = prefs.getBool(kRotateWithHeading).value_or(false);
        const bool debug = prefs.getBool(kShowDebugInfo).value_or(false);
        const bool fullscreen = prefs.getBool(kFullscreen).value_or(false);
        const std::optional<double> distance = prefs.getDouble(kGpsUpdateDistance);
        const bool background = prefs.getBool(kBackgroundTracking).value_or(false);
        if (!guard)
            co_return;
        m_legendVisible = legend;
        m_rotateWithHeading = rotate;
        m_debugInfoVisible = debug;
        m_isFullscreen = fullscreen;
        m_gpsUpdateDistance = distance.value_or(defaultGpsUpdateDistance);
        m_backgroundTrackingEnabled = background;
        // A stored camera is taken only whole and only when it lies on the globe.
        if (latitude && longitude && zoom && bw::map::isValidPosition(LatLng{*latitude, *longitude})
            && std::isfinite(*zoom)) {
            m_savedCenter = LatLng{*latitude, *longitude};
            m_savedZoom = *zoom;
        }
        if (layerType) {
            // An index without a known type falls back to OpenStreetMap. A stored offline layer
            // cannot be shown yet, as it needs the file listing and a style, so OpenStreetMap
            // stands in and the name waits in m_pendingOfflineLayer.
            const std::optional<MapLayerType> type = mapLayerTypeFromIndex(*layerType);
            if (type && *type == MapLayerType::vectorMbtiles && layerName) {
                m_currentLayer = MapLayer::onlineLayer(MapLayerType::openStreetMap);
                m_pendingOfflineLayer = *layerName;
                _restoreOfflineLayer();
            } else {
                m_currentLayer = MapLayer::onlineLayer(type.value_or(MapLayerType::openStreetMap));
            }
        }
        m_settingsLoaded = true;
        _scheduleRebuild();
        _applySavedCameraOnce();
        // After the next frame, with the value it has then.
        QMetaObject::invokeMethod(this, [guard] {
            if (guard && guard->onFullscreenChanged)
                guard->onFullscreenChanged(guard->m_isFullscreen);
        }, Qt::QueuedConnection);
    } catch (const std::exception &error) {
        logLine(QStringLiteral("❌ [MapTab] Error loading map settings: ") + errorText(error));
    }
    co_return;
}

// Called after each change to the options or the layer; the camera is kept apart by
// _saveMapPosition. Nothing in it waits, so the writing is done when the call returns, although
// the callers drop the task.
QCoro::Task<void> MapTab::_saveSettings()
{
    try {
        bw::PreferenceStore &prefs = bw::PreferenceStore::instance();
        // The two shared keys may have been changed by the settings page since the tab read them:
        // what is stored now is written back, so a save never puts an older value in its place.
        if (const std::optional<double> distance = prefs.getDouble(kGpsUpdateDistance))
            m_gpsUpdateDistance = *distance;
        // The flag marks the case in which the tab itself has switched tracking off. Say the store
        // holds true and starting fails: _startBackgroundTracking sets the member to false, and
        // reading the store here would turn it back to true. The flag skips that reading for one
        // save and is then lowered.
        if (!m_backgroundTrackingTurnedOff) {
            if (const std::optional<bool> background = prefs.getBool(kBackgroundTracking))
                m_backgroundTrackingEnabled = *background;
        }
        m_backgroundTrackingTurnedOff = false;
        // An offline layer still waiting to be put back stays the stored choice.
        const MapLayerType layerType = m_pendingOfflineLayer ? MapLayerType::vectorMbtiles : m_currentLayer.type;
        const QString layerName = m_pendingOfflineLayer.value_or(m_currentLayer.name);
        // Each write must land before the next; a refused one ends the save there.
        const bool written = prefs.setBool(kShowLegend, m_legendVisible) && prefs.setBool(kRotateWithHeading, m_rotateWithHeading)
            && prefs.setBool(kShowDebugInfo, m_debugInfoVisible) && prefs.setBool(kFullscreen, m_isFullscreen)
            && prefs.setDouble(kGpsUpdateDistance, m_gpsUpdateDistance)
            && prefs.setBool(kBackgroundTracking, m_backgroundTrackingEnabled)
            && prefs.setInt(kLastLayerType, mapLayerTypeIndex(layerType))
            && (layerType != MapLayerType::vectorMbtiles || prefs.setString(kLastLayerName, layerName));
        // The && chain stops at the first refusal, so the values before it are stored and those
        // after it are not. The layer name is written for an offline layer alone; an older name
        // left by an online choice does no harm, because _loadSettings uses it only with the
        // offline type.
        if (!written)
            throw std::runtime_error("the preference store refused a value");
    } catch (const std::exception &error) {
        logLine(QStringLiteral("❌ [MapTab] Error saving map settings: ") + errorText(error));
        // The choice just made holds until the app closes; the user must know it will not last.
        _showBar(LocalizationScope::catalogueOf(this).dataNotSaved(errorText(error)), int(bw::ui::BarKind::error),
                 bw::ui::TransientBar::kDefaultDurationMs);
    }
    co_return;
}

// Called at the end of a map movement and from the destructor. Nothing here waits, and the
// destructor counts on that: the numbers are written before the view is deleted. A failure is
// logged without a bar, unlike in _saveSettings.
QCoro::Task<void> MapTab::_saveMapPosition()
{
    if (!isMapReadyFlag)
        co_return;
    try {
        if (!m_mapController)
            throw bw::map::MapNotReadyError();
        const bw::map::MapCamera camera = m_mapController->camera();
        bw::PreferenceStore &prefs = bw::PreferenceStore::instance();
        const bool written = prefs.setDouble(kLastLatitude, camera.center.latitude)
            && prefs.setDouble(kLastLongitude, camera.center.longitude) && prefs.setDouble(kLastZoom, camera.zoom);
        if (!written)
            throw std::runtime_error("the preference store refused a value");
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Error saving map position: ") + errorText(error));
    }
    co_return;
}

// Turns the records of the offline maps into layers for the selector. m_mbtilesListed goes up even
// for an empty list, which tells _restoreOfflineLayer that a name not found is really gone. After
// an exception it stays down and the pending name is kept, so _saveSettings goes on storing the
// offline choice.
QCoro::Task<void> MapTab::_loadMbtilesLayers()
{
    QPointer<MapTab> guard(this);
    try {
        MbtilesService service;
        const QList<MbtilesMetadata> records = co_await service.getAllMetadata();
        if (!guard || guard->m_shuttingDown)
            co_return;
        QList<MapLayer> layers;
        for (const MbtilesMetadata &record : records)
            layers.append(MapLayer::fromMbtilesFile(record.format == QLatin1String("pbf"), record.file, record.name));
        m_mbtilesLayers = layers;
        m_mbtilesListed = true;
        logLine(QStringLiteral("Loaded ") + QString::number(layers.size()) + QStringLiteral(" MBTiles layers"));
        _scheduleRebuild();
        _restoreOfflineLayer();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Error loading MBTiles layers: ") + errorText(error));
    }
}

QCoro::Task<void> MapTab::_restoreOfflineLayer()
{
    // Both the settings and the listing call this; whichever comes second goes on.
    if (!m_pendingOfflineLayer || !m_mbtilesListed)
        co_return;
    // A copy, because the member can change during the wait below. If the user picks a layer while
    // the style loads, _selectLayer empties m_pendingOfflineLayer, the comparison after the wait
    // fails and the user's choice stands. If no style came, the name stays pending and so remains
    // the stored choice.
    const QString name = *m_pendingOfflineLayer;
    std::optional<MapLayer> stored;
    for (const MapLayer &layer : std::as_const(m_mbtilesLayers)) {
        if (layer.name == name) {
            stored = layer;
            break;
        }
    }
    if (!stored) {
        m_pendingOfflineLayer.reset();
        co_return;
    }
    QPointer<MapTab> guard(this);
    if (!m_vectorTheme)
        co_await _loadVectorTheme();
    if (!guard || guard->m_shuttingDown || m_pendingOfflineLayer != name || !m_vectorTheme)
        co_return;
    m_pendingOfflineLayer.reset();
    m_currentLayer = *stored;
    _rebuild();
}

// When initialize fails, the store is still asked for a provider, and when that throws the map
// goes on without it. isTileCacheReadyFlag therefore means that the attempt is over, not that it
// worked. It has to be set on both paths, or _ensureMapView would leave the page at the progress
// view.
QCoro::Task<void> MapTab::_initializeTileCache()
{
    QPointer<MapTab> guard(this);
    try {
        co_await m_tileCache->initialize();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Error initializing tile cache: ") + errorText(error));
    }
    if (!guard || guard->m_shuttingDown)
        co_return;
    try {
        m_tileProvider = std::shared_ptr<bw::map::TileProvider>(m_tileCache->getTileProvider());
        m_tileProvider->setNotKeptHandler(_notKeptHandler());
    } catch (const std::exception &error) {
        // The map still draws: the view's own network provider stands in for the store.
        logLine(QStringLiteral("Error initializing tile cache: ") + errorText(error));
    }
    isTileCacheReadyFlag = true;
    _rebuild();
}

// Raises isMapReadyFlag, on which camera moves, saves and the centre button depend. A ready signal
// that comes again changes nothing. _applySavedCameraOnce must follow the flag, since it returns
// while the flag is down; the rebuild then enables the button and gives the markers the true
// rotation.
void MapTab::_onMapControllerReady()
{
    // One frame has been drawn: the controller may be used a moment later.
    QPointer<MapTab> guard(this);
    m_readyTimer->start(mapReadyDelayMs, [guard] {
        if (!guard || guard->m_shuttingDown || guard->isMapReadyFlag)
            return;
        guard->isMapReadyFlag = true;
        logLine(QStringLiteral("Map is now ready for controller operations"));
        guard->_applySavedCameraOnce();
        guard->_scheduleRebuild();
    });
}

// Reached from _loadSettings and from the ready timer; the call that finds both settings and map
// in place decides. The flag is raised before the user's movement is tested, so the decision is
// final and a map the user has moved is not pulled back by a later call.
void MapTab::_applySavedCameraOnce()
{
    // The view may have been made before the settings were read; the stored camera wins unless the
    // user has moved the map already.
    if (m_savedCameraApplied || !m_settingsLoaded || !isMapReadyFlag || !m_mapController)
        return;
    m_savedCameraApplied = true;
    if (!m_savedCenter || !m_savedZoom || m_userMovedMap)
        return;
    try {
        const bw::map::MapCamera camera = m_mapController->camera();
        if (camera.center != *m_savedCenter || camera.zoom != *m_savedZoom)
            m_mapController->move(*m_savedCenter, *m_savedZoom);
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Error saving map position: ") + errorText(error));
    }
}

// ---- Location and compass --------------------------------------------------------------------------

void MapTab::_setupLocationCallbacks()
{
    LocationTrackingService &tracking = LocationTrackingService::instance();
    // Setting a callback replaces the present one, so that one is fetched first and called from
    // inside ours; without this an earlier listener would go silent. It runs first, and also when
    // the tab is gone. The token names our entry for the destructor.
    const auto previous = tracking.onPositionUpdate.get();
    QPointer<MapTab> guard(this);
    m_positionToken = tracking.onPositionUpdate.set([guard, previous](const bw::Position &fix) {
        if (previous)
            previous(fix);
        if (!guard || guard->m_shuttingDown)
            return;
        guard->_onPositionFix(fix);
    });
}

// The trail grows only while tracking is on and for a position on the globe. A heading below 0 or
// not finite is no direction and leaves the map as it is; 0 is north and does turn it.
void MapTab::_onPositionFix(const bw::Position &fix)
{
    _scheduleRebuild();
    LocationTrackingService &tracking = LocationTrackingService::instance();
    if (tracking.isTracking() && m_mapProvider && bw::map::isValidPosition(LatLng{fix.latitude, fix.longitude}))
        m_mapProvider->addTrailPoint(LatLng{fix.latitude, fix.longitude}, fix.accuracy, fix.speed);
    if (isMapReadyFlag && m_rotateWithHeading && std::isfinite(fix.heading) && fix.heading >= 0)
        _turnMapTo(fix.heading);
}

// Keeps centre and zoom and sets the rotation to the negative heading, so that the heading points
// up: 90, east, gives a rotation of -90. A heading of 0 puts north up again, which _setOption uses
// when the option is switched off.
void MapTab::_turnMapTo(double heading)
{
    if (!m_mapController || !std::isfinite(heading))
        return;
    try {
        const bw::map::MapCamera camera = m_mapController->camera();
        m_mapController->moveAndRotate(camera.center, camera.zoom, -heading);
    } catch (const std::exception &) {
        // A camera that cannot be read now is turned by the next heading.
    }
}

void MapTab::_startCompassTracking()
{
    QPointer<MapTab> guard(this);
    m_compassSubscription = bw::HeadingSource::instance().headingStream([guard](const bw::HeadingReading &reading) {
        if (!guard || guard->m_shuttingDown || !reading.heading || !std::isfinite(*reading.heading))
            return;
        guard->m_compassHeading = *reading.heading;
        // Readings come many times a second: only a turning map needs its layers built again (the
        // markers are counter-turned as built); otherwise the card alone changes.
        if (guard->m_rotateWithHeading && guard->isMapReadyFlag) {
            guard->_turnMapTo(*reading.heading);
            guard->_scheduleRebuild();
        } else {
            guard->_updateCompassCard();
        }
    });
}

QCoro::Task<void> MapTab::_restoreBackgroundTracking()
{
    if (m_backgroundTrackingEnabled)
        co_await _startBackgroundTracking();
}

// A service that says no and one that throws both end with started false, and the option is then
// switched off in the members and in the store. m_backgroundTrackingTurnedOff must be set before
// _saveSettings, which would otherwise take the old true back from the store.
QCoro::Task<void> MapTab::_startBackgroundTracking()
{
    QPointer<MapTab> guard(this);
    bool started = false;
    try {
        started = co_await m_backgroundLocationService->startTracking();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("❌ [MapTab] Background tracking failed: ") + errorText(error));
    }
    if (started || !guard || guard->m_shuttingDown)
        co_return;
    m_backgroundTrackingEnabled = false;
    m_backgroundTrackingTurnedOff = true;
    _scheduleRebuild();
    _saveSettings();
    _showBar(LocalizationScope::catalogueOf(this).failedToStartBackgroundTracking(), int(bw::ui::BarKind::neutral),
             backgroundTrackingBarMs);
}

// Runs on changes of MapProvider and does nothing unless a target waits. While the map is not
// ready the target stays in the provider for a later change signal. A false from move counts as a
// failure only for a target off the globe; the exception then skips clearNavigation.
void MapTab::_handleMapNavigation()
{
    if (!m_mapProvider || !m_mapProvider->navigationTarget() || !isMapReadyFlag || !m_mapController)
        return;
    try {
        const LatLng target = *m_mapProvider->navigationTarget();
        const double zoom = m_mapProvider->navigationZoom().value_or(defaultZoom);
        if (!m_mapController->move(target, zoom) && !bw::map::isValidPosition(target))
            throw std::runtime_error("the target is not a position on the globe");
        m_mapProvider->clearNavigation();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Map controller not ready for navigation: ") + errorText(error));
    }
}

QCoro::Task<void> MapTab::_loadVectorTheme()
{
    // One load at a time: a second caller gets control back at once and may find no style yet. The
    // first load queues a rebuild when it ends, and that brings the style onto the map.
    if (m_isLoadingTheme)
        co_return;
    m_isLoadingTheme = true;
    _scheduleRebuild();
    QPointer<MapTab> guard(this);
    // The first address present wins: the override, then the current layer's own, then the one a
    // freshly made offline layer carries. The last step matters because the callers switch
    // m_currentLayer only after this load, so the layer still shown may be one without a style.
    const QUrl url(overrides().styleUrl.value_or(
        m_currentLayer.styleUrl.value_or(MapLayer::fromMbtilesFile(false, {}, {}).styleUrl.value_or(QString()))));
    QString failure;
    VectorStyleLoader::Fetched fetched;
    try {
        fetched = co_await VectorStyleLoader::fetch(*m_network, url);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!guard || guard->m_shuttingDown)
        co_return;
    m_isLoadingTheme = false;
    if (failure.isEmpty()) {
        m_vectorTheme = fetched.style;
        // Shown once until the style is kept again, like the tiles.
        if (fetched.notKept.isEmpty())
            m_styleNotKept = false;
        else if (!std::exchange(m_styleNotKept, true))
            _showNotKept(fetched.notKept);
    } else {
        logLine(QStringLiteral("Error loading vector theme: ") + failure);
        // The last good style on disk still draws an offline map; only without one is the user told.
        if (VectorStyle kept = VectorStyleLoader::cached())
            m_vectorTheme = kept;
        else
            _showBar(QStringLiteral("Failed to load map style: ") + failure, int(bw::ui::BarKind::error),
                     bw::ui::TransientBar::kDefaultDurationMs);
    }
    _scheduleRebuild();
}

// ---- Building the page -------------------------------------------------------------------------------

void MapTab::_scheduleRebuild()
{
    // Gathers many changes into one rebuild: ten signals before the event loop comes round cost
    // one run, since the first raises the flag and the others return here. A direct _rebuild in
    // between lowers the flag, and the queued call then finds nothing to do.
    if (m_rebuildPending || m_shuttingDown)
        return;
    m_rebuildPending = true;
    QPointer<MapTab> guard(this);
    QMetaObject::invokeMethod(this, [guard] {
        if (guard && guard->m_rebuildPending)
            guard->_rebuild();
    }, Qt::QueuedConnection);
}

void MapTab::rebuildNow() { _rebuild(); }

QList<Contact> MapTab::_contactsWithLocation() const
{
    return m_contacts ? m_contacts->contactsWithLocation() : QList<Contact>();
}

// Without a drawing provider there is no switch for visibility, and the markers count as visible.
// Hiding them takes them out of the layers and the fallback centre; the legend and the compass
// dialog read the messages provider directly and still include them.
QList<SarMarker> MapTab::_visibleSarMarkers() const
{
    const bool sarVisible = !m_drawings || m_drawings->sarMarkersVisible();
    return (m_messages && sarVisible) ? m_messages->sarMarkers() : QList<SarMarker>();
}

// Makes the view once, although _rebuild calls it each time. It opens at the saved centre and zoom
// or, without them, at the centre worked out from contacts and markers with the default zoom. The
// largest zoom is that of the layer at this moment, so _rebuild sets it again on each run.
void MapTab::_ensureMapView()
{
    if (m_mapView || !isTileCacheReadyFlag)
        return;
    const LatLng center = m_savedCenter.value_or(_calculateCenter(_contactsWithLocation(), _visibleSarMarkers()));
    m_mapView = new bw::map::MapView(m_mapController,
                                     bw::map::MapOptions{.initialCenter = center,
                                                         .initialZoom = m_savedZoom.value_or(defaultZoom),
                                                         .initialRotation = 0,
                                                         .minZoom = 0,
                                                         .maxZoom = m_currentLayer.maxZoom,
                                                         .backgroundColor = QColor(0xE0, 0xE0, 0xE0)},
                                     m_stack);
    if (m_savedCenter)
        m_savedCameraApplied = m_settingsLoaded;
    m_mapView->setObjectName(QStringLiteral("mapView"));
    if (!m_tileProvider)
        m_mapView->defaultTileProvider()->setNotKeptHandler(_notKeptHandler());
    m_stack->addWidget(m_mapView);
    connect(m_mapView, &bw::map::MapView::tapped, this, [this](const QPointF &, const bw::LatLng &at) { _handleTap(at); });
    connect(m_mapView, &bw::map::MapView::longPressed, this,
            [this](const QPointF &, const bw::LatLng &at) { _handleLongPress(at); });
    connect(m_mapView, &bw::map::MapView::pointerDown, this,
            [this](const QPointF &, const bw::LatLng &at) { _handlePointerDown(at); });
    connect(m_mapView, &bw::map::MapView::pointerUp, this, [this](const QPointF &, const bw::LatLng &) { _handlePointerUp(); });
    connect(m_mapView, &bw::map::MapView::pointerHover, this,
            [this](const QPointF &, const bw::LatLng &at) { _handlePointerHover(at); });
    connect(m_mapView, &bw::map::MapView::pointerMoved, this,
            [this](const QPointF &, const bw::LatLng &at) { _handlePointerMove(at); });
    // These events mark the map as moved, which stops _applySavedCameraOnce from pulling it back.
    // The position is saved at the end of a movement, as the camera is still changing at its
    // start; a wheel zoom is treated as a movement that has ended.
    connect(m_mapController, &bw::map::MapController::mapEvent, this, [this](const bw::map::MapEvent &event) {
        if (event.type == bw::map::MapEventType::moveStart)
            m_userMovedMap = true;
        if (event.type == bw::map::MapEventType::moveEnd || event.type == bw::map::MapEventType::scrollWheelZoom) {
            m_userMovedMap = true;
            _saveMapPosition();
        }
    });
}

std::shared_ptr<bw::map::TileProvider> MapTab::_rasterTileProvider()
{
    // The store's caching provider; without one the view's own network provider fetches.
    return m_tileProvider;
}

// Gives the tile layer under everything else, or none. A raster layer may have a null provider,
// and the view then uses its own. A vector layer needs a style and a provider; while one is
// missing the map shows routes, markers and drawings without tiles.
std::optional<bw::map::Layer> MapTab::_baseLayer()
{
    if (!m_currentLayer.isVector) {
        return bw::map::TileLayer{.urlTemplate = overrides().tileUrlTemplate.value_or(m_currentLayer.urlTemplate),
                                  .userAgent = userAgent(),
                                  .maxZoom = m_currentLayer.maxZoom,
                                  .provider = _rasterTileProvider()};
    }
    if (!m_vectorTheme)
        return std::nullopt;
    // One provider per layer and style: a rebuild must not open the file again.
    const QString key = m_currentLayer.mbtilesFile.value_or(QString()) + QLatin1Char('|')
        + QString::number(quintptr(m_vectorTheme.get()));
    // The key joins the file and the address of the style object, so a new file or a newly loaded
    // style asks for a new provider and an ordinary rebuild keeps the old one. It is stored before
    // the request: if no provider comes back, the next rebuild does not ask again until the key
    // changes.
    if (key != m_vectorProviderKey) {
        m_vectorProviderKey = key;
        m_vectorProvider = std::shared_ptr<bw::map::TileProvider>(m_tileCache->getVectorTileProvider(m_currentLayer, m_vectorTheme));
    }
    if (!m_vectorProvider)
        return std::nullopt;
    return bw::map::TileLayer{.maxZoom = m_currentLayer.maxZoom,
                              .provider = m_vectorProvider,
                              .id = QStringLiteral("mbtiles:") + m_currentLayer.sourceName.value_or(QStringLiteral("default"))
                                  + QLatin1Char(':') + key};
}

// One line for each contact whose path is switched on in MapProvider. A history of one entry is
// skipped, as a line needs two points. The points keep the order of advertHistory.
bw::map::PolylineLayer MapTab::_contactRoutes(const QList<Contact> &contacts) const
{
    bw::map::PolylineLayer routes;
    if (!m_mapProvider)
        return routes;
    for (const Contact &contact : contacts) {
        if (contact.advertHistory.size() <= 1 || !m_mapProvider->isContactPathVisible(contact.publicKeyHex()))
            continue;
        bw::map::Polyline line{.color = QColor(0x21, 0x96, 0xF3, 179),
                               .strokeWidth = 3,
                               .borderColor = QColor(255, 255, 255, 128),
                               .borderStrokeWidth = 1};
        for (const AdvertLocation &entry : contact.advertHistory)
            line.points.append(entry.location);
        routes.polylines.append(std::move(line));
    }
    return routes;
}

// The caller must have checked m_pendingSarLocation, for it is dereferenced here. Text, colour and
// dragging state are copied into the paint function, so it draws the state of this rebuild and the
// next one brings a new marker. The tap handler does nothing once the tab or the pending position
// is gone.
bw::map::Marker MapTab::_pendingMarker() const
{
    const bool dragging = m_isDraggingMarker;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const QString text = dragging ? l10n.dragToPosition() : l10n.createSarMarker();
    const QColor color = dragging ? bw::ui::material::orange() : bw::ui::material::red();
    QPointer<MapTab> guard(const_cast<MapTab *>(this));
    return bw::map::Marker{
        .point = *m_pendingSarLocation,
        .size = pendingMarkerSize,
        .paint =
            [text, color, dragging](QPainter &painter, const QSizeF &size) {
                painter.setOpacity(dragging ? 0.7 : 1.0);
                QFont font;
                font.setPixelSize(12);
                font.setBold(true);
                const QFontMetricsF metrics(font);
                // The text is cut to the marker's width less 24, and the 24 come back as padding
                // of 12 on each side, so a shortened label still fits the marker. A text 100 wide
                // gets a label 124 wide.
                const QString shown = metrics.elidedText(text, Qt::ElideRight, size.width() - 24);
                const double labelWidth = metrics.horizontalAdvance(shown) + 24;
                const double labelHeight = metrics.height() + 12;
                const double pin = 48;
                // Centres label, gap and pin as one block. With a height of 120 and a label of 28
                // the block is 28 + 4 + 48 = 80 high, so top is 20, the pin runs from 52 to 100
                // and 20 are left below as well.
                const double top = (size.height() - labelHeight - 4 - pin) / 2;
                const QRectF label((size.width() - labelWidth) / 2, top, labelWidth, labelHeight);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(0, 0, 0, 77));
                painter.drawRoundedRect(label.translated(0, 2), 8, 8);
                painter.setBrush(color);
                painter.drawRoundedRect(label, 8, 8);
                painter.setFont(font);
                painter.setPen(Qt::white);
                painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
                const QRectF pinBox((size.width() - pin) / 2, label.bottom() + 4, pin, pin);
                bw::ui::IconSet::instance().paint(&painter, pinBox.translated(0, 2), QStringLiteral("location_on"),
                                                  QColor(0, 0, 0, 90));
                bw::ui::IconSet::instance().paint(&painter, pinBox, QStringLiteral("location_on"), color);
            },
        .key = m_pendingMarkerKey,
        .cacheKey = QStringLiteral("pending|") + text + color.name(),
        .rotate = true,
        .onTap =
            [guard] {
                if (!guard || !guard->m_pendingSarLocation)
                    return;
                const LatLng at = *guard->m_pendingSarLocation;
                guard->_showSarDialogWithLocation(at);
                guard->m_pendingSarLocation.reset();
                guard->_scheduleRebuild();
            }};
}

DrawingMapLayers MapTab::_buildDrawingLayers(bool simpleMode)
{
    if (!m_drawings || !m_messages)
        return {};
    QPointer<MapTab> guard(this);
    return buildDrawingLayers(*m_drawings, *m_messages, simpleMode, this, [guard] {
        if (guard && guard->onNavigateToMessages)
            guard->onNavigateToMessages();
    });
}

// Builds the whole list anew from providers and members. Tiles come first, then routes, trail and
// drawing strokes, then the markers, and the marks of the drawings last. m_lastCenter is set on
// the way, as the place _centerOnMe goes to when no position is known.
QList<bw::map::Layer> MapTab::buildLayers()
{
    const QList<Contact> contacts = _contactsWithLocation();
    const QList<SarMarker> sar = _visibleSarMarkers();
    const bool simpleMode = m_appProvider && m_appProvider->isSimpleMode();
    m_lastCenter = _calculateCenter(contacts, sar);

    QList<bw::map::Layer> layers;
    if (std::optional<bw::map::Layer> base = _baseLayer())
        layers.append(std::move(*base));
    layers.append(_contactRoutes(contacts));
    if (m_mapProvider)
        layers.append(LocationTrailLayer::build(*m_mapProvider));
    DrawingMapLayers drawings = _buildDrawingLayers(simpleMode);
    layers.append(std::move(drawings.strokes));

    const double rotation = _getMapRotation();
    const QColor primary = bw::ui::scheme().primary;
    QPointer<MapTab> guard(this);
    bw::map::MarkerLayer markers;
    markers.markers = m_markerService->generateContactMarkers(
        contacts, primary,
        [guard](const Contact &contact) {
            if (guard)
                guard->_showDetailedCompassWithContact(contact);
        },
        rotation);
    markers.markers.append(m_markerService->generateSarMarkers(
        sar,
        [guard](const SarMarker &marker) {
            if (guard)
                guard->_onSarMarkerTapped(marker);
        },
        rotation));
    if (std::optional<bw::map::Marker> me =
            m_markerService->generateUserLocationMarker(primary, LocationTrackingService::instance().currentPosition()))
        markers.markers.append(std::move(*me));
    if (m_pendingSarLocation)
        markers.markers.append(_pendingMarker());
    layers.append(std::move(markers));
    layers.append(std::move(drawings.marks));
    return layers;
}

// The flag goes down before the work, so that a change reported while the layers are built queues
// another rebuild and is not lost. Gestures are set from m_isDraggingMarker each time, which keeps
// a rebuild during a drag from handing the press back to the map. Until the view exists, the
// progress page, the fallback centre and the overlays are brought up to date.
void MapTab::_rebuild()
{
    m_rebuildPending = false;
    if (m_shuttingDown)
        return;
    _ensureMapView();
    if (m_mapView) {
        m_stack->setCurrentWidget(m_mapView);
        m_mapView->setMaxZoom(m_currentLayer.maxZoom);
        m_mapView->setGesturesEnabled(!m_isDraggingMarker);
        m_mapView->setLayers(buildLayers());
    } else {
        m_stack->setCurrentWidget(m_progress);
        m_lastCenter = _calculateCenter(_contactsWithLocation(), _visibleSarMarkers());
    }
    _updateOverlays();
}

// In fullscreen the exit button alone stays. While a drawing mode is on, the column is left with
// the toolbar at most. Simple mode has a fullscreen button where the full mode has the options
// button, whose sheet holds the same switch. The layout comes last because the sizes depend on
// what is visible.
void MapTab::_updateOverlays()
{
    const bool simpleMode = m_appProvider && m_appProvider->isSimpleMode();
    const bool drawingIdle = !m_drawings || m_drawings->drawingMode() == DrawingMode::none;
    _updateCompassCard();
    if (m_messages && m_contacts) {
        m_legend->setCounts(int(m_contacts->contactsWithLocation().size()), int(m_messages->foundPersonMarkers().size()),
                            int(m_messages->fireMarkers().size()), int(m_messages->stagingAreaMarkers().size()),
                            int(m_messages->objectMarkers().size()));
    }
    m_exitFullscreenButton->setVisible(m_isFullscreen);
    m_compass->setVisible(!m_isFullscreen);
    m_legend->setVisible(m_legendVisible && !m_isFullscreen);
    m_buttonColumn->setVisible(!m_isFullscreen);
    m_debugInfo->setVisible(m_debugInfoVisible && isMapReadyFlag && !m_isFullscreen);

    // No drawing tools in simple mode, so no drawing mode can be entered from the map.
    m_drawingToolbar->setVisible(!simpleMode);
    m_centerButton->setVisible(drawingIdle);
    m_centerButton->setEnabled(isMapReadyFlag);
    m_trailControls->setVisible(drawingIdle);
    m_layersButton->setVisible(drawingIdle);
    m_fullscreenButton->setVisible(drawingIdle && simpleMode);
    m_fullscreenButton->setIconName(m_isFullscreen ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"));
    m_optionsButton->setVisible(drawingIdle && !simpleMode);
    _layoutOverlays();
}

void MapTab::_updateCompassCard()
{
    const std::optional<double> heading = _currentHeading();
    m_compass->setHeading(heading.value_or(0), heading.has_value());
}

void MapTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutOverlays();
}

// The overlays float over the stack and no layout places them. adjustSize has to come before move
// for those on the right or bottom edge, whose place depends on their size: a compass 60 wide in a
// tab 400 wide goes to x = 400 - 16 - 60 = 324. raise keeps them above the stack.
void MapTab::_layoutOverlays()
{
    m_exitFullscreenButton->adjustSize();
    m_exitFullscreenButton->move(kOverlayMargin, kExitButtonTop);
    m_compass->adjustSize();
    m_compass->move(width() - kOverlayMargin - m_compass->width(), kOverlayMargin);
    m_legend->adjustSize();
    m_legend->move(kOverlayMargin, kLegendTop);
    m_buttonColumn->adjustSize();
    m_buttonColumn->move(width() - kOverlayMargin - m_buttonColumn->width(),
                         height() - kOverlayMargin - m_buttonColumn->height());
    m_debugInfo->adjustSize();
    m_debugInfo->move(kOverlayMargin, height() - kOverlayMargin - m_debugInfo->height());
    for (QWidget *overlay : {static_cast<QWidget *>(m_exitFullscreenButton), static_cast<QWidget *>(m_compass),
                             static_cast<QWidget *>(m_legend), m_buttonColumn, static_cast<QWidget *>(m_debugInfo)})
        overlay->raise();
}

// ---- Input on the map ----------------------------------------------------------------------------------

void MapTab::_handleTap(const LatLng &position)
{
    const DrawingMode mode = m_drawings ? m_drawings->drawingMode() : DrawingMode::none;
    if (mode == DrawingMode::line) {
        if (m_drawings->currentLinePoints().isEmpty())
            m_drawings->startLine(position);
        else
            m_drawings->addLinePoint(position);
        return;
    }
    if (mode == DrawingMode::rectangle) {
        if (!m_drawings->rectangleStart())
            m_drawings->startRectangle(position);
        else
            m_drawings->completeRectangle(position);
        return;
    }
    // Outside the drawing modes a tap far from the pending marker throws it away. One within
    // pendingMarkerReachMeters is left alone here, because the marker's own tap handler opens the
    // sheet.
    if (!m_pendingSarLocation || m_isDraggingMarker)
        return;
    const double distance = _calculateDistanceInMeters(m_pendingSarLocation->latitude, m_pendingSarLocation->longitude,
                                                       position.latitude, position.longitude);
    if (distance > pendingMarkerReachMeters) {
        m_pendingSarLocation.reset();
        _scheduleRebuild();
    }
}

// Puts down the pending marker. The press is ignored while drawing, for a point off the globe and
// when a marker is pending already, so that a long hold on the marker does not replace it.
void MapTab::_handleLongPress(const LatLng &position)
{
    const DrawingMode mode = m_drawings ? m_drawings->drawingMode() : DrawingMode::none;
    if (mode != DrawingMode::none || m_pendingSarLocation || !bw::map::isValidPosition(position))
        return;
    m_pendingSarLocation = position;
    _scheduleRebuild();
}

void MapTab::_setDragging(bool dragging)
{
    if (m_isDraggingMarker == dragging)
        return;
    m_isDraggingMarker = dragging;
    // At once, so that the press under way moves the marker and not the map.
    if (m_mapView)
        m_mapView->setGesturesEnabled(!dragging);
    _scheduleRebuild();
}

// A press within reach of the pending marker starts a drag. The reach is in metres on the ground
// and not in pixels, so it covers more of the screen the closer the map is zoomed in.
void MapTab::_handlePointerDown(const LatLng &position)
{
    if (!m_pendingSarLocation)
        return;
    const double distance = _calculateDistanceInMeters(m_pendingSarLocation->latitude, m_pendingSarLocation->longitude,
                                                       position.latitude, position.longitude);
    if (distance <= pendingMarkerReachMeters)
        _setDragging(true);
}

void MapTab::_handlePointerUp()
{
    if (m_isDraggingMarker)
        _setDragging(false);
}

// While a rectangle has its first corner, the pointer sets the opposite one. In other cases the
// hover is treated as a move, so a drag goes on even if its movement arrives as hover events.
void MapTab::_handlePointerHover(const LatLng &position)
{
    if (m_drawings && m_drawings->drawingMode() == DrawingMode::rectangle && m_drawings->rectangleStart()) {
        m_drawings->updateRectangleEndPoint(position);
        return;
    }
    _handlePointerMove(position);
}

void MapTab::_handlePointerMove(const LatLng &position)
{
    if (!m_isDraggingMarker || !bw::map::isValidPosition(position))
        return;
    m_pendingSarLocation = position;
    _scheduleRebuild();
}

// ---- Controls ----------------------------------------------------------------------------------------------

QCoro::Task<void> MapTab::_centerOnMe()
{
    // Goes to the best place known: a fresh fix, else the last fix the service holds, else
    // m_lastCenter from the latest rebuild with the default zoom. An exception from the service
    // leaves fix empty and so leads to the second choice.
    if (!isMapReadyFlag)
        co_return;
    QPointer<MapTab> guard(this);
    LocationTrackingService &tracking = LocationTrackingService::instance();
    std::optional<bw::Position> fix;
    try {
        fix = co_await tracking.getCurrentPosition();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("❌ [MapTab] Position for centring failed: ") + errorText(error));
    }
    if (!guard || guard->m_shuttingDown || !m_mapController)
        co_return;
    try {
        if (fix) {
            _rebuild();
            m_mapController->move(LatLng{fix->latitude, fix->longitude}, centerOnMeZoom);
        } else if (const std::optional<bw::Position> &last = tracking.currentPosition()) {
            m_mapController->move(LatLng{last->latitude, last->longitude}, centerOnMeZoom);
        } else {
            m_mapController->move(m_lastCenter, defaultZoom);
        }
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Map controller not ready for navigation: ") + errorText(error));
    }
}

// The new state is shown and stored before the owner hears of it, so the owner's callback meets a
// tab that has already changed over.
void MapTab::_toggleFullscreen()
{
    m_isFullscreen = !m_isFullscreen;
    _rebuild();
    _saveSettings();
    if (onFullscreenChanged)
        onFullscreenChanged(m_isFullscreen);
}

// Sets false instead of flipping, so a second click before the button has gone does not switch
// fullscreen on again.
void MapTab::_exitFullscreen()
{
    m_isFullscreen = false;
    _rebuild();
    _saveSettings();
    if (onFullscreenChanged)
        onFullscreenChanged(false);
}

// The row numbers are the positions in the rows array of _showOptionsMenu; change both together.
// An unknown number returns before the rebuild and the save.
void MapTab::_setOption(int row, bool value)
{
    switch (row) {
    case 0:
        m_legendVisible = value;
        break;
    case 1:
        m_rotateWithHeading = value;
        // Switching on turns the map at once if a heading is known, otherwise a later reading does
        // it; switching off puts north up. While the map is not ready the choice is just kept, and
        // later headings follow it.
        if (isMapReadyFlag) {
            if (!value)
                _turnMapTo(0);
            else if (const std::optional<double> heading = _currentHeading())
                _turnMapTo(*heading);
        }
        break;
    case 2:
        m_debugInfoVisible = value;
        break;
    case 3:
        m_isFullscreen = value;
        break;
    default:
        return;
    }
    _rebuild();
    _saveSettings();
    if (row == 3 && onFullscreenChanged)
        onFullscreenChanged(value);
}

namespace {
// An icon and a bold title: the head of the map's sheets.
QHBoxLayout *sheetHeader(QWidget *content, const QString &icon, const QString &text)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new bw::ui::IconView(icon, 24, {}, content));
    auto *title = bw::ui::makeLabel(text, bw::ui::TextStyle::titleLarge, content);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    header->addWidget(title, 1);
    return header;
}
} // namespace

void MapTab::_showOptionsMenu()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("mapOptionsSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
    QHBoxLayout *header = sheetHeader(content, QStringLiteral("settings"), l10n.mapOptions());
    header->addStretch(1);
    layout->addLayout(header);
    layout->addSpacing(8);
    struct Row {
        QString title;
        QString subtitle;
        const char *icon;
        bool value;
    };
    const Row rows[] = {
        {l10n.showLegend(), l10n.displayMarkerTypeCounts(), "info", m_legendVisible},
        {l10n.rotateMapWithHeading(), l10n.mapFollowsDirection(), "explore", m_rotateWithHeading},
        {l10n.showMapDebugInfo(), l10n.displayZoomLevelBounds(), "developer_mode", m_debugInfoVisible},
        {l10n.fullscreenMode(), l10n.hideUiFullMapView(), "fullscreen", m_isFullscreen},
    };
    QPointer<MapTab> guard(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new bw::ui::Divider(content));
        auto *tile = new bw::ui::ListTile(rows[i].title, rows[i].subtitle, content);
        tile->setLeadingIcon(QString::fromLatin1(rows[i].icon));
        bw::ui::Switch *toggle = tile->useSwitch();
        // Set before the connection is made, so that showing the present value does not run
        // _setOption and cause a save.
        toggle->setChecked(rows[i].value);
        connect(toggle, &bw::ui::Switch::toggled, content, [guard, i](bool on) {
            if (guard)
                guard->_setOption(i, on);
        });
        layout->addWidget(tile);
    }
    m_optionsSheetContent = content;
    bw::ui::BottomSheet::open(this, content, bw::ui::SheetOptions{.scrollable = true});
}

// The offline section appears only when _loadMbtilesLayers has found maps. Each click handler
// holds its own copy of the layer, since the lists may change while the sheet is open.
void MapTab::_showLayerSelector()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("mapLayerSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 16);
    layout->setSpacing(0);
    QHBoxLayout *header = sheetHeader(content, QStringLiteral("layers"), l10n.selectMapLayer());
    header->setContentsMargins(16, 0, 8, 8);
    auto *download = new bw::ui::IconButton(QStringLiteral("download"), l10n.downloadVisibleArea(), content);
    header->addWidget(download);
    layout->addLayout(header);
    layout->addWidget(new bw::ui::Divider(content));
    QPointer<MapTab> guard(this);
    QPointer<QWidget> sheetContent(content);
    // Looks for the sheet at the time of the click, for content is handed to it only by open at
    // the end of the method. The handlers close the sheet first and act afterwards, so a new page
    // does not come up with the sheet still open.
    const auto closeSheet = [sheetContent] {
        if (sheetContent && bw::ui::BottomSheet::of(sheetContent))
            bw::ui::BottomSheet::of(sheetContent)->closeWith();
    };
    connect(download, &QAbstractButton::clicked, content, [guard, closeSheet] {
        closeSheet();
        if (guard)
            guard->_navigateToDownload();
    });
    const auto sectionLabel = [content, layout](const QString &text) {
        auto *label = bw::ui::makeLabel(text, bw::ui::TextStyle::labelLarge, content);
        label->setTextColor(bw::ui::greyText());
        label->setContentsMargins(16, 12, 16, 4);
        layout->addWidget(label);
    };
    sectionLabel(l10n.onlineLayers());
    for (const MapLayer &layer : MapLayer::onlineLayers()) {
        auto *tile = new bw::ui::ListTile(layer.getLocalizedName(l10n), layer.attribution, content);
        const bool current = layer == m_currentLayer;
        tile->setLeadingIcon(current ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                             current ? bw::ui::material::green() : QColor());
        connect(tile, &bw::ui::ListTile::clicked, content, [guard, layer, closeSheet] {
            closeSheet();
            if (guard)
                guard->_selectLayer(layer);
        });
        layout->addWidget(tile);
    }
    if (!m_mbtilesLayers.isEmpty()) {
        layout->addWidget(new bw::ui::Divider(content));
        sectionLabel(l10n.offlineLayers());
        for (const MapLayer &layer : std::as_const(m_mbtilesLayers)) {
            auto *tile = new bw::ui::ListTile(layer.name, layer.attribution, content);
            const bool current = layer == m_currentLayer;
            tile->setLeadingIcon(current ? QStringLiteral("check_circle") : QStringLiteral("layers"),
                                 current ? bw::ui::material::green() : bw::ui::material::blue());
            connect(tile, &bw::ui::ListTile::clicked, content, [guard, layer, closeSheet] {
                closeSheet();
                if (guard)
                    guard->_selectOfflineLayer(layer);
            });
            layout->addWidget(tile);
        }
    }
    bw::ui::BottomSheet::open(this, content, bw::ui::SheetOptions{.scrollable = true});
}

// The pending name must be cleared before the save. If it stayed, _saveSettings would store the
// offline layer in place of this choice, and a style arriving later would let _restoreOfflineLayer
// replace the layer on the map.
void MapTab::_selectLayer(const MapLayer &layer)
{
    m_pendingOfflineLayer.reset();
    m_currentLayer = layer;
    _rebuild();
    _saveSettings();
}

// The layer is taken by value because it is needed after the wait, when the caller's copy may be
// gone. The switch is made even if no style came; _baseLayer then gives no tiles for a vector
// layer until there is one.
QCoro::Task<void> MapTab::_selectOfflineLayer(MapLayer layer)
{
    m_pendingOfflineLayer.reset();
    QPointer<MapTab> guard(this);
    co_await _loadVectorTheme();
    if (!guard || guard->m_shuttingDown)
        co_return;
    m_currentLayer = layer;
    _rebuild();
    _saveSettings();
}

// Opens the page with what is on the screen as its first choice: layer, visible bounds and the
// zoom as a whole number, so 14.6 becomes 15 and 14.4 becomes 14. It gets the app-wide tile cache
// and not the tab's own, which is disposed with the tab. A missing navigator, scope or app
// provider ends in the log.
void MapTab::_navigateToDownload()
{
    if (!isMapReadyFlag || !m_mapController)
        return;
    try {
        const bw::map::MapCamera camera = m_mapController->camera();
        const LatLngBounds bounds = camera.visibleBounds();
        const int zoom = int(std::round(camera.zoom));
        bw::ui::Navigator *navigator = bw::ui::Navigator::of(this);
        bw::DependencyScope *scope = bw::findScope(this);
        if (!navigator || !m_appProvider || !scope)
            throw std::runtime_error("no page stack to open the map management page on");
        navigator->push(new MapManagementScreen(m_appProvider->tileCacheService(), m_currentLayer, bounds, zoom, navigator));
    } catch (const std::exception &error) {
        logLine(QStringLiteral("Error accessing map camera: ") + errorText(error));
    }
}

void MapTab::_showDetailedCompass()
{
    const QList<Contact> contacts = _contactsWithLocation();
    const QList<SarMarker> sar = m_messages ? m_messages->sarMarkers() : QList<SarMarker>();
    DetailedCompassDialog::open(this, LocationTrackingService::instance().currentPosition(), _currentHeading(), contacts, sar);
}

void MapTab::_showDetailedCompassWithContact(const Contact &contact)
{
    const QList<Contact> contacts = _contactsWithLocation();
    const QList<SarMarker> sar = m_messages ? m_messages->sarMarkers() : QList<SarMarker>();
    DetailedCompassDialog::open(this, LocationTrackingService::instance().currentPosition(), _currentHeading(), contacts, sar,
                                contact);
}

// The message is chosen in the provider first and the page changed afterwards, so the target is
// set by the time the messages come up.
void MapTab::_onSarMarkerTapped(const SarMarker &marker)
{
    if (!m_messages)
        return;
    m_messages->navigateToMessage(marker.id);
    if (onNavigateToMessages)
        onNavigateToMessages();
}

// ---- SAR placement and sending -----------------------------------------------------------------------------

namespace {
// A free coroutine keeps its arguments in its own frame. A lambda that waited itself would keep
// its captures in the function object, which may be gone when the wait ends. If the tab has gone
// before the start, nothing is sent.
QCoro::Task<void> sendThrough(QPointer<MapTab> tab, QString emoji, QString name, bw::Position position,
                              std::optional<QByteArray> roomKey, bool toChannel, int colorIndex)
{
    if (tab)
        co_await tab->_sendSarMessage(std::move(emoji), std::move(name), position, std::move(roomKey), toChannel, colorIndex);
}
} // namespace

// The chosen point is dressed as a position fix for the sheet. Place and time are real; the zeros
// fill fields that no sensor has measured.
void MapTab::_showSarDialogWithLocation(const LatLng &location)
{
    const bw::Position position{.latitude = location.latitude,
                                .longitude = location.longitude,
                                .timestamp = bw::Clock::instance().now(),
                                .altitude = 0,
                                .accuracy = 0,
                                .heading = 0,
                                .headingAccuracy = 0,
                                .speed = 0,
                                .speedAccuracy = 0,
                                .isMocked = false};
    QPointer<MapTab> guard(this);
    // Not a coroutine itself: the sheet may go while the send waits, and its function with it.
    SarUpdateSheet::OnSend onSend = [guard](QString emoji, QString name, bw::Position at, std::optional<QByteArray> roomKey,
                                            bool toChannel, int colorIndex) {
        return sendThrough(guard, std::move(emoji), std::move(name), at, std::move(roomKey), toChannel, colorIndex);
    };
    SarUpdateSheet::open(this, std::move(onSend), position, false);
}

// The checks come first, so nothing is added to the message list without a connected device and a
// target. An exception and a refused message both end as text in failure, which is shown after the
// wait if the tab still lives. The providers are held by guarded pointers, as they may go away
// during that wait.
QCoro::Task<void> MapTab::_sendSarMessage(QString emoji, QString name, bw::Position position,
                                          std::optional<QByteArray> roomPublicKey, bool sendToChannel, int colorIndex)
{
    QPointer<MapTab> guard(this);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    if (!m_connection || !m_messages || !m_contacts
        || m_connection->deviceInfo().connectionState != ConnectionState::connected) {
        _showBar(l10n.deviceNotConnected(), int(bw::ui::BarKind::error), bw::ui::TransientBar::kDefaultDurationMs);
        co_return;
    }
    if (!sendToChannel && !roomPublicKey) {
        _showBar(QStringLiteral("Please select a room to send SAR marker"), int(bw::ui::BarKind::error), noRoomBarMs);
        co_return;
    }
    QPointer<ConnectionProvider> connection = m_connection;
    QPointer<MessagesProvider> messages = m_messages;
    QString failure;
    try {
        // The form is S, emoji, colour number, place and name, parted by colons. Emoji X, colour
        // 2, 46.05 and 14.5 with the name Camp give S:X:2:46.05000,14.50000:Camp. Five decimals
        // are steps of about one metre in latitude. The name is last, so a colon typed into it
        // does not move the fields before it.
        const QString text = QStringLiteral("S:") + emoji + QLatin1Char(':') + QString::number(colorIndex) + QLatin1Char(':')
            + bw::formatFixed(position.latitude, 5) + QLatin1Char(',') + bw::formatFixed(position.longitude, 5)
            + QLatin1Char(':') + name;
        const std::optional<QByteArray> ownKey = connection->deviceInfo().publicKey;
        if (sendToChannel) {
            const Message message = outgoingMessage(QStringLiteral("_channel_sent"), text, ownKey);
            // Added before it is sent, so that the list already holds the id under which the
            // connection and awaitTaken know the message.
            messages->addSentMessage(message);
            // This send gives no yes or no, so on the channel path an exception is the one sign of
            // failure.
            QCoro::Task<> sending = connection->sendChannelMessage(0, text, message.id);
            co_await awaitTaken(messages, message.id, std::move(sending));
        } else {
            const Message message = outgoingMessage(QStringLiteral("_sent"), text, ownKey, *roomPublicKey);
            messages->addSentMessage(message);
            std::optional<Contact> room;
            for (const Contact &contact : m_contacts->contacts()) {
                if (contact.publicKey == *roomPublicKey) {
                    room = contact;
                    break;
                }
            }
            SendTextMessageArgs args{.contactPublicKey = *roomPublicKey, .text = text, .messageId = message.id, .contact = room};
            QCoro::Task<bool> sending = connection->sendTextMessage(std::move(args));
            const bool taken = co_await awaitTaken(messages, message.id, std::move(sending));
            if (!taken)
                failure = (connection && connection->error()) ? *connection->error()
                                                              : QStringLiteral("the radio did not take the message");
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!guard || guard->m_shuttingDown)
        co_return;
    if (!failure.isEmpty())
        _showBar(QStringLiteral("Failed to send SAR marker: ") + failure, int(bw::ui::BarKind::error),
                 bw::ui::TransientBar::kDefaultDurationMs);
    else if (sendToChannel)
        _showBar(QStringLiteral("SAR marker broadcast to public channel"), int(bw::ui::BarKind::warning), channelSentBarMs);
    else
        _showBar(QStringLiteral("SAR marker sent to room"), int(bw::ui::BarKind::success), channelSentBarMs);
}

// A tile or the vector style that could not be kept on disk is shown all the same, but it will be
// missing offline, where a search team may count on it.
void MapTab::_showNotKept(const QString &reason)
{
    _showBar(LocalizationScope::catalogueOf(this).mapDataNotKept(reason), int(bw::ui::BarKind::error),
             bw::ui::TransientBar::kDefaultDurationMs);
}

// The tile providers keep this function and may call it after the tab has gone, so it holds a
// guarded pointer and falls silent once shut-down begins.
std::function<void(const QString &)> MapTab::_notKeptHandler()
{
    return [guard = QPointer<MapTab>(this)](const QString &reason) {
        if (guard && !guard->m_shuttingDown)
            guard->_showNotKept(reason);
    };
}

void MapTab::_showBar(const QString &text, int kind, qint64 durationMs)
{
    bw::ui::showBar(this, text, bw::ui::BarKind(kind), durationMs);
}
