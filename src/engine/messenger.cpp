/*
 * Routes method calls and event streams to the handlers registered under a channel name. Replies
 * and events are queued for the event loop, so a caller's callback does not run inside the call
 * that caused it. The subscription map and the sink share each subscription's two flags: accepting
 * stops new events, cancelled also drops those already queued.
 */
#include "engine/messenger.h"

#include <QCoreApplication>
#include <QTimer>

namespace bw::engine {

namespace {

void later(std::function<void()> work) { QTimer::singleShot(0, QCoreApplication::instance(), std::move(work)); }

} // namespace

Messenger::Reply Messenger::notImplemented(const QString &channel, const QString &method)
{
    return error(QStringLiteral("notImplemented"), channel + QStringLiteral(" does not implement ") + method);
}

void Messenger::setMethodHandler(const QString &channel, MethodHandler handler)
{
    if (handler)
        m_methods[channel] = std::move(handler);
    else
        m_methods.erase(channel);
}

// A handler without onListen removes the channel's entry. Running subscriptions are not touched.
void Messenger::setStreamHandler(const QString &channel, StreamHandler handler)
{
    if (handler.onListen)
        m_streams[channel] = std::move(handler);
    else
        m_streams.erase(channel);
}

void Messenger::invokeMethod(const QString &channel, const QString &method, const QVariant &arguments,
                             ReplyCallback reply)
{
    // A component that answers twice is a fault of the component; the caller hears the first.
    auto answered = std::make_shared<bool>(false);
    // The flag is shared because std::function copies the callable; each copy must see that an
    // answer was given.
    auto deliver = [reply = std::move(reply), answered](const Reply &answer) {
        if (!reply || *answered)
            return;
        *answered = true;
        later([reply, answer] { reply(answer); });
    };
    auto it = m_methods.find(channel);
    if (it == m_methods.end()) {
        deliver(error(QStringLiteral("notImplemented"), QStringLiteral("No component serves ") + channel));
        return;
    }
    it->second(method, arguments, deliver);
}

Messenger::Listening Messenger::listen(const QString &channel, const QVariant &arguments, EventSink sink)
{
    auto it = m_streams.find(channel);
    if (it == m_streams.end())
        return {0, error(QStringLiteral("notImplemented"), QStringLiteral("No component streams ") + channel)};
    // A finished stream stays listed until the next listen(), so cancel() can still find it and
    // drop its queued events.
    std::erase_if(m_subscriptions, [](const auto &entry) { return !entry.second->accepting; });
    const int id = m_nextStreamId++;
    auto subscription = std::make_shared<Subscription>();
    // Holds no reference to the messenger: a component may outlive it with the sink in hand.
    auto forward = [subscription, sink = std::move(sink)](const Event &event) {
        if (!subscription->accepting)
            return;
        if (event.last)
            subscription->accepting = false;
        // The flag is checked again on delivery, as cancel() may come between queuing and running.
        later([subscription, sink, event] {
            if (!subscription->cancelled && sink)
                sink(event);
        });
    };
    m_subscriptions[{channel, id}] = subscription;
    const Reply start = it->second.onListen(id, arguments, forward);
    if (!start.ok()) {
        // Setting cancelled also drops events the component sent before onListen returned its
        // error.
        subscription->accepting = false;
        subscription->cancelled = true;
        m_subscriptions.erase({channel, id});
        return {0, start};
    }
    return {id, {}};
}

void Messenger::cancel(const QString &channel, int id)
{
    auto found = m_subscriptions.find({channel, id});
    if (found == m_subscriptions.end())
        return;
    const auto subscription = found->second;
    m_subscriptions.erase(found);
    // Entry and flags are settled before onCancel runs, so a nested cancel() or a late event does
    // nothing.
    subscription->cancelled = true;
    // The component ended this stream itself, so it gets no onCancel.
    if (!subscription->accepting)
        return;
    subscription->accepting = false;
    auto stream = m_streams.find(channel);
    if (stream != m_streams.end() && stream->second.onCancel)
        stream->second.onCancel(id);
}

} // namespace bw::engine
