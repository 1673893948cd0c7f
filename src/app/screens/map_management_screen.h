#pragma once

#include "models/lat_lng.h"
#include "models/map_layer.h"
#include "models/mbtiles_metadata.h"
#include "screens/scoped_page.h"
#include "services/mbtiles_service.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;
class TileCacheService;

namespace bw::ui {
class Button;
class PlainLabel;
class Slider;
class TextField;
} // namespace bw::ui

// The offline-map page over the given tile cache (the app-wide one that AppProvider holds): the
// store's statistics, the MBTiles maps of "offline_maps" (import, delete), export and import of
// the store as a tile archive, the region download and clearing the store. Pushed as a full page;
// it gives no result. Every flow checks after each wait that the page is still shown and then
// ends quietly; a running download belongs to the service and goes on when the page goes.
class MapManagementScreen : public ScopedPage {
    Q_OBJECT
public:
    static constexpr int minDownloadZoom = 1;
    static constexpr int maxDownloadZoom = 19;

    explicit MapManagementScreen(TileCacheService &tileCacheService, std::optional<MapLayer> initialLayer = {},
                                 std::optional<LatLngBounds> initialBounds = {}, std::optional<int> initialZoom = {},
                                 QWidget *parent = nullptr);
    ~MapManagementScreen() override;

    TileCacheService &tileCacheService;
    const std::optional<MapLayer> initialLayer;
    const std::optional<LatLngBounds> initialBounds;
    const std::optional<int> initialZoom;

    bool isLoading() const { return _isLoading; }
    const std::optional<QString> &statusMessage() const { return _statusMessage; }
    const std::optional<QVariantMap> &cacheStats() const { return _cacheStats; }
    const QList<MbtilesMetadata> &mbtilesFiles() const { return _mbtilesFiles; }
    const MapLayer &selectedLayer() const { return _selectedLayer; }
    int minZoom() const { return _minZoom; }
    int maxZoom() const { return _maxZoom; }
    double downloadProgress() const { return _downloadProgress; }
    bool isDownloading() const { return _isDownloading; }

    // The sliders' rules: the other end follows so that min <= max.
    void setMinZoom(int zoom);
    void setMaxZoom(int zoom);
    // One of the six online layers.
    void selectLayer(const MapLayer &layer);

    // The page's actions, as its buttons run them.
    QCoro::Task<> _loadCacheStats();
    QCoro::Task<> _loadMbtilesFiles();
    QCoro::Task<> _importMbtilesFile();
    QCoro::Task<> _deleteMbtilesFile(MbtilesMetadata record);
    QCoro::Task<> _exportTiles();
    QCoro::Task<> _importTiles();
    QCoro::Task<> _clearCache();
    QCoro::Task<> _downloadRegion();
    QCoro::Task<> _cancelDownload();
    // What the running download's progress callback does on the shown page.
    void _onDownloadProgress(double percentage);
    // A red bar with `text` while the page is shown.
    void _showError(const QString &text);

protected:
    void buildPage() override;

private:
    void _initDownloadChoices();
    QWidget *_buildStatisticsCard();
    QWidget *_buildStatRow(const QString &iconName, const QString &label, const QString &value, const char *name);
    QWidget *_buildMbtilesCard();
    QWidget *_buildInfoRow(const QString &label, const QString &value, QWidget *parent);
    QWidget *_buildImportExportCard();
    QWidget *_buildDownloadCard();
    QWidget *_buildActionsCard();
    // Brings the shown widgets in line with the state.
    void _refresh();
    void _refreshStatistics();
    void _refreshMbtilesList();
    void _refreshDownload();
    void _showBar(const QString &text, int kind);
    void _setLoading(bool loading);
    // The end of a failed flow on the shown page: busy no more, and the red bar.
    void _failed(const QString &text);
    // After an offline map was imported or deleted: the list read again and the outcome's bar.
    QCoro::Task<> _afterMbtilesChange(bool changed, QString failure, QString success);
    // The download (or its cancel) has ended: the status line, the statistics again, then the bar.
    QCoro::Task<> _afterDownload(QString status, QString bar, int kind);
    void _downloadFailed(const QString &status);

    // State of the page.
    bool _isLoading = false;
    std::optional<QString> _statusMessage;
    std::optional<QVariantMap> _cacheStats;
    MbtilesService _mbtilesService;
    QList<MbtilesMetadata> _mbtilesFiles;
    MapLayer _selectedLayer;
    bw::ui::TextField *_northController = nullptr;
    bw::ui::TextField *_southController = nullptr;
    bw::ui::TextField *_eastController = nullptr;
    bw::ui::TextField *_westController = nullptr;
    int _minZoom = 10;
    int _maxZoom = 16;
    double _downloadProgress = 0;
    bool _isDownloading = false;

    // Widgets the refresh touches.
    QStackedWidget *m_body = nullptr;
    QWidget *m_statsRows = nullptr;
    QVBoxLayout *m_statsLayout = nullptr;
    QWidget *m_mbtilesList = nullptr;
    QVBoxLayout *m_mbtilesLayout = nullptr;
    // What the statistics rows and the map list show now; they are made anew only when it changes.
    std::optional<QVariantMap> m_shownStats;
    QList<MbtilesMetadata> m_shownMbtiles;
    bw::ui::Button *m_exportButton = nullptr;
    bw::ui::Button *m_importButton = nullptr;
    bw::ui::Button *m_clearButton = nullptr;
    QComboBox *m_layerChoice = nullptr;
    bw::ui::Slider *m_minSlider = nullptr;
    bw::ui::Slider *m_maxSlider = nullptr;
    bw::ui::PlainLabel *m_minCaption = nullptr;
    bw::ui::PlainLabel *m_maxCaption = nullptr;
    QWidget *m_progressBox = nullptr;
    bw::ui::PlainLabel *m_statusLine = nullptr;
    bw::ui::PlainLabel *m_percentLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    bw::ui::Button *m_downloadButton = nullptr;
    bw::ui::Button *m_cancelButton = nullptr;
};
