/*
 * Shows desktop messages through a system tray icon and passes clicks back to the handler given to
 * initialize(). The icon is created there, so a show() before it, or on a desktop with no tray,
 * only writes a log line. An installed override takes the place of the tray service for callers of
 * instance().
 */
#include "notify/local_notifications.h"

#include "core/logging.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace bw {

namespace {
LocalNotifications *g_override = nullptr;

QIcon applicationIcon()
{
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    // A tray icon needs an image, so a plain coloured square stands in when the application has no
    // window icon.
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0x21, 0x96, 0xF3));
    return QIcon(pixmap);
}
} // namespace

LocalNotifications &LocalNotifications::instance()
{
    if (g_override)
        return *g_override;
    static TrayNotifications tray;
    return tray;
}

void LocalNotifications::setInstance(LocalNotifications *service) { g_override = service; }

struct TrayNotifications::Impl {
    std::unique_ptr<QSystemTrayIcon> tray;
    TapHandler onTap;
    QString lastPayload;
};

TrayNotifications::TrayNotifications() : d(std::make_unique<Impl>()) {}
TrayNotifications::~TrayNotifications() = default;

QCoro::Task<void> TrayNotifications::initialize(TapHandler onTap)
{
    d->onTap = std::move(onTap);
    // A second call replaces the handler but keeps the existing icon, so clicks aren't connected
    // twice.
    if (!d->tray && QSystemTrayIcon::isSystemTrayAvailable()) {
        d->tray = std::make_unique<QSystemTrayIcon>(applicationIcon());
        QObject::connect(d->tray.get(), &QSystemTrayIcon::messageClicked, [this] {
            if (d->onTap)
                d->onTap(d->lastPayload);
        });
        d->tray->show();
    }
    co_return;
}

QCoro::Task<bool> TrayNotifications::requestPermission() { co_return true; }

void TrayNotifications::show(int, const QString &title, const QString &body, const QString &payload)
{
    if (!d->tray) {
        logDebug(QStringLiteral("ℹ️ [Notifications] No notification area: ") + title + QStringLiteral(" - ") + body);
        return;
    }
    // messageClicked carries no data, so the payload of the latest message is kept for the click
    // handler.
    d->lastPayload = payload;
    d->tray->showMessage(title, bodyForServer(body), QSystemTrayIcon::Information, 8000);
}

QString TrayNotifications::bodyForServer(const QString &body)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // For example, "<b>" is sent as "&lt;b&gt;" and appears as typed.
    return body.toHtmlEscaped();
#else
    return body;
#endif
}

} // namespace bw
