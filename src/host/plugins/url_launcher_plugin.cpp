/*
 * Answers the engine's requests to open a URL outside the application. A call passes through three
 * gates in turn: its method name, its url argument and launchable; a URL that passes them reaches
 * the opener. The opener is a parameter, and the second overload fills it with the desktop's own
 * URL service.
 */
#include "host/plugins/native_plugins.h"

#include "engine/channel_arguments.h"

#include <QDesktopServices>

namespace bw::host {

namespace {

using engine::Messenger;

// Schemes whose handlers show a page, a mail or a call; anything else (file:, custom handlers)
// could run a program on a URL that came from outside.
bool launchable(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("tel")};
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()))
        return false;
    // The web schemes need a host; mail and telephone URLs carry their target in the path, so
    // "tel:112" passes with the path "112", while "http:" fails for its empty host.
    return url.scheme().startsWith(QLatin1String("http")) ? !url.host().isEmpty() : !url.path().isEmpty();
}

} // namespace

void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar, UrlOpener opener)
{
    registrar.messenger().setMethodHandler(
        urlLauncherChannel, [opener = std::move(opener)](const QString &method, const QVariant &arguments,
                                                         Messenger::ReplyCallback reply) {
            if (method != QLatin1String("canLaunch") && method != QLatin1String("launch")) {
                reply(Messenger::notImplemented(urlLauncherChannel, method));
                return;
            }
            const auto text = engine::stringArgument(arguments, QStringLiteral("url"));
            if (!text) {
                reply(Messenger::invalidArgument(QStringLiteral("url must be a text")));
                return;
            }
            // Strict parsing leaves malformed text as an invalid URL instead of repairing it, and
            // launchable then refuses it.
            const QUrl url(*text, QUrl::StrictMode);
            if (method == QLatin1String("canLaunch")) {
                reply(Messenger::success(launchable(url)));
                return;
            }
            // Checked again here because a caller can send launch without asking canLaunch first.
            if (!launchable(url)) {
                reply(Messenger::error(QStringLiteral("unsupportedUrl"),
                                       QStringLiteral("Only web, mail and telephone addresses are opened: ") + *text));
                return;
            }
            // An opener that returns false still gives a success reply, with false as its value.
            reply(Messenger::success(opener(url)));
        });
}

void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar)
{
    registerUrlLauncherPlugin(registrar, [](const QUrl &url) { return QDesktopServices::openUrl(url); });
}

} // namespace bw::host
