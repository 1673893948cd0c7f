/*
 * Answers permission questions by name, taking the location permission from the location service
 * and treating notifications as granted. handle() checks the method and the names first, then lets
 * statuses() collect a map from name to status. A request for several names returns that whole
 * map, while a single check takes its one value out of it. The waiting happens in a coroutine that
 * sends nothing once the component is gone.
 */
#include "host/plugins/native_plugins.h"

#include "engine/channel_arguments.h"
#include "location/location_service.h"

#include <QPointer>

namespace bw::host {

namespace {

using engine::Messenger;

// These names are both what callers may send and the keys of the map that statuses() answers with.
const QString location = QStringLiteral("location");
const QString notification = QStringLiteral("notification");

// Reduces five states to three texts. A state that cannot be determined reads as "denied", so
// doubt never looks like a grant, and a value outside the listed cases ends the same way.
QString statusOf(LocationPermission permission)
{
    switch (permission) {
    case LocationPermission::whileInUse:
    case LocationPermission::always:
        return QStringLiteral("granted");
    case LocationPermission::deniedForever:
        return QStringLiteral("permanentlyDenied");
    case LocationPermission::denied:
    case LocationPermission::unableToDetermine:
        break;
    }
    return QStringLiteral("denied");
}

// A desktop asks no one for permissions: location follows the position source, and the
// notification area needs no consent.
class PermissionComponent : public QObject {
public:
    explicit PermissionComponent(LocationService &location) : m_location(location) {}

    void handle(const QString &method, const QVariant &arguments, const Messenger::ReplyCallback &reply)
    {
        // Handled before any argument is read, so it succeeds whatever the caller sends along.
        if (method == QLatin1String("openAppSettings")) {
            reply(Messenger::success(false)); // a desktop has no settings page per application
            return;
        }
        if (method == QLatin1String("requestPermissions")) {
            const auto names = engine::stringListArgument(arguments, QStringLiteral("permissions"));
            // One unknown name refuses the whole list before anything is asked: "location"
            // together with "camera" gives an error, not half an answer. The empty list needs its
            // own test because known() accepts it.
            if (!names || names->isEmpty() || !known(*names)) {
                reply(Messenger::invalidArgument(QStringLiteral("permissions must list known permission names")));
                return;
            }
            statuses(*names, true, reply);
            return;
        }
        // Unknown methods are sorted out before the name is read, so they get "notImplemented"
        // even when their arguments are wrong too.
        if (method != QLatin1String("checkPermissionStatus") &&
            method != QLatin1String("shouldShowRequestPermissionRationale")) {
            reply(Messenger::notImplemented(permissionChannel, method));
            return;
        }
        const auto name = engine::stringArgument(arguments, QStringLiteral("permission"));
        if (!name || !known({*name})) {
            reply(Messenger::invalidArgument(QStringLiteral("permission must be a known permission name")));
            return;
        }
        // The answer is fixed, but it comes after the name check, so an unknown name is still an
        // error here.
        if (method == QLatin1String("shouldShowRequestPermissionRationale")) {
            reply(Messenger::success(false));
            return;
        }
        // statuses() answers with a map, but this method promises one text: {location: "granted"}
        // is sent on as "granted". An error passes through unchanged.
        statuses({*name}, false, [reply, name = *name](const Messenger::Reply &answer) {
            reply(answer.ok() ? Messenger::success(answer.value.toMap().value(name)) : answer);
        });
    }

private:
    static bool known(const QStringList &names)
    {
        return std::all_of(names.begin(), names.end(),
                           [](const QString &name) { return name == location || name == notification; });
    }

    // Neither a conditional nor a temporary inside the coroutine's co_await: g++ 12 destroys those twice.
    QCoro::Task<LocationPermission> ask(bool request)
    {
        // `request` chooses between asking for the permission and merely reading its present
        // state.
        return request ? m_location.requestPermission() : m_location.checkPermission();
    }

    void statuses(QStringList names, bool request, Messenger::ReplyCallback reply)
    {
        // The parameters live in the coroutine's frame, so the names and the callback survive the
        // wait although statuses() has returned by then.
        [](QPointer<PermissionComponent> self, QStringList names, bool request,
           Messenger::ReplyCallback reply) -> QCoro::Task<> {
            QVariantMap answer;
            try {
                for (const QString &name : names) {
                    if (name == notification) {
                        // Neither a check nor a request for notifications reaches the location
                        // service.
                        answer.insert(name, QStringLiteral("granted"));
                        continue;
                    }
                    // `self` is valid here: in the first round the calling member function is
                    // still running, and later rounds come after the test below.
                    auto asked = self->ask(request); // named: see ask()
                    const LocationPermission permission = co_await asked;
                    // The component may have been destroyed during the wait, and the next round
                    // would call ask() through it.
                    if (!self)
                        co_return;
                    // A name listed twice is asked twice, but the map keeps a single entry with
                    // the later status.
                    answer.insert(name, statusOf(permission));
                }
            } catch (const std::exception &error) {
                if (self)
                    reply(Messenger::error(QStringLiteral("permissionError"), QString::fromUtf8(error.what())));
                // One failed question discards the statuses gathered so far; the caller gets the
                // error alone.
                co_return;
            }
            if (self)
                reply(Messenger::success(answer));
        }(this, std::move(names), request, std::move(reply));
    }

    // By default the same service as the location plugin's; it must outlive the component.
    LocationService &m_location;
};

} // namespace

void registerPermissionPlugin(engine::PluginRegistrar &registrar, LocationService &location)
{
    // Owned by the registrar from here on, while the handler keeps a plain pointer to it.
    auto *component = registrar.keep(std::make_unique<PermissionComponent>(location));
    registrar.messenger().setMethodHandler(
        permissionChannel, [component](const QString &method, const QVariant &arguments, Messenger::ReplyCallback reply) {
            component->handle(method, arguments, reply);
        });
}

void registerPermissionPlugin(engine::PluginRegistrar &registrar)
{
    registerPermissionPlugin(registrar, LocationService::instance());
}

} // namespace bw::host
