/*
 * Turns location questions into method calls on the host's messenger and turns the replies back
 * into typed results. Single questions go through call(), which awaits the raw reply, and a second
 * coroutine then checks its kind before handing it on. Position streams take another path: they
 * register a sink with the messenger and share a small state with the subscription returned to the
 * caller. The messenger is held weakly throughout, so this service does not keep the engine alive.
 */
#include "location/channel_location_service.h"

#include "core/completion.h"
#include "engine/messenger.h"
#include "location/location_channel.h"

#include <QGeoCoordinate>

namespace bw {

namespace {

using engine::Messenger;

const QString engineGone = QStringLiteral("The location component is no longer running");
const QString timeLimitKey = QStringLiteral("timeLimitMs");
const std::string noYesOrNo = "The location component gave no yes or no to ";
const std::string unknownPermission = "The location component gave an unknown permission: ";
const std::string unreadablePosition = "The location component sent an unreadable position";

// Ends the host's stream when the application lets go of it.
class ChannelSubscription final : public PositionSubscription {
public:
    // The subscription owns this state and the sink only holds it weakly, so events that arrive
    // after the subscription is destroyed find nothing and are dropped.
    struct State {
        std::weak_ptr<Messenger> messenger;
        int id = 0;
        bool active = true;
    };
    explicit ChannelSubscription(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    ~ChannelSubscription() override { cancel(); }
    void cancel() override
    {
        if (!m_state->active)
            return;
        // Cleared before the host is told, so the sink ignores events from here on, and the
        // destructor's second cancel() returns early.
        m_state->active = false;
        if (auto messenger = m_state->messenger.lock())
            messenger->cancel(location_channel::positions, m_state->id);
    }
    bool isActive() const override { return m_state->active; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

ChannelLocationService::ChannelLocationService(std::weak_ptr<engine::Messenger> messenger)
    : m_messenger(std::move(messenger))
{
}

QCoro::Task<QVariant> ChannelLocationService::call(QString method, QVariant arguments)
{
    auto messenger = m_messenger.lock();
    if (!messenger)
        throw LocationError(engineGone.toStdString());
    Completion<Messenger::Reply> answer;
    messenger->invokeMethod(location_channel::methods, method, arguments, answer.resolver());
    // Gives up the strong reference before suspending; kept in the coroutine's frame, it would
    // hold the messenger alive until the answer came.
    messenger.reset();
    const Messenger::Reply reply = co_await answer;
    if (!reply.ok())
        throw LocationError(reply.errorMessage.isEmpty() ? reply.errorCode.toStdString() : reply.errorMessage.toStdString());
    co_return reply.value;
}

QCoro::Task<bool> ChannelLocationService::callForBool(QString method)
{
    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    auto answer = call(method, QVariant());
    const QVariant value = co_await answer;
    // The type is checked because QVariant::toBool() also converts other kinds: a missing value
    // would pass for false and the text "yes" for true.
    if (value.typeId() != QMetaType::Bool)
        throw LocationError(noYesOrNo + method.toStdString());
    co_return value.toBool();
}

QCoro::Task<LocationPermission> ChannelLocationService::callForPermission(QString method)
{
    auto answer = call(method, QVariant());
    const QVariant value = co_await answer;
    const auto permission = location_channel::permissionFromName(value.toString());
    if (!permission)
        throw LocationError(unknownPermission + value.toString().toStdString());
    co_return *permission;
}

QCoro::Task<bool> ChannelLocationService::isLocationServiceEnabled()
{
    return callForBool(location_channel::isLocationServiceEnabled);
}

QCoro::Task<LocationPermission> ChannelLocationService::checkPermission()
{
    return callForPermission(location_channel::checkPermission);
}

QCoro::Task<LocationPermission> ChannelLocationService::requestPermission()
{
    return callForPermission(location_channel::requestPermission);
}

QCoro::Task<Position> ChannelLocationService::getCurrentPosition(int timeLimitMs)
{
    // Built out here: a braced list in a coroutine body does not compile with this compiler.
    QVariantMap arguments{{timeLimitKey, timeLimitMs}};
    // Not a coroutine itself: it starts the call and hands the running task to positionFrom(),
    // whose by-value parameter keeps it alive across the wait.
    return positionFrom(call(location_channel::getCurrentPosition, std::move(arguments)));
}

QCoro::Task<Position> ChannelLocationService::positionFrom(QCoro::Task<QVariant> answer)
{
    const QVariant value = co_await answer;
    const auto position = location_channel::positionFromVariant(value);
    if (!position)
        throw LocationError(unreadablePosition);
    co_return *position;
}

std::unique_ptr<PositionSubscription> ChannelLocationService::positionStream(int distanceFilterMeters,
                                                                            PositionHandler onPosition,
                                                                            ErrorHandler onError)
{
    auto messenger = m_messenger.lock();
    // Thrown straight at the caller, while the same failure in call() comes out when its task is
    // awaited.
    if (!messenger)
        throw LocationError(engineGone.toStdString());
    auto state = std::make_shared<ChannelSubscription::State>();
    state->messenger = m_messenger;
    std::weak_ptr<ChannelSubscription::State> weak = state;
    auto sink = [weak, onPosition, onError](const Messenger::Event &event) {
        auto state = weak.lock();
        if (!state || !state->active)
            return;
        // Marked ended before a handler runs, so the handler already sees isActive() as false and
        // a later cancel() sends nothing to the host for this stream.
        if (event.last)
            state->active = false;
        if (!event.ok()) {
            if (onError)
                onError(event.errorMessage.isEmpty() ? event.errorCode : event.errorMessage);
            return;
        }
        const auto position = location_channel::positionFromVariant(event.value);
        // An unreadable position is reported but does not end the stream; the next event is
        // handled as usual.
        if (!position) {
            if (onError)
                onError(QString::fromStdString(unreadablePosition));
            return;
        }
        if (onPosition)
            onPosition(*position);
    };
    // The channel takes no negative distance, so -5 is sent as 0, which lets every fix through.
    const int filter = std::max(0, distanceFilterMeters);
    const auto listening = messenger->listen(location_channel::positions,
                                             QVariantMap{{QStringLiteral("distanceFilterMeters"), filter}}, sink);
    // A refused listen throws here, before a subscription exists; the local state is then freed
    // and no cancel is sent.
    if (!listening.ok()) {
        const QString text = listening.refusal.errorMessage.isEmpty() ? listening.refusal.errorCode
                                                                      : listening.refusal.errorMessage;
        throw LocationError(text.toStdString());
    }
    // cancel() needs this id to name the stream, so it is stored before the subscription is handed
    // out.
    state->id = listening.id;
    return std::make_unique<ChannelSubscription>(state);
}

double ChannelLocationService::distanceBetween(double startLatitude, double startLongitude, double endLatitude,
                                               double endLongitude) const
{
    return QGeoCoordinate(startLatitude, startLongitude).distanceTo(QGeoCoordinate(endLatitude, endLongitude));
}

QCoro::Task<bool> ChannelLocationService::openLocationSettings()
{
    return callForBool(location_channel::openLocationSettings);
}

QCoro::Task<bool> ChannelLocationService::openAppSettings() { return callForBool(location_channel::openAppSettings); }

} // namespace bw
