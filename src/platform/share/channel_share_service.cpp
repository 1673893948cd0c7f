/*
 * Passes share requests to the host over the messenger and turns the reply into a ShareStatus or
 * an exception. Both public methods pack their arguments into a map and hand it to call(), which
 * sends it and waits. Between calls only a weak reference to the messenger is kept.
 */
#include "share/channel_share_service.h"

#include "core/completion.h"
#include "engine/messenger.h"
#include "share/share_channel.h"

#include <QVariantMap>

#include <stdexcept>

namespace bw {

using engine::Messenger;

ChannelShareService::ChannelShareService(std::weak_ptr<engine::Messenger> messenger) : m_messenger(std::move(messenger))
{
}

// Takes its arguments by value because the coroutine can outlive the references its callers were
// given.
QCoro::Task<ShareStatus> ChannelShareService::call(QString method, QVariantMap arguments)
{
    auto messenger = m_messenger.lock();
    if (!messenger)
        throw std::runtime_error("The share component is no longer running");
    Completion<Messenger::Reply> answer;
    messenger->invokeMethod(share_channel::methods, method, arguments, answer.resolver());
    // The strong reference is dropped before suspending, so a pending share does not keep the
    // messenger alive.
    messenger.reset();
    const Messenger::Reply reply = co_await answer;
    if (!reply.ok())
        throw std::runtime_error((reply.errorMessage.isEmpty() ? reply.errorCode : reply.errorMessage).toStdString());
    // A successful reply whose name maps to no status throws too, instead of passing for a
    // dismissal.
    const auto status = share_channel::statusFromName(reply.value.toString());
    if (!status)
        throw std::runtime_error("The share component gave an unknown answer: " + reply.value.toString().toStdString());
    co_return *status;
}

QCoro::Task<ShareStatus> ChannelShareService::shareText(const QString &text, const QString &subject)
{
    return call(share_channel::shareText, {{QStringLiteral("text"), text}, {QStringLiteral("subject"), subject}});
}

QCoro::Task<ShareStatus> ChannelShareService::shareFiles(const QStringList &paths, const QString &text,
                                                         const QString &subject, const QRect &origin)
{
    // A default QRect travels as four zeros, not as a missing entry.
    const QVariantMap rect{{QStringLiteral("x"), origin.x()},
                           {QStringLiteral("y"), origin.y()},
                           {QStringLiteral("width"), origin.width()},
                           {QStringLiteral("height"), origin.height()}};
    return call(share_channel::shareFiles, {{QStringLiteral("paths"), paths},
                                            {QStringLiteral("text"), text},
                                            {QStringLiteral("subject"), subject},
                                            {QStringLiteral("origin"), rect}});
}

} // namespace bw
