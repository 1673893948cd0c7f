/*
 * Answers one question, the version of the database library, through a function passed in at
 * registration. The default function asks the SQLite wrapper.
 */
#include "host/plugins/native_plugins.h"

#include "sqlite/sqlite_library.h"

namespace bw::host {

using engine::Messenger;

// No component is needed: the handler owns the version function, calls it anew for each request
// and stores no result. An exception from it becomes the "unavailable" reply.
void registerTileStoreRuntimePlugin(engine::PluginRegistrar &registrar, RuntimeVersion version)
{
    registrar.messenger().setMethodHandler(
        tileStoreRuntimeChannel,
        [version = std::move(version)](const QString &method, const QVariant &, Messenger::ReplyCallback reply) {
            if (method != QLatin1String("runtimeInfo")) {
                reply(Messenger::notImplemented(tileStoreRuntimeChannel, method));
                return;
            }
            try {
                reply(Messenger::success(QVariantMap{{QStringLiteral("version"), version()}}));
            } catch (const std::exception &error) {
                reply(Messenger::error(QStringLiteral("unavailable"), QString::fromUtf8(error.what())));
            }
        });
}

void registerTileStoreRuntimePlugin(engine::PluginRegistrar &registrar)
{
    registerTileStoreRuntimePlugin(registrar, [] { return sqlite::SqliteLibrary::version(); });
}

} // namespace bw::host
