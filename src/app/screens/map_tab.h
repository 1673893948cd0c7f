#pragma once

#include "location/location_service.h"
#include "mapview/map_controller.h"
#include "mapview/map_layers.h"
#include "mapview/map_view.h"
#include "models/contact.h"
#include "models/lat_lng.h"
#include "models/map_layer.h"
#include "models/sar_marker.h"
#include "services/background_location_service.h"
#include "services/tile_cache_service.h"
#include "utils/owned_callback.h"
#include "widgets/map/drawing_map_layers.h"
#include "widgets/map/vector_style_loader.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppProvider;
class CompassWidget;
class ConnectionProvider;
class ContactsProvider;
class DrawingProvider;
class DrawingToolbar;
class MapButton;
class MapDebugInfo;
class MapLegend;
class MapMarkerService;
class MapProvider;
class MessagesProvider;
class QStackedWidget;
class TrailControls;

namespace bw {
class HeadingSubscription;
class OneShotTimer;
} // namespace bw

namespace bw::net {
class HttpClient;
}

// The map tab, tab 2 of the home screen: the map with contacts, SAR markers, drawings and the own
// trail over an online, cached or offline base map; SAR markers placed by long press and sent
// through the SAR marker sheet; the compass card, legend, debug card, trail controls, layer and
// option sheets. It keeps its state while another tab is shown: the home screen makes it once and
// keeps it until the home screen itself goes. Build it with its parent so that it finds the
// dependency scope and the catalogue from its constructor on.
//
// Start-up runs its steps on the event loop without waiting for them; every step that resumes
// after a wait first checks that the tab still exists. Shut-down saves the last camera (read
// before the view goes), detaches from the holders and the location service, and gives up the
// tab's own tile cache.
class MapTab : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultZoom = 13;
    static constexpr double centerOnMeZoom = 16;
    static constexpr double defaultGpsUpdateDistance = 3.0;
    static constexpr double pendingMarkerReachMeters = 50;
    static constexpr qint64 mapReadyDelayMs = 100;
    static constexpr qint64 backgroundTrackingBarMs = 3000;
    static constexpr qint64 channelSentBarMs = 2000;
    static constexpr qint64 noRoomBarMs = 4000;
    static constexpr QSizeF pendingMarkerSize{200, 100};

    // Where tiles and the style come from instead of the layers' own servers: tests and the local
    // check of the program point them at a server on this machine.
    struct NetworkOverrides {
        std::optional<QString> tileUrlTemplate;
        std::optional<QString> styleUrl;
    };
    static void setNetworkOverrides(NetworkOverrides overrides);
    static const NetworkOverrides &networkOverrides();
    // Reads "BW_TEST_TILE_URL" (a URL template on 127.0.0.1 or localhost; anything else is ignored)
    // for the program run under Xvfb.
    static void applyLocalTileServerFromEnvironment();
    // The user agent of tile and style requests: the application identifier.
    static QByteArray userAgent();

    MapTab(std::function<void(bool fullscreen)> onFullscreenChanged, std::function<void()> onNavigateToMessages,
           QWidget *parent = nullptr);
    ~MapTab() override;

    // Called with the stored full-screen setting once it is read, and with every change of it.
    std::function<void(bool fullscreen)> onFullscreenChanged;
    // Called right after MessagesProvider.navigateToMessage, when a marker or drawing from a
    // message is tapped.
    std::function<void()> onNavigateToMessages;

    // State (read by tests and the page renderer).
    bw::map::MapController *mapController() const { return m_mapController; }
    bw::map::MapView *mapView() const { return m_mapView; }
    bool isTileCacheReady() const { return isTileCacheReadyFlag; }
    bool isMapReady() const { return isMapReadyFlag; }
    const MapLayer &currentLayer() const { return m_currentLayer; }
    std::optional<double> compassHeading() const { return m_compassHeading; }
    bool rotateWithHeading() const { return m_rotateWithHeading; }
    bool legendVisible() const { return m_legendVisible; }
    bool debugInfoVisible() const { return m_debugInfoVisible; }
    bool isFullscreen() const { return m_isFullscreen; }
    double gpsUpdateDistance() const { return m_gpsUpdateDistance; }
    bool backgroundTrackingEnabled() const { return m_backgroundTrackingEnabled; }
    const QList<MapLayer> &mbtilesLayers() const { return m_mbtilesLayers; }
    const VectorStyle &vectorTheme() const { return m_vectorTheme; }
    bool isLoadingTheme() const { return m_isLoadingTheme; }
    const std::optional<LatLng> &pendingSarLocation() const { return m_pendingSarLocation; }
    bool isDraggingMarker() const { return m_isDraggingMarker; }
    const QString &pendingMarkerKey() const { return m_pendingMarkerKey; }
    const std::optional<LatLng> &savedCenter() const { return m_savedCenter; }
    const std::optional<double> &savedZoom() const { return m_savedZoom; }
    // The centre computed at the last rebuild.
    LatLng lastComputedCenter() const { return m_lastCenter; }

    // The overlays (null while not made).
    CompassWidget *compassCard() const { return m_compass; }
    MapLegend *legend() const { return m_legend; }
    MapDebugInfo *debugInfo() const { return m_debugInfo; }
    MapButton *centerOnMeButton() const { return m_centerButton; }
    MapButton *layersButton() const { return m_layersButton; }
    MapButton *optionsButton() const { return m_optionsButton; }
    MapButton *fullscreenButton() const { return m_fullscreenButton; }
    MapButton *exitFullscreenButton() const { return m_exitFullscreenButton; }
    TrailControls *trailControls() const { return m_trailControls; }
    QWidget *buttonColumn() const { return m_buttonColumn; }
    DrawingToolbar *drawingToolbar() const { return m_drawingToolbar; }
    QWidget *progressView() const { return m_progress; }

    // Derived values.
    std::optional<double> _currentHeading() const;
    double _getMapRotation() const;
    LatLng _calculateCenter(const QList<Contact> &contacts, const QList<SarMarker> &sarMarkers) const;
    double _calculateDistanceInMeters(double lat1, double lon1, double lat2, double lon2) const;

    // Settings and start-up steps.
    QCoro::Task<void> _loadSettings();
    QCoro::Task<void> _saveSettings();
    QCoro::Task<void> _loadMbtilesLayers();
    QCoro::Task<void> _initializeTileCache();
    QCoro::Task<void> _restoreBackgroundTracking();
    QCoro::Task<void> _startBackgroundTracking();
    QCoro::Task<void> _loadVectorTheme();
    QCoro::Task<void> _saveMapPosition();
    void _handleMapNavigation();

    // Controls.
    QCoro::Task<void> _centerOnMe();
    void _toggleFullscreen();
    void _exitFullscreen();
    void _showOptionsMenu();
    void _showLayerSelector();
    void _navigateToDownload();
    void _showDetailedCompass();
    void _showDetailedCompassWithContact(const Contact &contact);
    void _onSarMarkerTapped(const SarMarker &marker);
    void _selectLayer(const MapLayer &layer);
    QCoro::Task<void> _selectOfflineLayer(MapLayer layer);
    // Puts back the offline map stored as the last layer once its file is listed and a style to
    // draw it with is in; until then (or without a style) the street map shows.
    QCoro::Task<void> _restoreOfflineLayer();
    void _setOption(int row, bool value);

    // SAR placement.
    void _showSarDialogWithLocation(const LatLng &location);
    QCoro::Task<void> _sendSarMessage(QString emoji, QString name, bw::Position position,
                                      std::optional<QByteArray> roomPublicKey, bool sendToChannel, int colorIndex);

    // The layer stack as built now, bottom first (tests and the benchmark).
    QList<bw::map::Layer> buildLayers();
    // Builds the page from the holders and the state now, instead of on the next turn.
    void rebuildNow();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Start-up and shut-down.
    void _setupLocationCallbacks();
    void _startCompassTracking();
    void _afterFirstFrame();
    void _onPositionFix(const bw::Position &fix);
    void _turnMapTo(double heading);
    void _applyLoadedSettings();
    void _applySavedCameraOnce();
    void _onMapControllerReady();

    // Building.
    void _scheduleRebuild();
    void _rebuild();
    void _ensureMapView();
    QList<Contact> _contactsWithLocation() const;
    // The SAR markers the map shows: none while the drawing options hide them.
    QList<SarMarker> _visibleSarMarkers() const;
    void _layoutOverlays();
    void _updateOverlays();
    void _updateCompassCard();
    std::optional<bw::map::Layer> _baseLayer();
    std::shared_ptr<bw::map::TileProvider> _rasterTileProvider();
    bw::map::PolylineLayer _contactRoutes(const QList<Contact> &contacts) const;
    bw::map::Marker _pendingMarker() const;
    // The drawings (place 4) and their handles and labels (place 6).
    DrawingMapLayers _buildDrawingLayers(bool simpleMode);

    // Input on the map.
    void _handleTap(const LatLng &position);
    void _handleLongPress(const LatLng &position);
    void _handlePointerDown(const LatLng &position);
    void _handlePointerUp();
    void _handlePointerHover(const LatLng &position);
    void _handlePointerMove(const LatLng &position);
    void _setDragging(bool dragging);

    void _showBar(const QString &text, int kind, qint64 durationMs);
    void _showNotKept(const QString &reason);
    std::function<void(const QString &)> _notKeptHandler();

    // Holders, found in the scope above the tab.
    QPointer<ContactsProvider> m_contacts;
    QPointer<MessagesProvider> m_messages;
    QPointer<DrawingProvider> m_drawings;
    QPointer<MapProvider> m_mapProvider;
    QPointer<AppProvider> m_appProvider;
    QPointer<ConnectionProvider> m_connection;

    // _MapTabState
    QPointer<bw::map::MapController> m_mapController;
    std::unique_ptr<TileCacheService> m_tileCache;
    MapMarkerService *m_markerService;
    bool isTileCacheReadyFlag = false;
    bool isMapReadyFlag = false;
    MapLayer m_currentLayer;
    std::optional<double> m_compassHeading;
    bool m_rotateWithHeading = false;
    bool m_legendVisible = false;
    bool m_debugInfoVisible = false;
    bool m_isFullscreen = false;
    double m_gpsUpdateDistance = defaultGpsUpdateDistance;
    bool m_backgroundTrackingEnabled = false;
    std::unique_ptr<bw::HeadingSubscription> m_compassSubscription;
    BackgroundLocationService *m_backgroundLocationService;
    QList<MapLayer> m_mbtilesLayers;
    bool m_mbtilesListed = false;
    // The stored offline layer's name while it waits to be put back; a layer the user picks wins.
    std::optional<QString> m_pendingOfflineLayer;
    VectorStyle m_vectorTheme;
    bool m_isLoadingTheme = false;
    bool m_styleNotKept = false; // the bar for a style that could not be kept was shown
    std::optional<LatLng> m_pendingSarLocation;
    bool m_isDraggingMarker = false;
    QString m_pendingMarkerKey;
    std::optional<LatLng> m_savedCenter;
    std::optional<double> m_savedZoom;

    // What the tab keeps beside the Part's state.
    OwnedCallback<const bw::Position &>::Token m_positionToken = OwnedCallback<const bw::Position &>::noOwner;
    std::unique_ptr<bw::OneShotTimer> m_readyTimer;
    std::shared_ptr<bw::map::TileProvider> m_tileProvider;
    std::shared_ptr<bw::map::TileProvider> m_vectorProvider;
    QString m_vectorProviderKey;
    bw::net::HttpClient *m_network = nullptr; // the style's fetch
    LatLng m_lastCenter;
    bool m_settingsLoaded = false;
    // A failed background start switched the flag off: the next save stores that.
    bool m_backgroundTrackingTurnedOff = false;
    bool m_savedCameraApplied = false;
    bool m_userMovedMap = false;
    bool m_rebuildPending = false;
    bool m_shuttingDown = false;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_progress = nullptr;
    QPointer<bw::map::MapView> m_mapView;
    CompassWidget *m_compass = nullptr;
    MapLegend *m_legend = nullptr;
    MapDebugInfo *m_debugInfo = nullptr;
    QWidget *m_buttonColumn = nullptr;
    DrawingToolbar *m_drawingToolbar = nullptr;
    MapButton *m_centerButton = nullptr;
    TrailControls *m_trailControls = nullptr;
    MapButton *m_layersButton = nullptr;
    MapButton *m_optionsButton = nullptr;
    MapButton *m_fullscreenButton = nullptr;
    MapButton *m_exitFullscreenButton = nullptr;
    QPointer<QWidget> m_optionsSheetContent;
};
