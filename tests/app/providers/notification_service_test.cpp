/*
 * Checks when NotificationService passes a request on to its platform and what the platform then
 * receives. Each test builds its own service over a fake platform, whose switches choose failure
 * or refused permission and whose list of shown notifications is the evidence. A request gets
 * through once initialisation has succeeded and permission is granted; otherwise it is dropped,
 * and the log tells which condition was missing. The log texts are compared literally, so
 * rewording them in the service breaks these tests.
 */
#include "messages_test_support.h"

using bw::test::awaitTask;
using bw::test::FakeNotifications;

namespace {

class NotificationServiceTest : public ::testing::Test {
protected:
    // Sends one request of each kind, so a rule that holds for both shows up as two log lines or
    // two shown notifications.
    void showBoth(NotificationService &service)
    {
        awaitTask(service.showMessageNotification(QStringLiteral("Public"), true, nullptr, QStringLiteral("hi"),
                                                  QStringLiteral("Alpha")));
        awaitTask(service.showSarNotification(QStringLiteral("Alpha"), QStringLiteral("46.05000, 14.50000"),
                                              std::nullopt, nullptr));
    }

    FakeNotifications platform;
    bw::LogCapture log;
};

} // namespace

TEST_F(NotificationServiceTest, InitializesOnceAndReportsThePermission)
{
    NotificationService service(platform);
    awaitTask(service.initialize());
    awaitTask(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    EXPECT_TRUE(service.isPermissionGranted());
    // The second initialize() neither reaches the platform nor logs: one call is counted, and the
    // list below is compared whole, with one set of start-up lines.
    EXPECT_EQ(platform.initializeCalls, 1);
    EXPECT_EQ(log.lines(), QStringList({"📬 [NotificationService] Initializing...",
                                        "✅ [NotificationService] Initialized successfully",
                                        "   Permission granted: true"}));
}

TEST_F(NotificationServiceTest, RequestsBeforeInitializationAreSkipped)
{
    NotificationService service(platform);
    showBoth(service);
    EXPECT_TRUE(platform.shown.empty());
    EXPECT_EQ(log.lines().count(QStringLiteral("⚠️ [NotificationService] Not initialized, skipping notification")), 2);
}

TEST_F(NotificationServiceTest, WithoutPermissionEveryRequestIsSkipped)
{
    platform.grantPermission = false;
    NotificationService service(platform);
    awaitTask(service.initialize());
    // A refused permission still counts as a completed initialisation; isInitialized() alone does
    // not mean that notifications will appear.
    EXPECT_TRUE(service.isInitialized());
    showBoth(service);
    EXPECT_TRUE(platform.shown.empty());
    EXPECT_EQ(log.lines().count(QStringLiteral("⚠️ [NotificationService] Permission not granted, skipping notification")), 2);
}

TEST_F(NotificationServiceTest, AFailedInitializationCanBeRepeated)
{
    platform.failInitialize = true;
    NotificationService service(platform);
    awaitTask(service.initialize());
    EXPECT_FALSE(service.isInitialized());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [NotificationService] Initialization error: notification service unavailable")));
    showBoth(service);
    EXPECT_TRUE(platform.shown.empty());

    // The same service object is used again, so a failed attempt must leave it able to start over.
    platform.failInitialize = false;
    awaitTask(service.initialize());
    EXPECT_TRUE(service.isInitialized());
    showBoth(service);
    // The two requests made after the failure are dropped for good and not queued; otherwise four
    // would be shown here.
    EXPECT_EQ(platform.shown.size(), 2u);
}

TEST_F(NotificationServiceTest, ShowsCappedTextsAndLogsTaps)
{
    NotificationService service(platform);
    awaitTask(service.initialize());
    // Has to be longer than maxBodyLength, or nothing would be cut.
    const QString longText(1000, QLatin1Char('x'));
    awaitTask(service.showMessageNotification(std::nullopt, false, nullptr, longText, QStringLiteral("Alpha")));
    awaitTask(service.showSarNotification(QStringLiteral("Alpha"), QStringLiteral("46.05000, 14.50000"),
                                          QStringLiteral("Two hikers"), nullptr));
    ASSERT_EQ(platform.shown.size(), 2u);
    // The ellipsis is added after the cut, so the resulting body has maxBodyLength + 1 characters.
    EXPECT_EQ(platform.shown[0].body, QString(NotificationService::maxBodyLength, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(platform.shown[1].title, QStringLiteral("SAR ALERT: Alpha"));
    // The optional note goes on a second line below the coordinates.
    EXPECT_EQ(platform.shown[1].body, QStringLiteral("46.05000, 14.50000\nTwo hikers"));
    EXPECT_NE(platform.shown[0].id, platform.shown[1].id);

    // Stops the test here when no tap handler was registered, since the next line calls it
    // directly.
    ASSERT_TRUE(platform.onTap);
    platform.onTap(platform.shown[1].payload);
    EXPECT_TRUE(log.contains(QStringLiteral("🔔 [NotificationService] Notification tapped: ") + platform.shown[1].payload));
}

TEST_F(NotificationServiceTest, WithoutAPlatformOfItsOwnItUsesTheInstalledOne)
{
    // The service is built before the platform is installed, so it must not settle on a platform
    // in its constructor. The fake is picked up by the time initialize() uses it.
    NotificationService service;
    bw::test::ScopedNotifications installed(platform);
    awaitTask(service.initialize());
    awaitTask(service.showMessageNotification(std::nullopt, false, nullptr, QStringLiteral("hi"), QStringLiteral("Alpha")));
    EXPECT_EQ(platform.initializeCalls, 1);
    EXPECT_EQ(platform.shown.size(), 1u);
}
