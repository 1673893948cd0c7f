#include "app_scope.h"

#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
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
    // 2: the contacts holder, whose stored contacts start loading at once.
    scope.provide<ContactsProvider>(
        [](bw::DependencyScope &) {
            auto contacts = std::make_unique<ContactsProvider>();
            contacts->initializeEarly();
            return contacts;
        },
        disposeHolder<ContactsProvider>);
    // 3: the message list, whose stored messages start loading at once.
    scope.provide<MessagesProvider>(
        [](bw::DependencyScope &) {
            auto messages = std::make_unique<MessagesProvider>();
            messages->initialize();
            return messages;
        },
        disposeHolder<MessagesProvider>);
    // 4: map targets and the trail (memory only).
    scope.provide<MapProvider>([](bw::DependencyScope &) { return std::make_unique<MapProvider>(); },
                               disposeHolder<MapProvider>);
    // 5: the drawing holder, whose stored drawings start loading at once.
    scope.provide<DrawingProvider>(
        [](bw::DependencyScope &) {
            auto drawings = std::make_unique<DrawingProvider>();
            drawings->initialize();
            return drawings;
        },
        disposeHolder<DrawingProvider>);
    // 7: the app-wide tile cache, made uninitialised; AppProvider initialises it.
    scope.provide<TileCacheService>([](bw::DependencyScope &) { return std::make_unique<TileCacheService>(); });
}

void ensureAppProvider(bw::DependencyScope &scope)
{
    // AppProvider has not landed yet: this is where its first read goes.
    (void)scope;
}

TileCacheService &appTileCacheService(bw::DependencyScope &scope) { return scope.read<TileCacheService>(); }
