#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The application's gateway to the offline tile store, working on the one named store
// "brimwave_sar_tiles". Construction opens nothing; initialize() prepares the store's backend once
// per process and then the store, and always completes.
class TileCacheService {
public:
    static constexpr const char *storeName = "brimwave_sar_tiles";

    TileCacheService() = default;

    QCoro::Task<void> initialize();
    bool isInitialized() const { return _initialized; }

    // The folder "qelt" directly in the user's documents folder.
    static QString storeRootFolder();

private:
    std::optional<QString> _store;
    bool _initialized = false;
    bool _isDownloading = false;
};
