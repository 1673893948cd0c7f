#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace bw::engine {

// Named message channels between the application and the plugin components. Every answer and
// every stream event arrives on a later turn of the event loop, as it would from a native
// component, so a caller never sees its own call re-entered.
class Messenger {
public:
    struct Reply {
        QVariant value;
        QString errorCode; // empty on success
        QString errorMessage;
        bool ok() const { return errorCode.isEmpty(); }
    };
    using ReplyCallback = std::function<void(const Reply &)>;
    using MethodHandler = std::function<void(const QString &method, const QVariant &arguments, ReplyCallback reply)>;

    // One event of a stream: a value, or an error; `last` ends the stream (nothing follows it).
    struct Event {
        QVariant value;
        QString errorCode;
        QString errorMessage;
        bool last = false;
        bool ok() const { return errorCode.isEmpty(); }
    };
    using EventSink = std::function<void(const Event &)>;
    struct StreamHandler {
        // Starts stream `id`; an error reply refuses the start and the stream never runs.
        std::function<Reply(int id, const QVariant &arguments, EventSink sink)> onListen;
        std::function<void(int id)> onCancel;
    };
    struct Listening {
        int id = 0;   // 0: refused
        Reply refusal; // why, when refused
        bool ok() const { return id > 0; }
    };

    // The standard answers of a channel.
    static Reply success(QVariant value = {}) { return Reply{std::move(value), {}, {}}; }
    static Reply error(const QString &code, const QString &message) { return Reply{{}, code, message}; }
    static Reply notImplemented(const QString &channel, const QString &method);
    static Reply invalidArgument(const QString &message) { return error(QStringLiteral("invalidArgument"), message); }

    void setMethodHandler(const QString &channel, MethodHandler handler);
    void setStreamHandler(const QString &channel, StreamHandler handler);
    bool hasMethodHandler(const QString &channel) const { return m_methods.count(channel) > 0; }
    bool hasStreamHandler(const QString &channel) const { return m_streams.count(channel) > 0; }

    // A channel without a handler answers with the error code "notImplemented".
    void invokeMethod(const QString &channel, const QString &method, const QVariant &arguments, ReplyCallback reply);
    // Starts a stream of the channel; several may run at once. The sink is never called after
    // cancel() or after the event marked `last`.
    Listening listen(const QString &channel, const QVariant &arguments, EventSink sink);
    void cancel(const QString &channel, int id);

private:
    struct Subscription {
        bool accepting = true; // the component may still send
        bool cancelled = false; // the caller has gone: events on their way are dropped
    };
    std::map<QString, MethodHandler> m_methods;
    std::map<QString, StreamHandler> m_streams;
    std::map<std::pair<QString, int>, std::shared_ptr<Subscription>> m_subscriptions;
    int m_nextStreamId = 1;
};

} // namespace bw::engine
