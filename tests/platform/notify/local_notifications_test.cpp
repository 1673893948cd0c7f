/*
 * Takes the tray notifier through start-up, a permission request and one notification, then checks
 * separately what text is handed to a notification server.
 */
#include "notify/local_notifications.h"

#include "core/logging.h"
#include "support/await_task.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

TEST(TrayNotifications, DesktopGrantsPermissionAndLogsWhereNoNotificationAreaExists)
{
    bw::TrayNotifications tray;
    bw::test::awaitTask(tray.initialize([](const QString &) {}));
    EXPECT_TRUE(bw::test::awaitTask(tray.requestPermission()));
    // The log line below is expected only where there is no tray, so a desktop that has one stops
    // here, after the permission check has run.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    bw::LogCapture log;
    tray.show(1, QStringLiteral("SAR marker"), QStringLiteral("Found person"), QStringLiteral("m1"));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [Notifications] No notification area: SAR marker - Found person")));
}

TEST(TrayNotifications, AMeshTextCannotBecomeMarkupInTheNotification)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    EXPECT_EQ(bw::TrayNotifications::bodyForServer(
                  QStringLiteral("<b>Found</b> & <a href=\"http://x\">here</a> <img src=\"file:///etc/passwd\"/>")),
              QStringLiteral("&lt;b&gt;Found&lt;/b&gt; &amp; &lt;a href=&quot;http://x&quot;&gt;here&lt;/a&gt; "
                             "&lt;img src=&quot;file:///etc/passwd&quot;/&gt;"));
#endif
    // Text without markup characters has to pass unchanged on every platform, line break included.
    EXPECT_EQ(bw::TrayNotifications::bodyForServer(QStringLiteral("46.05000, 14.50000\nFound person")),
              QStringLiteral("46.05000, 14.50000\nFound person"));
}
