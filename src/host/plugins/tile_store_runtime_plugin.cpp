#include "host/plugins/native_plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace bw::host {

namespace {

using engine::Messenger;

QStringList defaultCandidates()
{
    // Beside the program, never the current folder, then the system's search path.
    const QDir lib(QCoreApplication::applicationDirPath() + QStringLiteral("/lib"));
#if defined(_WIN32)
    return {lib.filePath(QStringLiteral("sqlite3.dll")), QStringLiteral("sqlite3.dll"), QStringLiteral("winsqlite3.dll")};
#else
    return {lib.filePath(QStringLiteral("libsqlite3.so.0")), QStringLiteral("libsqlite3.so.0")};
#endif
}

class TileStoreRuntimeComponent {
public:
    explicit TileStoreRuntimeComponent(QStringList candidates) : m_candidates(std::move(candidates)) {}

    Messenger::Reply handle(const QString &method)
    {
        if (method != QLatin1String("runtimeInfo"))
            return Messenger::notImplemented(tileStoreRuntimeChannel, method);
        QStringList problems;
        for (const QString &candidate : m_candidates) {
            if (QDir::isAbsolutePath(candidate) && !QFileInfo::exists(candidate))
                continue;
            auto library = std::make_unique<QLibrary>(candidate);
            using Version = const char *(*)();
            auto version = reinterpret_cast<Version>(library->resolve("sqlite3_libversion"));
            if (!version) {
                problems.append(library->errorString());
                continue;
            }
            const QString text = QString::fromUtf8(version());
            const QString file = library->fileName();
            m_library = std::move(library); // stays loaded for the tile store
            return Messenger::success(QVariantMap{{QStringLiteral("library"), file}, {QStringLiteral("version"), text}});
        }
        return Messenger::error(QStringLiteral("unavailable"),
                                QStringLiteral("The tile store's database library could not be loaded") +
                                    (problems.isEmpty() ? QString() : QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
    }

private:
    QStringList m_candidates;
    std::unique_ptr<QLibrary> m_library;
};

} // namespace

void registerTileStoreRuntimePlugin(engine::PluginRegistrar &registrar, QStringList libraryCandidates)
{
    auto *component = registrar.keep(std::make_unique<TileStoreRuntimeComponent>(std::move(libraryCandidates)));
    registrar.messenger().setMethodHandler(
        tileStoreRuntimeChannel,
        [component](const QString &method, const QVariant &, Messenger::ReplyCallback reply) { reply(component->handle(method)); });
}

void registerTileStoreRuntimePlugin(engine::PluginRegistrar &registrar)
{
    registerTileStoreRuntimePlugin(registrar, defaultCandidates());
}

} // namespace bw::host
