/*
 * Forwards tile work to the process-wide TileStore, using one store name that initialize() fixes.
 * initialize() joins the shared backend start, creates the store and only then sets the instance's
 * flag; before that, other calls on the store throw StateError or give an empty result. After a
 * wait, initialize() and downloadRegion() look at a weak reference to _lifetime before they write
 * to members. Vector layers bypass the store and are drawn from their own MBTiles file, and
 * listing an archive needs no initialisation.
 */
#include "services/tile_cache_service.h"

#include "core/logging.h"
#include "core/text_format.h"
#include "mapview/tile_provider.h"
#include "services/mbtiles_service.h"
#include "tilestore/caching_tile_provider.h"
#include "tilestore/mbtiles_reader.h"
#include "tilestore/tile_store.h"
#include "utils/state_error.h"
#include "vectortile/vector_tile_provider.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

using bw::logDebug;
using bw::tiles::TileStore;

namespace {
// The key of the one backend start in _initLock: the database backend's name.
const QString backendKey = QStringLiteral("sqlite");

const QString notInitialized = QStringLiteral("TileCacheService not initialized. Call initialize() first.");
} // namespace

QHash<QString, bw::Completion<bool>> TileCacheService::_initLock;
// Set when the start attempt has ended, even if it failed, so that later initialize() calls skip
// the wait.
bool TileCacheService::_backendInitialized = false;

QString TileCacheService::storeRootFolder()
{
    // Only builds the path; no folder is created here.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("qelt"));
}

void TileCacheService::_requireInitialized() const
{
    // _initialized is set only after _store has a value, so a caller that passes this check may
    // dereference *_store. In a coroutine the StateError reaches the caller when the task is
    // awaited.
    if (!_initialized)
        throw StateError(notInitialized);
}

// Completes the shared entry on success and on a caught failure alike: the completion means that
// the attempt is over, not that the store works. Without it on the failure path, every waiting
// initialize() would hang.
QCoro::Task<void> TileCacheService::_startBackend()
{
    try {
        co_await TileStore::instance().start(storeRootFolder());
    } catch (const std::exception &error) {
        // Swallowed: the store then answers every operation with RootUnavailable.
        logDebug(QStringLiteral("❌ [TileCache] Tile store backend failed to start: ") + bw::errorText(error));
    }
    // Set before complete(), so code that runs as a result of the completion already finds the
    // flag true.
    _backendInitialized = true;
    _initLock[backendKey].complete(true);
}

QCoro::Task<void> TileCacheService::initialize()
{
    if (_initialized)
        co_return;
    // A local copy lives in the coroutine frame, so it can still be asked after the instance has
    // been destroyed.
    const std::weak_ptr<int> alive = _lifetime;
    if (!_backendInitialized) {
        // Must be asked before operator[] below, which inserts a missing entry; the other way
        // round `first` would be false for everyone and nobody would start the backend.
        const bool first = !_initLock.contains(backendKey);
        bw::Completion<bool> started = _initLock[backendKey];
        // Not awaited: a QCoro task runs at once up to its first wait and carries on after its
        // Task object is dropped. The first caller then waits on the completion like the others.
        if (first)
            _startBackend();
        co_await started;
        if (alive.expired())
            co_return;
    }
    // Kept across dispose(), so a second initialize() only repeats the createStore() step.
    if (!_store)
        _store = QString::fromLatin1(storeName);
    try {
        co_await TileStore::instance().createStore(*_store);
    } catch (const std::exception &) {
        // Counts as initialised all the same; the store's later answers tell what is wrong.
    }
    // Asked again because the instance may have gone during the second wait as well.
    if (alive.expired())
        co_return;
    _initialized = true;
}

std::unique_ptr<bw::map::TileProvider> TileCacheService::getTileProvider()
{
    _requireInitialized();
    return std::make_unique<bw::tiles::CachingTileProvider>(TileStore::instance(), *_store,
                                                            bw::tiles::BrowseStrategy::readUpdateCreate);
}

std::unique_ptr<bw::map::TileProvider> TileCacheService::getVectorTileProvider(const MapLayer &layer,
                                                                             std::shared_ptr<const bw::vt::Style> style)
{
    if (!layer.isVector || !layer.mbtilesFile)
        return nullptr;
    try {
        // Thrown inside the try so that a missing style takes the same path as an unreadable file:
        // a log line, then nullptr.
        if (!style)
            throw std::runtime_error("No map style to draw the layer with");
        const QString file = *layer.mbtilesFile;
        auto source = std::make_shared<bw::tiles::MbtilesTileSource>(file, layer.gzipTiles.value_or(false));
        const MbtilesMetadata metadata = MbtilesService::readMetadata(file, file, 0);
        // A file that gives only a maxzoom of 14 is drawn from 0 to 14; one that gives neither,
        // from 0 to 16.
        bw::vt::VectorTileProvider::Options options{.minZoom = metadata.minZoom.value_or(0),
                                                    .maxZoom = metadata.maxZoom.value_or(16)};
        // Without a source name the options keep their default source list.
        if (layer.sourceName)
            options.sourceNames = QStringList{*layer.sourceName};
        return std::make_unique<bw::vt::VectorTileProvider>(std::move(source), std::move(style), options);
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error creating vector tile provider: ") + bw::errorText(error));
        return nullptr;
    }
}

QCoro::Task<void> TileCacheService::downloadRegion(const LatLngBounds &bounds, const MapLayer &layer, int minZoom,
                                                   int maxZoom, const std::function<void(double)> &onProgress)
{
    _requireInitialized();
    if (_isDownloading)
        throw StateError(QStringLiteral("A download is already in progress. Cancel it first."));
    // Set before the first wait, so an overlapping call on this instance is refused. The flag
    // belongs to the instance and does not show downloads begun by another one.
    _isDownloading = true;
    const std::weak_ptr<int> alive = _lifetime;
    // The lambda holds its own copy of onProgress and calls a static method, so an event that
    // arrives after the instance has gone does not touch it.
    const std::function<void(const bw::tiles::DownloadProgress &)> progress =
        [onProgress](const bw::tiles::DownloadProgress &event) { handleProgress(event, onProgress); };
    try {
        co_await TileStore::instance().download(*_store, bounds, minZoom, maxZoom, layer.urlTemplate, progress);
    } catch (...) {
        // The flag is cleared on failure too, or the instance would refuse every later download;
        // the error still goes on to the caller.
        if (!alive.expired())
            _isDownloading = false;
        throw;
    }
    if (!alive.expired())
        _isDownloading = false;
}

void TileCacheService::handleProgress(const bw::tiles::DownloadProgress &event,
                                      const std::function<void(double)> &onProgress)
{
    if (event.maxTiles < 1)
        return;
    // The store keeps attempted within the region's count; the cap guards the shown figure.
    const double percentage = std::min(100.0, double(event.attempted) / double(event.maxTiles) * 100.0);
    // With 50 of 200 tiles attempted the percentage is 25. The successful, buffered and skipped
    // counts are only logged and do not enter it.
    logDebug(QStringLiteral("Download progress: ") + QString::number(event.attempted) + u'/'
             + QString::number(event.maxTiles) + QStringLiteral(" = ") + bw::formatFixed(percentage, 1)
             + QStringLiteral("% (successful: ") + QString::number(event.successful) + QStringLiteral(", buffered: ")
             + QString::number(event.buffered) + QStringLiteral(", skipped: ") + QString::number(event.skipped) + u')');
    if (onProgress)
        onProgress(percentage);
}

QCoro::Task<void> TileCacheService::cancelDownload()
{
    if (!_initialized)
        co_return;
    // Leaves _isDownloading alone: downloadRegion() clears it when its own wait ends, so
    // isDownloading() can still be true after this returns.
    co_await TileStore::instance().cancelDownload();
}

QCoro::Task<void> TileCacheService::clearCache()
{
    if (!_initialized)
        co_return;
    // Emptying means deleting the store and creating it again under the same name. If the deletion
    // throws, the creation is not reached.
    co_await TileStore::instance().deleteStore(*_store);
    co_await TileStore::instance().createStore(*_store);
}

QCoro::Task<qint64> TileCacheService::getCachedTileCount()
{
    if (!_initialized)
        co_return 0;
    co_return co_await TileStore::instance().tileCount(*_store);
}

QCoro::Task<QVariantMap> TileCacheService::getStoreStats()
{
    if (!_initialized)
        co_return QVariantMap();
    const qint64 tiles = co_await TileStore::instance().tileCount(*_store);
    const double kib = co_await TileStore::instance().sizeKiB(*_store);
    // Dividing by 1024 turns KiB into MiB: 2560 gives 2.5. Count and size come from two separate
    // waits, so they may differ by tiles stored in between.
    co_return QVariantMap{
        {QStringLiteral("tileCount"), tiles},
        {QStringLiteral("sizeMB"), kib / 1024.0},
        {QStringLiteral("storeName"), QString::fromLatin1(storeName)},
    };
}

QCoro::Task<qint64> TileCacheService::exportStore(const QString &path)
{
    _requireInitialized();
    const QStringList stores{*_store};
    try {
        const qint64 count = co_await TileStore::instance().exportStores(stores, path);
        logDebug(QStringLiteral("Export completed: ") + QString::number(count) + QStringLiteral(" tiles exported to ") + path);
        co_return count;
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error exporting store: ") + bw::errorText(error));
        throw;
    }
}

QCoro::Task<QVariantMap> TileCacheService::importStore(const QString &path)
{
    _requireInitialized();
    try {
        const bw::tiles::ImportResult result = co_await TileStore::instance().importArchive(path);
        logDebug(QStringLiteral("Import completed: ") + QString::number(result.tileCount)
                 + QStringLiteral(" tiles imported, ") + QString::number(result.storesToStates.size())
                 + QStringLiteral(" stores"));
        QVariantMap states;
        qint64 successful = 0;
        // Only stores with a newStoreName count as successful, but each one is listed. Three
        // stores of which one has no new name give successfulStores 2 and three entries, that one
        // holding an invalid QVariant.
        for (auto it = result.storesToStates.cbegin(); it != result.storesToStates.cend(); ++it) {
            if (it->newStoreName)
                ++successful;
            states.insert(it.key(), QVariantMap{
                                        {QStringLiteral("hadConflict"), it->hadConflict},
                                        {QStringLiteral("newStoreName"),
                                         it->newStoreName ? QVariant(*it->newStoreName) : QVariant()},
                                    });
        }
        co_return QVariantMap{
            {QStringLiteral("successfulStores"), successful},
            {QStringLiteral("tileCount"), result.tileCount},
            {QStringLiteral("storesToStates"), states},
        };
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error importing store: ") + bw::errorText(error));
        throw;
    }
}

QCoro::Task<QStringList> TileCacheService::listArchiveStores(const QString &path)
{
    try {
        const QStringList stores = co_await TileStore::instance().listArchiveStores(path);
        logDebug(QStringLiteral("Archive contains ") + QString::number(stores.size()) + QStringLiteral(" stores: [")
                 + stores.join(QStringLiteral(", ")) + u']');
        co_return stores;
    } catch (const std::exception &error) {
        logDebug(QStringLiteral("Error listing archive stores: ") + bw::errorText(error));
        throw;
    }
}
