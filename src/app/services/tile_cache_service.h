#pragma once

#include "core/completion.h"
#include "models/lat_lng.h"
#include "models/map_layer.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace bw::map {
class TileProvider;
}
namespace bw::tiles {
struct DownloadProgress;
}
namespace bw::vt {
struct Style;
}

// The application's gateway to the offline tile store, working on the one named store
// "brimwave_sar_tiles". Construction opens nothing; initialize() starts the store's backend once
// per process (whichever instance asks first) and then the store, and always completes. Instances
// share the store; only their flags are their own.
class TileCacheService {
public:
    static constexpr const char *storeName = "brimwave_sar_tiles";

    TileCacheService() = default;

    QCoro::Task<void> initialize();
    bool isInitialized() const { return _initialized; }
    void dispose() { _initialized = false; }

    // A new caching provider over the store (read-update-create) on every call; StateError before
    // initialisation.
    std::unique_ptr<bw::map::TileProvider> getTileProvider();
    // A provider drawing the layer's MBTiles file with `style`, its zooms from the file's
    // "minzoom" (0 when absent) to "maxzoom" (16); none (logged) for a raster layer, a file that
    // cannot be read, or no style.
    std::unique_ptr<bw::map::TileProvider> getVectorTileProvider(const MapLayer &layer,
                                                                 std::shared_ptr<const bw::vt::Style> style);

    // Downloads the rectangle between the zooms from the layer's URL template into the store; the
    // callback gets the percentage of tiles attempted. Ends when the download ends. (In a coroutine,
    // hand it a named callback: g++ 12 destroys a lambda written inside a co_await twice.)
    QCoro::Task<void> downloadRegion(const LatLngBounds &bounds, const MapLayer &layer, int minZoom, int maxZoom,
                                     const std::function<void(double)> &onProgress);
    QCoro::Task<void> cancelDownload();
    QCoro::Task<void> clearCache();
    QCoro::Task<qint64> getCachedTileCount();
    // "tileCount", "sizeMB", "storeName"; empty before initialisation.
    QCoro::Task<QVariantMap> getStoreStats();
    QCoro::Task<qint64> exportStore(const QString &path);
    // "successfulStores", "tileCount", "storesToStates" (name -> {"hadConflict", "newStoreName"}).
    QCoro::Task<QVariantMap> importStore(const QString &path);
    QCoro::Task<QStringList> listArchiveStores(const QString &path);

    bool isDownloading() const { return _isDownloading; }
    // One progress event of the store: the log line, then the callback with the percentage
    // attempted; an event of a region without tiles gives neither.
    static void handleProgress(const bw::tiles::DownloadProgress &event, const std::function<void(double)> &onProgress);

    // The folder "qelt" directly in the user's documents folder.
    static QString storeRootFolder();

private:
    static QCoro::Task<void> _startBackend();
    void _requireInitialized() const;

    std::optional<QString> _store;
    bool _initialized = false;
    bool _isDownloading = false;
    // Expires with the instance: a wait that resumes after the owner (a map tab) has gone touches
    // nothing.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);

    // The one backend start of the process, under the backend's key; never removed.
    static QHash<QString, bw::Completion<bool>> _initLock;
    static bool _backendInitialized;
};
