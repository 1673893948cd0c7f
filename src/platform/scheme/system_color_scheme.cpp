#include "scheme/system_color_scheme.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWindow>

namespace bw {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
// A portal that does not answer within this time is taken as absent (the value stays light).
constexpr int kPortalTimeoutMs = 1500;
// The portal's color-scheme values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint kPreferDark = 1;

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
std::optional<uint> portalValue(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}

#ifdef Q_OS_LINUX
// Connecting to an absent session bus may try to launch one; only connect when one is there.
bool sessionBusPresent()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}
#endif

#ifdef Q_OS_WIN
bool windowsPrefersDark()
{
    const QSettings personalize(
        QStringLiteral(R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)"),
        QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("AppsUseLightTheme"));
    return value.isValid() && value.toInt() == 0;
}
#endif

} // namespace

SystemColorScheme &SystemColorScheme::instance()
{
    static QPointer<SystemColorScheme> source;
    if (!source)
        source = new SystemColorScheme(QCoreApplication::instance());
    return *source;
}

SystemColorScheme::SystemColorScheme(QObject *parent) : QObject(parent)
{
#if defined(Q_OS_WIN)
    m_platformDark = windowsPrefersDark();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
#elif defined(Q_OS_LINUX)
    // Connecting to the session bus costs a start several milliseconds before anything shows:
    // the portal is asked once the first window has been drawn, and a dark answer switches then.
    if (sessionBusPresent()) {
        m_portalPending = true;
        if (QCoreApplication *application = QCoreApplication::instance())
            application->installEventFilter(this);
    }
#endif
}

SystemColorScheme::SystemColorScheme(const QDBusConnection &bus, QObject *parent) : QObject(parent)
{
    followPortal(bus);
}

void SystemColorScheme::setOverride(std::optional<bool> dark)
{
    const bool before = isDark();
    m_override = dark;
    if (isDark() != before)
        emit changed();
}

bool SystemColorScheme::eventFilter(QObject *watched, [[maybe_unused]] QEvent *event)
{
#ifdef Q_OS_WIN
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
        setPlatformDark(windowsPrefersDark());
#endif
    // A window's first expose draws its first frame; the bus is joined on a later turn.
    if (m_portalPending && event->type() == QEvent::Expose) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            m_portalPending = false;
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { followPortal(QDBusConnection::sessionBus()); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::followPortal(QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    // The slot is looked up by its signature, which only resolves once the type has been registered.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal(bus, QStringLiteral("ReadOne"));
}

void SystemColorScheme::readPortal(QDBusConnection bus, const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, method);
    call << kAppearance << kColorSchemeKey;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, bus, method](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Portals before version 2 of the interface only have Read.
            if (method == QLatin1String("ReadOne") && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                readPortal(bus, QStringLiteral("Read"));
            return;
        }
        // A change signalled meanwhile is newer than this answer.
        if (m_sawSettingChange || reply.arguments().isEmpty())
            return;
        if (const auto value = portalValue(reply.arguments().constFirst()))
            setPlatformDark(*value == kPreferDark);
    });
}

void SystemColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kAppearance || key != kColorSchemeKey)
        return;
    m_sawSettingChange = true;
    if (const auto number = portalValue(value.variant()))
        setPlatformDark(*number == kPreferDark);
}

void SystemColorScheme::setPlatformDark(bool dark)
{
    const bool before = isDark();
    m_platformDark = dark;
    if (isDark() != before)
        emit changed();
}

} // namespace bw
