/*
 * Drives the whole app through its home screen: switching tabs, full screen on the map, the menu,
 * the tab badges, the permission dialog and the bar for a failed save. Input goes in as clicks, as
 * direct calls of the tabs' callbacks or as changes to a provider, and flush() lets the pending
 * work run before the widgets are checked. Providers are read from the app's own scope, so the
 * test changes the same objects that the home screen shows. Preferences and the location answers
 * have to be set before the app is created, because they are read while it starts.
 */
#include "shell_fixture.h"

#include "app_scope.h"
#include "core/scope_lookup.h"
#include "providers/app_provider.h"
#include "providers/contacts_provider.h"
#include "providers/messages_provider.h"
#include "l10n/app_localizations.h"
#include "screens/contacts_tab.h"
#include "screens/map_management_screen.h"
#include "screens/map_tab.h"
#include "screens/messages_tab.h"
#include "screens/settings_screen.h"
#include "ui/app_bar.h"
#include "ui/bottom_nav_bar.h"
#include "ui/dialogs.h"
#include "ui/popup_menu.h"
#include "prefs/preference_store.h"
#include "ui/transient_bar.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QMenu>

namespace shell_test {
namespace {

class HomeScreenTest : public ShellTest {
protected:
    // Clicks the centre of the tab's rectangle, so the switch runs through the tab bar's own mouse
    // handling and not through animateToTab(). Callers check right afterwards that the replaced
    // tab is gone, which needs the flush.
    void select(int index)
    {
        QTest::mouseClick(home()->tabBar(), Qt::LeftButton, {}, home()->tabBar()->tabRect(index).center());
        flush();
    }
    // True only if both bars are visible. One hidden bar is enough to make it false, so a test
    // that must see both hidden checks them one by one.
    bool barsShown() const { return home()->appBar()->isVisible() && home()->tabBar()->isVisible(); }
};

TEST_F(HomeScreenTest, OnlyTheMapTabKeepsItsStateWhileHidden)
{
    startApp();
    ASSERT_EQ(home()->currentTabIndex(), HomeScreen::messagesTabIndex);
    // A QPointer turns null when its widget is deleted. Comparing it with nullptr after the next
    // switch therefore tells a destroyed tab from one that is merely hidden.
    QPointer<MessagesTab> messages = qobject_cast<MessagesTab *>(home()->currentTab());
    ASSERT_NE(messages, nullptr);
    // The map tab is made on the first visit, so there is none to hand out yet.
    EXPECT_EQ(home()->mapTab(), nullptr);

    select(HomeScreen::contactsTabIndex);
    EXPECT_EQ(home()->currentTabIndex(), HomeScreen::contactsTabIndex);
    EXPECT_EQ(messages, nullptr);
    QPointer<ContactsTab> contacts = qobject_cast<ContactsTab *>(home()->currentTab());
    ASSERT_NE(contacts, nullptr);
    EXPECT_TRUE(contacts->isVisible());

    select(HomeScreen::mapTabIndex);
    EXPECT_EQ(contacts, nullptr);
    QPointer<MapTab> map = home()->mapTab();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(home()->currentTab(), map);

    select(HomeScreen::messagesTabIndex);
    EXPECT_NE(qobject_cast<MessagesTab *>(home()->currentTab()), nullptr);
    // The map tab is hidden but alive. Had it been rebuilt on the way back, this pointer would be
    // null and the comparison below would fail.
    EXPECT_FALSE(map->isVisible());
    select(HomeScreen::mapTabIndex);
    EXPECT_EQ(home()->mapTab(), map);
    EXPECT_TRUE(map->isVisible());
}

TEST_F(HomeScreenTest, TheTabsCallbacksSwitchTabs)
{
    startApp();
    // The callback is called directly, so the switch starts in the tab and not in the tab bar. The
    // bar's own index is checked too, because it has to follow a switch it did not start.
    qobject_cast<MessagesTab *>(home()->currentTab())->onNavigateToMap();
    flush();
    EXPECT_EQ(home()->currentTabIndex(), HomeScreen::mapTabIndex);
    EXPECT_EQ(home()->tabBar()->currentIndex(), HomeScreen::mapTabIndex);
    home()->mapTab()->onNavigateToMessages();
    flush();
    EXPECT_EQ(home()->currentTabIndex(), HomeScreen::messagesTabIndex);
    select(HomeScreen::contactsTabIndex);
    qobject_cast<ContactsTab *>(home()->currentTab())->onNavigateToMap();
    flush();
    EXPECT_EQ(home()->currentTabIndex(), HomeScreen::mapTabIndex);
}

TEST_F(HomeScreenTest, FullScreenHidesBothBarsOnlyOnTheMapTab)
{
    startApp();
    select(HomeScreen::mapTabIndex);
    // A plain pointer is enough here: the map tab survives the switches below, and the test goes
    // on calling it while another tab is shown.
    MapTab *map = home()->mapTab();
    map->onFullscreenChanged(true);
    flush();
    EXPECT_TRUE(home()->isMapFullscreen());
    EXPECT_FALSE(home()->appBar()->isVisible());
    EXPECT_FALSE(home()->tabBar()->isVisible());

    // Leaving the map ends full screen on the home screen's side.
    map->onNavigateToMessages();
    flush();
    EXPECT_FALSE(home()->isMapFullscreen());
    EXPECT_TRUE(barsShown());
    home()->animateToTab(HomeScreen::mapTabIndex);
    flush();
    EXPECT_TRUE(barsShown());

    // Both reports come before one flush, so the later one decides and the bars stay.
    map->onFullscreenChanged(true);
    map->onFullscreenChanged(false);
    flush();
    EXPECT_TRUE(barsShown());

    // A report while another tab is shown waits for the map tab; another index clears it.
    home()->animateToTab(HomeScreen::messagesTabIndex);
    map->onFullscreenChanged(true);
    flush();
    EXPECT_TRUE(barsShown());
    home()->animateToTab(HomeScreen::mapTabIndex);
    flush();
    EXPECT_FALSE(barsShown());
    // There is no flush between these two switches: passing through the contacts index is enough
    // to drop the full screen state, even though nothing was processed in between.
    home()->animateToTab(HomeScreen::contactsTabIndex);
    home()->animateToTab(HomeScreen::mapTabIndex);
    flush();
    EXPECT_TRUE(barsShown());
}

TEST_F(HomeScreenTest, TheMenuOpensMapManagementAndSettings)
{
    startApp();
    home()->menuButton()->click();
    flush();
    QMenu *menu = home()->menuButton()->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    // Separators are actions of the menu as well, so they are left out before the entries are
    // compared.
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Map Management"), QStringLiteral("Settings")}));
    // The provider is created on first use. Starting the app must not create it; opening map
    // management does, because that page needs the provider's tile cache service.
    ASSERT_FALSE(app->scope()->isCreated<AppProvider>());
    menu->actions().first()->trigger();
    menu->close();
    flush();
    EXPECT_TRUE(app->scope()->isCreated<AppProvider>());
    auto *management = qobject_cast<MapManagementScreen *>(app->navigator()->currentPage());
    ASSERT_NE(management, nullptr);
    // Addresses are compared, since the page has to work on the provider's service itself and not
    // on a second one.
    EXPECT_EQ(&management->tileCacheService, &app->scope()->read<AppProvider>().tileCacheService());
    // Opened from the menu, the page gets no starting layer, bounds or zoom. One optional with a
    // value would make the whole expression true.
    EXPECT_FALSE(management->initialLayer || management->initialBounds || management->initialZoom);
    app->navigator()->pop();
    flush();

    // Settings: on return the RX/TX switch is read again.
    ASSERT_TRUE(home()->rxTxIndicatorsVisible());
    // The menu's signal is emitted by hand with the entry's key, which spares opening the menu a
    // second time.
    emit home()->menuButton()->chosen(QStringLiteral("settings"));
    flush();
    auto *settings = qobject_cast<SettingsScreen *>(app->navigator()->currentPage());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->currentTheme, app->themeMode());
    // The stored value changes while the settings page is on top. The home screen keeps showing
    // the old value after the flush and takes the new one only when the page is popped.
    prefs->setBool(QStringLiteral("show_rx_tx_indicators"), false);
    flush();
    EXPECT_TRUE(home()->rxTxIndicatorsVisible());
    app->navigator()->pop();
    flush();
    EXPECT_FALSE(home()->rxTxIndicatorsVisible());
}

// Fills all 32 key bytes with the seed, so seeds from 0 to 255 give distinct contacts and a
// repeated seed gives the same key again. The seeds used below are 1, 2 and 10 to 109, with no
// overlap.
Contact chatContact(int seed, ContactType type = ContactType::chat)
{
    return Contact{.publicKey = QByteArray(32, char(seed)), .type = type,
                   .advName = QStringLiteral("Node ") + QString::number(seed)};
}

TEST_F(HomeScreenTest, TheContactsBadgeCountsNewContactsButNoChannel)
{
    startApp();
    auto &contacts = app->scope()->read<ContactsProvider>();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::contactsTabIndex), 0);
    contacts.addOrUpdateContact(chatContact(1));
    contacts.addOrUpdateContact(chatContact(2, ContactType::channel));
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::contactsTabIndex), 1);
    // Adds 100 chats, seeds 10 to 109. With the chat from before that makes 101, as the channel is
    // not counted, and the badge has to hold the full number beyond two digits.
    for (int i = 10; i < 110; ++i)
        contacts.addOrUpdateContact(chatContact(i));
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::contactsTabIndex), 101);
    contacts.markAllAsViewed();
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::contactsTabIndex), 0);
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::mapTabIndex), 0);
}

// An unread message from a contact. Its id, text and timestamp all follow n, so different numbers
// give messages that cannot pass for duplicates of each other.
Message received(int n)
{
    return Message{.id = QStringLiteral("m") + QString::number(n), .messageType = MessageType::contact,
                   .senderPublicKeyPrefix = QByteArray(6, 'a'), .senderTimestamp = 1'700'000'000 + n,
                   .text = QStringLiteral("text ") + QString::number(n),
                   .deliveryStatus = MessageDeliveryStatus::received, .isRead = false};
}

TEST_F(HomeScreenTest, TheMessagesBadgeCountsUnreadReceivedMessagesButNoLogEntry)
{
    startApp();
    auto &messages = app->scope()->read<MessagesProvider>();
    // Log entries go into the same provider as messages, so the badge has to tell them apart.
    messages.logSystemMessage(QStringLiteral("error"), QStringLiteral("Device not connected"));
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::messagesTabIndex), 0);
    QList<Message> list;
    for (int i = 0; i < 99; ++i)
        list << received(i);
    messages.addMessages(list);
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::messagesTabIndex), 99);
    // The loop used the numbers 0 to 98, so 100 is a new id and the count goes from 99 to 100.
    messages.addMessage(received(100));
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::messagesTabIndex), 100);
    messages.markAllAsRead();
    flush();
    EXPECT_EQ(home()->tabBar()->badgeCount(HomeScreen::messagesTabIndex), 0);
}

TEST_F(HomeScreenTest, TheMessageHolderGetsTheShellsCatalogue)
{
    prefs->setString(QStringLiteral("app_locale"), QStringLiteral("fr"));
    startApp();
    auto &messages = app->scope()->read<MessagesProvider>();
    ASSERT_NE(messages.localizations(), nullptr);
    EXPECT_EQ(messages.localizations()->canonicalLocale, QStringLiteral("fr"));
    // The change goes in through the callback in the home screen's parameters. The provider must
    // then hand out the new catalogue without a restart.
    home()->params().onLocaleChanged(AppLocale(QStringLiteral("sl")));
    flush();
    EXPECT_EQ(messages.localizations()->canonicalLocale, QStringLiteral("sl"));
}

TEST_F(HomeScreenTest, TheStoredRxTxSwitchIsReadAtTheStart)
{
    // Stored before the start, as the switch is read then and again on return from the settings.
    prefs->setBool(QStringLiteral("show_rx_tx_indicators"), false);
    startApp();
    EXPECT_FALSE(home()->rxTxIndicatorsVisible());
}

TEST_F(HomeScreenTest, EachDenialInThePermissionDialogLogsAndShowsABar)
{
    // The capture must exist before the app is created, because the first denial is logged during
    // creation.
    bw::LogCapture log;
    location.permission = bw::LocationPermission::denied;
    location.permissionAfterRequest = bw::LocationPermission::denied;
    createApp(); // no time passes: the bar stays up
    ASSERT_TRUE(app->isInitialized());
    const QString denied = QStringLiteral("⚠️ Location permissions denied");
    EXPECT_EQ(log.lines().count(denied), 1);
    bw::ui::TransientBar *bar = bw::ui::TransientBar::current(home());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(), AppLocalizations::of(home())->locationPermissionRequired());
    EXPECT_EQ(bar->durationMs(), 5000);

    auto *dialog = qobject_cast<bw::ui::Dialog *>(bw::ui::Overlay::topmost(app->navigator()));
    ASSERT_NE(dialog, nullptr);
    // With the first bar out of the way, a bar found after "Skip" can only be a new one.
    bar->dismiss();
    dialog->actionButton(QStringLiteral("Skip"))->click();
    flush();
    // One line comes from the start and one from "Skip", which counts as a denial of its own.
    EXPECT_EQ(log.lines().count(denied), 2);
    EXPECT_NE(bw::ui::TransientBar::current(home()), nullptr);
}

TEST_F(HomeScreenTest, AGrantInThePermissionDialogIsLogged)
{
    bw::LogCapture log;
    location.permission = bw::LocationPermission::denied;
    // Denied at first and granted on request: the grant is logged and no dialog is left over the
    // navigator.
    location.permissionAfterRequest = bw::LocationPermission::whileInUse;
    startApp();
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Location permissions granted")));
    EXPECT_EQ(bw::ui::Overlay::topmost(app->navigator()), nullptr);
}

} // namespace
} // namespace shell_test

namespace shell_test {

// A save that cannot reach the disk is shown once as a red bar; the holder knows, the store retries
// with the next change and a retry that fails the same way shows nothing new.
TEST_F(HomeScreenTest, AFailedSaveShowsOneRedBarAndIsRetriedWithTheNextChange)
{
    startApp();
    auto &messages = bw::findScope(home())->read<MessagesProvider>();
    // The preference file's place is taken by a folder: no file can be written there.
    ASSERT_TRUE(QFile::remove(prefs->filePath()) || !QFile::exists(prefs->filePath()));
    ASSERT_TRUE(QDir().mkdir(prefs->filePath()));
    // Adds a channel message, which sets off a save, and flushes so that the outcome and its bar
    // are there when send() returns.
    const auto send = [&](const QString &id) {
        messages.addSentMessage(Message{.id = id, .messageType = MessageType::channel, .channelIdx = 0,
                                        .text = id, .receivedAt = clock.now(),
                                        .deliveryStatus = MessageDeliveryStatus::sending});
        flush();
    };
    send(QStringLiteral("first"));
    ASSERT_TRUE(messages.saveError().has_value());
    bw::ui::TransientBar *bar = bw::ui::TransientBar::current(home());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind(), bw::ui::BarKind::error);
    EXPECT_EQ(bar->text(), AppLocalizations::of(home())->dataNotSaved(*messages.saveError()));
    // The first bar has to go, or the null check after the second message would find it still
    // standing.
    bar->dismiss();
    flush();

    send(QStringLiteral("second"));
    EXPECT_TRUE(messages.saveError().has_value());
    EXPECT_EQ(bw::ui::TransientBar::current(home()), nullptr);

    // rmdir() removes only an empty folder, so its success also shows that the failed saves left
    // nothing inside.
    ASSERT_TRUE(QDir().rmdir(prefs->filePath()));
    send(QStringLiteral("third"));
    EXPECT_EQ(messages.saveError(), std::nullopt);
    // A second store opened on the same path reads what is on disk, not what the running store
    // holds in memory. Finding the second message there shows that the third save also wrote what
    // had failed before.
    EXPECT_TRUE(bw::PreferenceStore(prefs->filePath()).getString(QStringLiteral("stored_messages"))->contains(QStringLiteral("second")));
}

} // namespace shell_test
