#include "services/tile_cache_service.h"

#include "core/logging.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// The backend is prepared once per process, whichever instance asks first; it counts as done
// whether or not it succeeded, so a failure is not retried on every map tab.
bool _backendInitialized = false;

void prepareBackendOnce()
{
    if (_backendInitialized)
        return;
    _backendInitialized = true;
    const QString root = TileCacheService::storeRootFolder();
    if (!QDir().mkpath(root))
        bw::logDebug(QStringLiteral("❌ [TileCache] Could not create the tile store folder ") + root);
}

} // namespace

QString TileCacheService::storeRootFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("qelt"));
}

QCoro::Task<void> TileCacheService::initialize()
{
    if (_initialized)
        co_return;
    prepareBackendOnce();
    if (!_store)
        _store = QString::fromLatin1(storeName);
    _initialized = true;
    co_return;
}
