#include "app_scope.h"

#include "services/tile_cache_service.h"

void provideAppScope(bw::DependencyScope &scope, const AppScopeOptions &options)
{
    (void)options;
    // 7: the app-wide tile cache, made uninitialised; AppProvider initialises it.
    scope.provide<TileCacheService>([](bw::DependencyScope &) { return std::make_unique<TileCacheService>(); });
}

TileCacheService &appTileCacheService(bw::DependencyScope &scope) { return scope.read<TileCacheService>(); }
