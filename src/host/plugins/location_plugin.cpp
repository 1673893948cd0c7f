/*
 * Connects a location service to two channels, one for single questions and one for streams of
 * positions. For a question, handle() starts the service's task and answer() awaits it, turning
 * the result or the exception into one reply. For a stream, listen() stores a subscription under
 * the stream's id, and it stays there until cancel() or the end reported by the service removes
 * it. Both paths report failures of the service with the same error code.
 */
#include "host/plugins/native_plugins.h"

#include "engine/channel_arguments.h"
#include "location/location_channel.h"
#include "location/location_service.h"

#include <QPointer>
#include <QTimer>

#include <limits>

namespace bw::host {

namespace {

using engine::Messenger;
namespace channel = location_channel;

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Serves the location channels from one location service. Answers that arrive after the component
// has gone (the engine is shutting down) are dropped.
class LocationComponent : public QObject {
public:
    // Only a reference is kept, so the service must outlive the component.
    explicit LocationComponent(LocationService &service) : m_service(service) {}

    void handle(const QString &method, const QVariant &arguments, const Messenger::ReplyCallback &reply)
    {
        if (method == channel::isLocationServiceEnabled)
            answerBool(m_service.isLocationServiceEnabled(), reply);
        else if (method == channel::checkPermission)
            answerPermission(m_service.checkPermission(), reply);
        else if (method == channel::requestPermission)
            answerPermission(m_service.requestPermission(), reply);
        else if (method == channel::getCurrentPosition)
            currentPosition(arguments, reply);
        else if (method == channel::openLocationSettings)
            answerBool(m_service.openLocationSettings(), reply);
        else if (method == channel::openAppSettings)
            answerBool(m_service.openAppSettings(), reply);
        else
            reply(Messenger::notImplemented(channel::methods, method));
    }

    Messenger::Reply listen(int id, const QVariant &arguments, const Messenger::EventSink &sink)
    {
        const auto filter = engine::intArgument(arguments, QStringLiteral("distanceFilterMeters"), 0,
                                                std::numeric_limits<int>::max());
        // Refused before the service is asked: the error reply tells the messenger that the stream
        // never started, and no subscription is left to clean up.
        if (!filter)
            return Messenger::invalidArgument(QStringLiteral("distanceFilterMeters must be a whole number of metres, 0 or more"));
        try {
            // Positions go straight to the sink with `last` false, so a position never ends a
            // stream; only the error callback can.
            auto subscription = m_service.positionStream(
                *filter, [sink](const Position &position) { sink({channel::toVariant(position), {}, {}, false}); },
                [sink, id, this](const QString &error) {
                    // The service has ended the stream when the subscription says so.
                    auto found = m_streams.find(id);
                    // An error that leaves the subscription active goes out with `last` false and
                    // the stream continues. An id that is not in the map counts as ended: the
                    // error came before positionStream() had returned and the subscription was
                    // stored, or after cancel().
                    const bool ended = found == m_streams.end() || !found->second->isActive();
                    sink({{}, channel::locationError, error, ended});
                    // Erasing destroys the subscription, so it waits for the next turn of the
                    // event loop. With the component as the timer's context, the call is dropped
                    // if the component is destroyed first.
                    if (ended) // not from inside the service's own callback
                        QTimer::singleShot(0, this, [this, id] { m_streams.erase(id); });
                });
            m_streams[id] = std::move(subscription);
        } catch (const std::exception &error) {
            // An exception while the stream starts becomes a refusal, and nothing has been stored
            // under the id.
            return Messenger::error(channel::locationError, errorText(error));
        }
        return Messenger::success();
    }

    // Dropping the subscription is all a cancel does. An id that is no longer there, as after a
    // stream that ended by itself, is simply ignored.
    void cancel(int id) { m_streams.erase(id); }

private:
    // Awaits a task of the service and sends one reply; `encode` turns the result into the value
    // that goes over the channel.
    template <class T, class Encode>
    void answer(QCoro::Task<T> task, Messenger::ReplyCallback reply, Encode encode)
    {
        // The lambda captures nothing and takes all it needs as parameters, because a coroutine
        // copies its parameters into its own frame, whereas the lambda object is gone once this
        // statement ends. The returned task is dropped and the coroutine runs on by itself.
        // QPointer turns null when the component is destroyed during the wait.
        [](QPointer<LocationComponent> self, QCoro::Task<T> task, Messenger::ReplyCallback reply,
           Encode encode) -> QCoro::Task<> {
            Messenger::Reply answer;
            try {
                const T value = co_await task; // alone: g++ 12 destroys temporaries beside a co_await twice
                answer = Messenger::success(encode(value));
            } catch (const std::exception &error) {
                // Failures of the service and of the encoding both end here. The reply is sent
                // after the try block, so an exception from the callback cannot lead to a second
                // answer.
                answer = Messenger::error(channel::locationError, errorText(error));
            }
            if (self)
                reply(answer);
        }(this, std::move(task), std::move(reply), std::move(encode));
    }

    void answerBool(QCoro::Task<bool> task, const Messenger::ReplyCallback &reply)
    {
        answer(std::move(task), reply, [](bool value) { return QVariant(value); });
    }

    void answerPermission(QCoro::Task<LocationPermission> task, const Messenger::ReplyCallback &reply)
    {
        answer(std::move(task), reply, [](LocationPermission value) { return QVariant(channel::permissionName(value)); });
    }

    void currentPosition(const QVariant &arguments, const Messenger::ReplyCallback &reply)
    {
        const auto limit = engine::intArgument(arguments, QStringLiteral("timeLimitMs"), 1, std::numeric_limits<int>::max());
        // Zero is outside the range, so a limit of 0 is refused here and the service is never
        // asked.
        if (!limit) {
            reply(Messenger::invalidArgument(QStringLiteral("timeLimitMs must be a whole number of milliseconds above 0")));
            return;
        }
        answer(m_service.getCurrentPosition(*limit), reply,
               [](const Position &position) { return QVariant(channel::toVariant(position)); });
    }

    LocationService &m_service;
    // One entry for each running stream, keyed by the id that listen() received. The entries go
    // with the component, which ends the remaining subscriptions.
    std::map<int, std::unique_ptr<PositionSubscription>> m_streams;
};

} // namespace

void registerLocationPlugin(engine::PluginRegistrar &registrar, LocationService &service)
{
    // The registrar takes ownership; the handlers below hold only the plain pointer and rely on
    // the component staying alive as long as they can be called.
    auto *component = registrar.keep(std::make_unique<LocationComponent>(service));
    auto &messenger = registrar.messenger();
    messenger.setMethodHandler(channel::methods, [component](const QString &method, const QVariant &arguments,
                                                             Messenger::ReplyCallback reply) {
        component->handle(method, arguments, reply);
    });
    messenger.setStreamHandler(channel::positions,
                               {[component](int id, const QVariant &arguments, Messenger::EventSink sink) {
                                    // The returned reply decides whether the stream runs, so it
                                    // has to be passed back to the messenger.
                                    return component->listen(id, arguments, sink);
                                },
                                [component](int id) { component->cancel(id); }});
}

// The process's one location service, which the permission plugin asks too: a refusal either of
// them meets, or a permission granted through the other, is one state.
void registerLocationPlugin(engine::PluginRegistrar &registrar)
{
    registerLocationPlugin(registrar, LocationService::instance());
}

} // namespace bw::host
