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
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a notification area";
    bw::LogCapture log;
    tray.show(1, QStringLiteral("SAR marker"), QStringLiteral("Found person"), QStringLiteral("m1"));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [Notifications] No notification area: SAR marker - Found person")));
}
