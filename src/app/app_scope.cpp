#include "app_scope.h"

#include "providers/connection_provider.h"
#include "services/tile_cache_service.h"

namespace {

template <class Holder>
void disposeHolder(Holder &holder)
{
    holder.dispose();
}

} // namespace

void provideAppScope(bw::DependencyScope &scope, const AppScopeOptions &options)
{
    // 1: the connection holder and with it the radio link.
    scope.provide<ConnectionProvider>(
        [central = options.bleCentral](bw::DependencyScope &) { return std::make_unique<ConnectionProvider>(central); },
        disposeHolder<ConnectionProvider>);
    // 7: the app-wide tile cache, made uninitialised; AppProvider initialises it.
    scope.provide<TileCacheService>([](bw::DependencyScope &) { return std::make_unique<TileCacheService>(); });
}

void ensureAppProvider(bw::DependencyScope &scope)
{
    // AppProvider has not landed yet: this is where its first read goes.
    (void)scope;
}

TileCacheService &appTileCacheService(bw::DependencyScope &scope) { return scope.read<TileCacheService>(); }
