/*
 * Offers a share service on a method channel, for a text or for a list of files. handle() checks
 * the arguments completely before it calls the service, so a refused request has shared nothing.
 * run() then awaits the service's task and answers with the name of the status or with an error.
 * Which service stands behind the channel is chosen at registration.
 */
#include "host/plugins/native_plugins.h"

#include "engine/channel_arguments.h"
#include "share/share_channel.h"
#include "share/share_service.h"

#include <QFileInfo>
#include <QPointer>
#include <QRect>

namespace bw::host {

namespace {

using engine::Messenger;
namespace channel = share_channel;

// Reads the optional rectangle that goes with a file share. A missing origin, or one with an
// unusable number, gives a null rectangle instead of an error, so the files are shared all the
// same.
QRect originArgument(const QVariant &arguments)
{
    const auto origin = engine::mapArgument(arguments, QStringLiteral("origin"));
    if (!origin)
        return {};
    const QVariant map(*origin);
    // Coordinates reach from -1048576 to 1048576 and sizes from 0 to 1048576, so x plus width is
    // at most 2097152 and cannot overflow an int in QRect.
    constexpr int limit = 1 << 20;
    const auto x = engine::intArgument(map, QStringLiteral("x"), -limit, limit);
    const auto y = engine::intArgument(map, QStringLiteral("y"), -limit, limit);
    const auto width = engine::intArgument(map, QStringLiteral("width"), 0, limit);
    const auto height = engine::intArgument(map, QStringLiteral("height"), 0, limit);
    // All four numbers or none: a width of -1 discards a valid x, y and height as well.
    return x && y && width && height ? QRect(*x, *y, *width, *height) : QRect();
}

class ShareComponent : public QObject {
public:
    explicit ShareComponent(ShareService &service) : m_service(service) {}

    void handle(const QString &method, const QVariant &arguments, const Messenger::ReplyCallback &reply)
    {
        if (method != channel::shareText && method != channel::shareFiles) {
            reply(Messenger::notImplemented(channel::methods, method));
            return;
        }
        // Text and subject may be left out; when given they must be texts.
        const bool hasText = arguments.toMap().contains(QStringLiteral("text"));
        // stringArgument() gives nothing both for a missing entry and for one that is no text, so
        // presence is looked up separately: {subject: 5} is refused, a map without a subject is
        // not.
        const bool hasSubject = arguments.toMap().contains(QStringLiteral("subject"));
        const auto text = engine::stringArgument(arguments, QStringLiteral("text"));
        const auto subject = engine::stringArgument(arguments, QStringLiteral("subject"));
        // The type is tested by itself because toMap() turns anything that is no map into an empty
        // one, which would look like a call with both texts left out.
        if (arguments.typeId() != QMetaType::QVariantMap || (hasText && !text) || (hasSubject && !subject)) {
            reply(Messenger::invalidArgument(QStringLiteral("text and subject must be texts")));
            return;
        }
        if (method == channel::shareText) {
            if (!text) {
                reply(Messenger::invalidArgument(QStringLiteral("shareText needs a text")));
                return;
            }
            run(m_service.shareText(*text, subject.value_or(QString())), reply);
            return;
        }
        const auto paths = engine::stringListArgument(arguments, QStringLiteral("paths"));
        if (!paths || paths->isEmpty()) {
            reply(Messenger::invalidArgument(QStringLiteral("shareFiles needs a list of file paths")));
            return;
        }
        // Every path is checked before the service sees one, so a single bad path refuses the
        // whole list. Relative paths are refused because they would depend on the working
        // directory, and directories because isFile() is false for them.
        for (const QString &path : *paths) {
            const QFileInfo file(path);
            if (!file.isAbsolute() || !file.isFile()) {
                reply(Messenger::invalidArgument(QStringLiteral("No such file: ") + path));
                return;
            }
        }
        run(m_service.shareFiles(*paths, text.value_or(QString()), subject.value_or(QString()), originArgument(arguments)),
            reply);
    }

private:
    // Takes over the task and sends its one answer. The reply stands outside the try block, so an
    // exception from the callback is not reported as a failed share.
    void run(QCoro::Task<ShareStatus> task, Messenger::ReplyCallback reply)
    {
        [](QPointer<ShareComponent> self, QCoro::Task<ShareStatus> task, Messenger::ReplyCallback reply) -> QCoro::Task<> {
            Messenger::Reply answer;
            try {
                const ShareStatus status = co_await task; // alone: see location_plugin.cpp
                answer = Messenger::success(channel::statusName(status));
            } catch (const std::exception &error) {
                answer = Messenger::error(QStringLiteral("shareError"), QString::fromUtf8(error.what()));
            }
            // Null when the component was destroyed while the share was under way; the answer is
            // then dropped.
            if (self)
                reply(answer);
        }(this, std::move(task), std::move(reply));
    }

    // Not owned: whoever registers the plugin must keep the service alive as long as the
    // component.
    ShareService &m_service;
};

} // namespace

void registerSharePlugin(engine::PluginRegistrar &registrar, ShareService &service)
{
    auto *component = registrar.keep(std::make_unique<ShareComponent>(service));
    registrar.messenger().setMethodHandler(
        channel::methods, [component](const QString &method, const QVariant &arguments, Messenger::ReplyCallback reply) {
            component->handle(method, arguments, reply);
        });
}

void registerSharePlugin(engine::PluginRegistrar &registrar)
{
    // The component stores only a reference, so the registrar is given the service to keep as
    // well.
    auto *service = registrar.keep(std::make_unique<DesktopShareService>());
    registerSharePlugin(registrar, *service);
}

} // namespace bw::host
