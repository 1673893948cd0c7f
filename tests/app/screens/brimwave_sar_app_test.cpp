/*
 * Drives the whole application through start-up, theme and language changes, and the location
 * permission dialog. Start-up reads the preferences, sets up notifications and checks the
 * permission, and then replaces a spinner page with the home screen. A changed choice of theme or
 * language discards all pages and builds a new home screen, while the dependency scope and the
 * data in it live on. Much of this is put off to the event loop, so tests call flush() before
 * looking at the result. Preferences and fake services must be set before startApp() or
 * createApp(), because start-up reads them at once.
 */
#include "shell_fixture.h"

#include "l10n/app_localizations.h"
#include "providers/contacts_provider.h"
#include "providers/connection_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "providers/messages_provider.h"
#include "services/notification_service.h"
#include "screens/settings_screen.h"
#include "services/tile_cache_service.h"
#include "ui/bottom_nav_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/popup_menu.h"
#include "widgets/permission_request_dialog.h"

#include <QSignalSpy>

namespace shell_test {
namespace {

using bw::LocationPermission;

// Takes the same way as a user's menu choice. The result is null when the page on top is not the
// settings screen, so callers check it first.
SettingsScreen *openSettings(HomeScreen *home)
{
    emit home->menuButton()->chosen(QStringLiteral("settings"));
    flush();
    return qobject_cast<SettingsScreen *>(bw::ui::Navigator::of(home)->currentPage());
}

// A dialog whose overlay is already closing counts as absent, so a test need not wait for it to be
// destroyed.
PermissionRequestDialog *permissionDialog(BrimwaveSarApp *app)
{
    auto *top = bw::ui::Overlay::topmost(app->navigator());
    return top && !top->isClosing() ? top->findChild<PermissionRequestDialog *>() : nullptr;
}

TEST_F(ShellTest, StartUpRunsItsStepsInOrderBehindTheSpinner)
{
    prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    prefs->setString(QStringLiteral("app_locale"), QStringLiteral("de"));
    // Holds start-up at the permission check for 500 ms of virtual time, so the state before the
    // home screen exists can be examined.
    location.checkPermissionDelayMs = 500;
    // Filled from inside the notification step. The -1 differs from any real count, so a hook that
    // never ran cannot pass for one that saw no permission checks.
    struct Seen {
        int calls = 0;
        AppThemeMode theme = AppThemeMode::system;
        QString language;
        int permissionChecks = -1;
    } seen;
    BrimwaveSarApp::Options options;
    // Stands in for the notification step and records how far start-up has come. It reads the
    // fixture's app pointer, which must therefore be set before start-up gets here.
    options.initializeNotifications = [this, &seen]() -> QCoro::Task<void> {
        ++seen.calls;
        seen.theme = app->themeMode();
        seen.language = app->locale() ? app->locale()->languageCode() : QString();
        seen.permissionChecks = location.permissionChecks;
        co_return;
    };
    createApp(std::move(options));

    // Theme, language and notifications are done; the permission check is still running.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.theme, AppThemeMode::dark);
    EXPECT_EQ(seen.language, QStringLiteral("de"));
    // Zero checks inside the hook and one check now prove that the permission is looked up after
    // the notification step.
    EXPECT_EQ(seen.permissionChecks, 0);
    EXPECT_EQ(location.permissionChecks, 1);
    EXPECT_FALSE(app->isInitialized());
    // Until start-up ends there is neither a scope nor a home screen, so code running this early
    // must allow for null from both.
    EXPECT_EQ(app->scope(), nullptr);
    EXPECT_EQ(app->homeScreen(), nullptr);
    QWidget *page = app->navigator()->currentPage();
    ASSERT_NE(page, nullptr);
    auto *spinner = page->findChild<bw::ui::CircularProgress *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(app->windowTitle().isEmpty());

    QSignalSpy ready(app, &BrimwaveSarApp::initialized);
    // Tests the exact limit: at 499 ms the check is still pending, and one more millisecond
    // completes the 500.
    clock.advance(499);
    flush();
    EXPECT_FALSE(app->isInitialized());
    clock.advance(1);
    flush();
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(app->isInitialized());
    EXPECT_NE(app->scope(), nullptr);
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(app->navigator()->depth(), 1);
    // The key is the language followed by the theme; a part without an explicit choice reads
    // "system", as in "system_system".
    EXPECT_EQ(app->applicationKey(), QStringLiteral("de_dark"));
    EXPECT_EQ(app->languageCode(), QStringLiteral("de"));
    EXPECT_EQ(home()->tabBar()->tabLabel(0), QStringLiteral("Nachrichten"));
    EXPECT_TRUE(bw::ui::scheme().dark);
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Brimwave SAR"));
    EXPECT_EQ(app->locale(), AppLocale(QStringLiteral("de")));
}

TEST_F(ShellTest, StartUpInitialisesTheNotificationServiceAndGoesOnWhenItFails)
{
    startApp();
    EXPECT_EQ(notifications.initializeCalls, 1);
    EXPECT_TRUE(NotificationService::instance().isInitialized());
    // The first application has to be gone before the second starts. The pointer is cleared so
    // that it does not dangle, and the flush lets clean-up that was put off run.
    delete window;
    window = nullptr;
    flush();

    bw::test::FakeNotifications failing;
    failing.failInitialize = true;
    // Replaces the installed service for the rest of this test, so the second start meets the
    // failing platform and not the service that is already initialised.
    bw::test::ScopedNotificationService failingService(failing);
    startApp();
    EXPECT_EQ(failing.initializeCalls, 1);
    EXPECT_NE(home(), nullptr);
}

TEST_F(ShellTest, TheHomeScreenMakesOnlyTheHoldersItReadsAndTheirLoadsStart)
{
    startApp();
    bw::DependencyScope &scope = *app->scope();
    EXPECT_TRUE(scope.isCreated<MessagesProvider>());
    EXPECT_TRUE(scope.isCreated<ConnectionProvider>());
    EXPECT_TRUE(scope.isCreated<ContactsProvider>());
    // Ask isCreated() before read(), because read() creates what is missing. The last check of
    // this test makes the tile cache in just that way and finds it not yet initialised.
    EXPECT_FALSE(scope.isCreated<MapProvider>());
    EXPECT_FALSE(scope.isCreated<DrawingProvider>());
    EXPECT_FALSE(scope.isCreated<TileCacheService>());
    EXPECT_TRUE(scope.read<MessagesProvider>().isInitialized());
    EXPECT_TRUE(scope.read<ContactsProvider>().isInitialized());
    EXPECT_FALSE(scope.read<TileCacheService>().isInitialized());
}

// Under the application's style sheet a new parent re-polishes a whole page, so the home screen
// is built where the navigator keeps its pages and is never moved.
TEST_F(ShellTest, TheHomeScreenIsBuiltInThePageAreaAndNeverReparented)
{
    // Watches the whole application for a HomeScreen that changes its parent. A parent passed to
    // the constructor is not counted, since the object is not yet a HomeScreen while its base
    // class is being built and the cast fails.
    struct Moves : QObject {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::ParentChange && qobject_cast<HomeScreen *>(watched))
                ++count;
            // Returning false lets the event go on to its receiver, so watching does not alter the
            // behaviour.
            return false;
        }
    } moves;
    qApp->installEventFilter(&moves);
    startApp();
    qApp->removeEventFilter(&moves);
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(home()->parentWidget(), app->navigator()->pageParent());
    EXPECT_EQ(moves.count, 0);
}

TEST_F(ShellTest, AFailingPreferenceStoreStartsWithTheDefaults)
{
    bw::LogCapture log;
    prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    prefs->setString(QStringLiteral("app_locale"), QStringLiteral("de"));
    // Set after the two values are written, so the defaults seen below come from failing reads and
    // not from an empty store.
    prefs->setFailing(true);
    startApp();
    EXPECT_EQ(app->themeMode(), AppThemeMode::system);
    EXPECT_EQ(app->locale(), std::nullopt);
    EXPECT_EQ(app->applicationKey(), QStringLiteral("system_system"));
    // With no stored language the result depends on the machine running the test, so it is just
    // required to be one of the supported codes.
    EXPECT_TRUE(applicationLanguageCodes().contains(app->languageCode()));
    EXPECT_NE(home(), nullptr);
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error loading theme preference: ")));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error loading locale preference: ")));
}

TEST_F(ShellTest, StoredThemeAndLanguageChooseTheShell)
{
    struct Case {
        const char *name;
        std::optional<QString> theme;
        std::optional<QString> language;
        AppThemeMode mode;
        QString key;
        QString shown; // empty: whatever the system's language gives
    };
    // The key keeps the stored language even when there is no translation for it: "xx" gives the
    // key "xx_system" while the texts are shown in "en". An unknown theme instead falls back to
    // system, and "SarRed" is unknown because the case differs.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, AppThemeMode::system, QStringLiteral("system_system"), {}},
        {"field theme, French", QStringLiteral("sarRed"), QStringLiteral("fr"), AppThemeMode::sarRed,
         QStringLiteral("fr_sarRed"), QStringLiteral("fr")},
        {"names are exact", QStringLiteral("SarRed"), QStringLiteral("it"), AppThemeMode::system,
         QStringLiteral("it_system"), QStringLiteral("it")},
        {"unknown theme and language", QStringLiteral("bogus"), QStringLiteral("xx"), AppThemeMode::system,
         QStringLiteral("xx_system"), QStringLiteral("en")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so a value left from the previous row would spoil a row that
        // stores nothing.
        prefs->clear();
        if (c.theme)
            prefs->setString(QStringLiteral("theme_mode"), *c.theme);
        if (c.language)
            prefs->setString(QStringLiteral("app_locale"), *c.language);
        startApp();
        EXPECT_EQ(app->themeMode(), c.mode);
        EXPECT_EQ(app->applicationKey(), c.key);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(app->languageCode(), c.shown);
        }
        EXPECT_EQ(AppLocalizations::of(home())->canonicalLocale, app->languageCode());
        delete window;
        window = nullptr;
        flush();
    }
}

TEST_F(ShellTest, AThemeStoredWithAnotherTypeGivesTheSystemMode)
{
    // The key holds a number where the app expects a string; start-up must treat that like a
    // missing value.
    prefs->setInt(QStringLiteral("theme_mode"), 2);
    startApp();
    EXPECT_EQ(app->themeMode(), AppThemeMode::system);
}

TEST_F(ShellTest, TheLocationPermissionFoundAtStartUpDecidesOnTheDialog)
{
    struct Case {
        const char *name;
        LocationPermission permission;
        bool throws;
        bool missing;
    };
    // Only a definite refusal counts as missing. An undeterminable state and a failing check do
    // not bring up the dialog; the last row holds "denied" as well, to show that the exception
    // decides and not the value.
    const Case cases[] = {
        {"granted", LocationPermission::whileInUse, false, false},
        {"undeterminable", LocationPermission::unableToDetermine, false, false},
        {"denied", LocationPermission::denied, false, true},
        {"denied forever", LocationPermission::deniedForever, false, true},
        {"service fails", LocationPermission::denied, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bw::LogCapture log;
        location.permission = c.permission;
        // A request gives the same answer as the check, so asking for permission during start-up
        // cannot change the outcome of the row.
        location.permissionAfterRequest = c.permission;
        location.throwOnCheckPermission = c.throws;
        startApp();
        EXPECT_EQ(app->locationPermissionMissing(), c.missing);
        EXPECT_EQ(home()->params().showPermissionDialog, c.missing);
        EXPECT_EQ(permissionDialog(app) != nullptr, c.missing);
        EXPECT_EQ(log.contains(QStringLiteral("Error checking location permissions: Location service unavailable")),
                  c.throws);
        delete window;
        window = nullptr;
        flush();
    }
}

TEST_F(ShellTest, ThemeAndLanguageChangesRebuildTheShellAndKeepTheHolders)
{
    startApp();
    bw::DependencyScope *scope = app->scope();
    // Creates the tile cache and keeps its address. Finding the same address after each rebuild
    // shows that the object was kept and not made anew.
    TileCacheService *tiles = &scope->read<TileCacheService>();
    auto &contacts = scope->read<ContactsProvider>();
    contacts.addOrUpdateContact(Contact{.publicKey = QByteArray(32, 'k'), .type = ContactType::chat,
                                        .advName = QStringLiteral("Ana")});
    auto &drawings = scope->read<DrawingProvider>();
    drawings.addReceivedDrawing(MapDrawing{.id = QStringLiteral("d1"),
                                           .shape = LineDrawing{{LatLng{46.0, 14.5}, LatLng{46.1, 14.6}}}});
    auto &messages = scope->read<MessagesProvider>();
    messages.logSystemMessage(QStringLiteral("info"), QStringLiteral("kept"));
    const int messageCount = messages.messages().size();
    const int contactCount = contacts.contacts().size();
    const int drawingCount = drawings.drawings().size();
    ASSERT_EQ(drawingCount, 1);
    // A QPointer turns null when its object is destroyed, which is how the checks below see that
    // the old pages are gone.
    QPointer<HomeScreen> firstHome = home();
    // Leaves the first tab on purpose, so the check after the rebuild can show that the new home
    // screen starts at the messages tab again.
    firstHome->animateToTab(HomeScreen::contactsTabIndex);
    QPointer<SettingsScreen> settings = openSettings(firstHome);
    ASSERT_NE(settings, nullptr);
    QSignalSpy rebuilt(app, &BrimwaveSarApp::shellRebuilt);

    settings->onThemeChanged(AppThemeMode::sarGreen);
    // Not inside the page's own handler: the page is still there until the next turn.
    EXPECT_NE(settings, nullptr);
    // The rebuild is put off because it destroys the page whose handler asked for it; done at
    // once, it would delete that object while its code is still running.
    EXPECT_EQ(app->navigator()->depth(), 2);
    flush();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(firstHome, nullptr);
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(app->navigator()->depth(), 1);
    EXPECT_EQ(home()->currentTabIndex(), HomeScreen::messagesTabIndex);
    EXPECT_EQ(home()->params().currentTheme, AppThemeMode::sarGreen);
    EXPECT_EQ(app->applicationKey(), QStringLiteral("system_sarGreen"));
    EXPECT_EQ(app->scope(), scope);
    EXPECT_EQ(&scope->read<TileCacheService>(), tiles);

    // A sheet open over the home screen goes with it.
    QPointer<bw::ui::BottomSheet> sheet = bw::ui::BottomSheet::open(home(), new QWidget);
    flush();
    settings = openSettings(home());
    ASSERT_NE(settings, nullptr);
    settings->onLocaleChanged(AppLocale(QStringLiteral("de")));
    flush();
    EXPECT_EQ(sheet, nullptr);
    EXPECT_EQ(settings, nullptr);
    // The theme from the first rebuild must survive the second, so "system_sarGreen" becomes
    // "de_sarGreen".
    EXPECT_EQ(app->applicationKey(), QStringLiteral("de_sarGreen"));
    EXPECT_EQ(home()->tabBar()->tabLabel(0), QStringLiteral("Nachrichten"));
    EXPECT_EQ(home()->params().currentLocale, AppLocale(QStringLiteral("de")));
    EXPECT_EQ(&scope->read<TileCacheService>(), tiles);
    EXPECT_EQ(&scope->read<ContactsProvider>(), &contacts);
    EXPECT_EQ(contacts.contacts().size(), contactCount);
    EXPECT_EQ(drawings.drawings().size(), drawingCount);
    EXPECT_EQ(messages.messages().size(), messageCount);

    // Choosing what is in force already changes nothing.
    QPointer<HomeScreen> sameHome = home();
    sameHome->params().onThemeChanged(AppThemeMode::sarGreen);
    flush();
    EXPECT_EQ(home(), sameHome);
    // Still the two rebuilds from the theme and the language; choosing sarGreen again added none.
    EXPECT_EQ(rebuilt.count(), 2);
}

TEST_F(ShellTest, ASystemLightDarkChangeSwitchesTheThemeOnlyInTheSystemMode)
{
    startApp();
    QPointer<HomeScreen> firstHome = home();
    // An extra page makes an unwanted rebuild visible, since that would bring the depth back from
    // 2 to 1.
    auto *page = new QWidget;
    app->navigator()->push(page);
    flush();
    QSignalSpy rebuilt(app, &BrimwaveSarApp::shellRebuilt);
    ASSERT_FALSE(bw::ui::scheme().dark);

    // In system mode the colours change in place: the home screen, the page above it and the key
    // stay, and shellRebuilt is not emitted.
    bw::SystemColorScheme::instance().setOverride(true);
    flush();
    EXPECT_TRUE(bw::ui::scheme().dark);
    EXPECT_EQ(home(), firstHome);
    EXPECT_EQ(app->navigator()->depth(), 2);
    EXPECT_EQ(app->applicationKey(), QStringLiteral("system_system"));
    EXPECT_EQ(rebuilt.count(), 0);

    home()->params().onThemeChanged(AppThemeMode::light);
    flush();
    ASSERT_EQ(rebuilt.count(), 1);
    EXPECT_FALSE(bw::ui::scheme().dark);
    // The override is already true, so it is set to false first; setting true again might not
    // count as a change. With light chosen explicitly, neither step may reach the colours.
    bw::SystemColorScheme::instance().setOverride(false);
    bw::SystemColorScheme::instance().setOverride(true);
    flush();
    EXPECT_FALSE(bw::ui::scheme().dark);
    EXPECT_EQ(rebuilt.count(), 1);
}

TEST_F(ShellTest, TheDialogComesBackAfterARebuildAndClosesWhenGrantedMeanwhile)
{
    // The request is refused too, so the dialog cannot go away by being granted during the first
    // part.
    location.permission = LocationPermission::denied;
    location.permissionAfterRequest = LocationPermission::denied;
    startApp();
    QPointer<PermissionRequestDialog> first = permissionDialog(app);
    ASSERT_NE(first, nullptr);

    home()->params().onThemeChanged(AppThemeMode::dark);
    flush();
    EXPECT_EQ(first, nullptr);
    EXPECT_NE(permissionDialog(app), nullptr);

    // The app is not told of this change. It comes to light when the next rebuild brings the
    // dialog back and the dialog finds the permission granted.
    location.permission = LocationPermission::whileInUse;
    home()->params().onThemeChanged(AppThemeMode::light);
    flush();
    EXPECT_EQ(permissionDialog(app), nullptr);
    // The flag keeps the finding from start-up and is not updated by the later grant, so do not
    // use it as the current permission state.
    EXPECT_TRUE(app->locationPermissionMissing());
}

} // namespace
} // namespace shell_test
