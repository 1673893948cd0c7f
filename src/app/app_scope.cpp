#include "app_scope.h"

#include "providers/app_provider.h"
#include "providers/channels_provider.h"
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

// A holder made without arguments; `load` (when given) starts its load of stored data at once,
// without waiting for it.
template <class Holder>
void provideHolder(bw::DependencyScope &scope, QCoro::Task<void> (Holder::*load)() = nullptr)
{
    scope.provide<Holder>(
        [load](bw::DependencyScope &) {
            auto holder = std::make_unique<Holder>();
            if (load)
                ((*holder).*load)();
            return holder;
        },
        disposeHolder<Holder>);
}

} // namespace

void provideAppScope(bw::DependencyScope &scope, const AppScopeOptions &options)
{
    // 1: the connection holder and with it the radio link. The coordinator installs its link
    // callbacks when it is made; it must be there before the first event of a connection, so the
    // holder's first scan or connection makes it, whoever starts them.
    scope.provide<ConnectionProvider>(
        [central = options.bleCentral](bw::DependencyScope &scope) {
            auto connection = std::make_unique<ConnectionProvider>(central);
            ConnectionProvider *holder = connection.get();
            QObject::connect(holder, &bw::ChangeNotifier::changed, holder, [&scope, holder] {
                if (holder->isScanning() || holder->deviceInfo().connectionState == ConnectionState::connected)
                    ensureAppProvider(scope);
            });
            return connection;
        },
        disposeHolder<ConnectionProvider>);
    // 2: the contacts, loading "stored_contacts".
    provideHolder<ContactsProvider>(scope, &ContactsProvider::initializeEarly);
    // 3: the message list, loading "stored_messages".
    provideHolder<MessagesProvider>(scope, &MessagesProvider::initialize);
    // 4: map targets and the trail (memory only).
    provideHolder<MapProvider>(scope);
    // 5: the drawings, loading "map_drawings".
    provideHolder<DrawingProvider>(scope, &DrawingProvider::initialize);
    // 6: the channels the radio reported (memory only).
    provideHolder<ChannelsProvider>(scope);
    // 7: the app-wide tile cache, made uninitialised; AppProvider initialises it.
    scope.provide<TileCacheService>([](bw::DependencyScope &) { return std::make_unique<TileCacheService>(); });
    // 8: the coordinator, made once from the holders before it (the map holder is not among them)
    // and the tile cache. It keeps references only; the scope disposes it before the holders,
    // having made it after them.
    scope.provide<AppProvider>(
        [](bw::DependencyScope &scope) {
            return std::make_unique<AppProvider>(scope.read<ChannelsProvider>(), scope.read<ConnectionProvider>(),
                                                 scope.read<ContactsProvider>(), scope.read<DrawingProvider>(),
                                                 scope.read<MessagesProvider>(), scope.read<TileCacheService>());
        },
        disposeHolder<AppProvider>);
}

void ensureAppProvider(bw::DependencyScope &scope) { scope.read<AppProvider>(); }

TileCacheService &appTileCacheService(bw::DependencyScope &scope) { return scope.read<AppProvider>().tileCacheService(); }
