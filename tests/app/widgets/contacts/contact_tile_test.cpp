/*
 * Shows contacts in the contacts tab and checks what each tile displays and what a tap or a long
 * press on it does. Contacts are built with makeContact(), stored with add(), displayed by
 * showTab() and found again with tileOf(). Child widgets are looked up by object name, so a hidden
 * badge is tested as a missing widget. After a change of login state or simple mode the tile is
 * fetched anew from the same tab. The fixture's clock decides ages and long presses, and the text
 * helpers at the end run without a fixture on a clock of their own.
 */
#include "contacts_fixture.h"

#include "providers/map_provider.h"
#include "support/readable_labels.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "widgets/contacts/contact_details_sheet.h"
#include "widgets/contacts/room_login_sheet.h"

#include <QTest>

using namespace contacts_test;

namespace {

class ContactTileTest : public ContactsFixture {};

TEST_F(ContactTileTest, RouteBadgeFollowsThePathLength)
{
    // Both ends of the direct range are covered: 0 and 64 are direct, while -1 and 65 fall outside
    // it and count as flood.
    const std::pair<int, const char *> cases[] = {{-1, "Flood"}, {65, "Flood"}, {0, "Direct"}, {64, "Direct"}};
    quint8 key = 0x10;
    for (const auto &[pathLength, badge] : cases) {
        // The key is raised before use, so the four contacts get 0x11 to 0x14 and none replaces
        // another.
        Contact contact = makeContact(QStringLiteral("Node"), ContactType::chat, ++key);
        contact.outPathLen = pathLength;
        add(contact);
    }
    add(makeContact(QStringLiteral("Ops"), ContactType::channel, 0x40));
    ContactsTab *tab = showTab();
    // Starting again from the same value makes the second loop produce the same keys in the same
    // order.
    key = 0x10;
    for (const auto &[pathLength, badge] : cases) {
        // The contact built for the lookup has no name, so the tile has to be found without it;
        // the key is what tells the four apart.
        ContactTile *tile = tileOf(tab, makeContact({}, ContactType::chat, ++key));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(labelText(tile, QStringLiteral("routeBadgeText")), QString::fromLatin1(badge)) << pathLength;
    }
    ContactTile *channel = tileOf(tab, makeContact({}, ContactType::channel, 0x40));
    ASSERT_NE(channel, nullptr);
    // A channel has no badge widget at all, rather than an empty one.
    EXPECT_EQ(channel->findChild<QWidget *>(QStringLiteral("routeBadge")), nullptr);
}

TEST_F(ContactTileTest, BatteryBadgeThresholds)
{
    struct Case {
        double percent;
        const char *icon;
        const char *text;
        QColor color;
    };
    // The limits belong to the lower step: exactly 80 is no longer full and exactly 20 is already
    // the lowest bar. 80.1 and 80 both read "80%" yet get different icons, because the icon
    // follows the exact value.
    const Case cases[] = {{80.1, "battery_full", "80%", bw::ui::material::green()},
                          {80, "battery_5_bar", "80%", bw::ui::material::green()},
                          {50, "battery_3_bar", "50%", bw::ui::material::orange()},
                          {20.5, "battery_3_bar", "21%", bw::ui::material::orange()},
                          {20, "battery_1_bar", "20%", bw::ui::material::red()}};
    for (const Case &c : cases) {
        const auto [icon, color] = ContactTile::batteryIcon(c.percent);
        EXPECT_EQ(icon, QString::fromLatin1(c.icon)) << c.percent;
        EXPECT_EQ(color, c.color) << c.percent;
    }
    Contact contact = makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11);
    // Sends one of these values through a real tile: 20.5 is rounded up to 21% in the label, and
    // the icon is the one the static function gave.
    contact.telemetry = ContactTelemetry{.batteryPercentage = 20.5, .timestamp = clock.now()};
    add(contact);
    ContactTile *tile = tileOf(showTab(), contact);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(labelText(tile, QStringLiteral("batteryText")), QStringLiteral("21%"));
    EXPECT_EQ(tile->findChild<bw::ui::IconView *>(QStringLiteral("batteryIcon"))->iconName(), QStringLiteral("battery_3_bar"));
}

TEST_F(ContactTileTest, RoomBadgesFollowTheLoginState)
{
    const Contact room = add(makeContact(QStringLiteral("Base Room"), ContactType::room, 0x44));
    ContactsTab *tab = showTab();
    ContactTile *tile = tileOf(tab, room);
    ASSERT_NE(tile, nullptr);
    // A room without any login result has neither a badge on its avatar nor a logged-in pill.
    EXPECT_TRUE(tile->avatar()->badgeIconName().isEmpty());
    EXPECT_EQ(tile->findChild<QWidget *>(QStringLiteral("loggedInBadge")), nullptr);

    connectRadio();
    radio.pushLoginSuccess(room.publicKeyPrefix(), 3, true, 7);
    settle(100);
    // Fetched again instead of reusing the earlier pointer, so the check holds even if the list
    // has replaced its tiles.
    tile = tileOf(tab, room);
    EXPECT_EQ(tile->avatar()->badgeIconName(), QStringLiteral("admin_panel_settings"));
    EXPECT_NE(tile->findChild<QWidget *>(QStringLiteral("adminBadge")), nullptr);
    EXPECT_NE(tile->findChild<QWidget *>(QStringLiteral("loggedInBadge")), nullptr);
    // A failure after a success must win: the avatar changes from the admin badge to the lock.
    radio.pushLoginFail(room.publicKeyPrefix());
    settle(100);
    EXPECT_EQ(tileOf(tab, room)->avatar()->badgeIconName(), QStringLiteral("lock"));
}

// The pills are tinted with their colour over the card, which is another container in the field
// themes than in light and dark: their texts, the battery and the distance must read on each.
TEST_F(ContactTileTest, BadgeAndSignalTextsReadInEveryTheme)
{
    Contact direct = makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11, LatLng{46.0569, 14.5058});
    // Path length 0 gives this contact the direct badge, and its position gives the tile a
    // distance to show. The batteries of 88 and 18 percent bring in the green and the red colour.
    direct.outPathLen = 0;
    direct.telemetry = ContactTelemetry{.batteryPercentage = 88, .timestamp = clock.now()};
    add(direct);
    Contact flood = makeContact(QStringLiteral("Bojan"), ContactType::chat, 0x12);
    flood.telemetry = ContactTelemetry{.batteryPercentage = 18, .timestamp = clock.now()};
    add(flood);
    // Declared outside the loop so that it outlives every theme change made in it.
    bw::test::ScopedAppLook look;
    for (AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::sarRed, AppThemeMode::sarGreen,
                              AppThemeMode::sarNavyBlue}) {
        // The theme is applied before the tab is built, so each round checks a tab made under that
        // theme.
        applyTheme(AppTheme::getTheme(mode, Brightness::light));
        ContactsTab *tab = showTab();
        // Guards against an empty pass: a tab without tiles would have no unreadable labels
        // either.
        ASSERT_NE(tab->findChild<QWidget *>(QStringLiteral("routeBadge")), nullptr);
        EXPECT_EQ(bw::test::unreadableLabels(tab), QStringList()) << appThemeModeName(mode).toStdString();
        // Leaves the page before the next round, or the tabs of all the themes would pile up on
        // the navigator.
        navigator->pop();
        settle(50);
    }
}

TEST_F(ContactTileTest, SimpleModeHidesBadgesAndLastSeen)
{
    Contact contact = makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11, LatLng{46.0569, 14.5058});
    contact.telemetry = ContactTelemetry{.batteryPercentage = 90, .timestamp = clock.now()};
    add(contact);
    ContactsTab *tab = showTab();
    ContactTile *tile = tileOf(tab, contact);
    // The badges are confirmed in normal mode first, so their absence later is due to the switch
    // and not to the contact.
    EXPECT_NE(tile->findChild<QWidget *>(QStringLiteral("batteryBadge")), nullptr);
    EXPECT_NE(tile->findChild<QWidget *>(QStringLiteral("routeBadge")), nullptr);
    EXPECT_EQ(labelText(tile, QStringLiteral("lastSeen")), QStringLiteral("Just now"));
    // Switched while the tab is showing: it has to follow the setting without being opened again.
    setSimpleMode(true);
    tile = tileOf(tab, contact);
    EXPECT_EQ(tile->findChild<QWidget *>(QStringLiteral("batteryBadge")), nullptr);
    EXPECT_EQ(tile->findChild<QWidget *>(QStringLiteral("routeBadge")), nullptr);
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("lastSeen")), nullptr);
    // The position line survives simple mode. Tiles show five decimals, so 46.0569 is padded to
    // 46.05690.
    EXPECT_EQ(labelText(tile, QStringLiteral("gpsLineText")), QStringLiteral("GPS: 46.05690, 14.50580"));
}

TEST_F(ContactTileTest, StaleTelemetryShowsTheAdvertisedPosition)
{
    Contact contact = makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11, LatLng{46.0, 14.0});
    // 301 seconds is just over five minutes and counts as stale. The two positions differ clearly,
    // so the text reveals which one was used.
    contact.telemetry = ContactTelemetry{.gpsLocation = LatLng{45.5, 13.5}, .timestamp = clock.now().addSecs(-301)};
    add(contact);
    ContactTile *tile = tileOf(showTab(), contact);
    EXPECT_EQ(labelText(tile, QStringLiteral("gpsLineText")), QStringLiteral("GPS: 46.00000, 14.00000"));
    // Searched inside the position line, because the tile can hold other icons, such as the
    // battery's. This one marks the sensor position as out of use.
    EXPECT_EQ(tile->findChild<QWidget *>(QStringLiteral("gpsLine"))->findChild<bw::ui::IconView *>()->iconName(),
              QStringLiteral("sensors_off"));
}

TEST_F(ContactTileTest, TapOpensWhatSuitsTheContact)
{
    const Contact chat = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    const Contact repeater = add(makeContact(QStringLiteral("Krim"), ContactType::repeater, 0x22, LatLng{46.1, 14.2}));
    // Differs from the other repeater in having no position, which is what decides whether a tap
    // can lead to the map.
    const Contact silentRepeater = add(makeContact(QStringLiteral("Mute"), ContactType::repeater, 0x23));
    const Contact room = add(makeContact(QStringLiteral("Base"), ContactType::room, 0x33));
    ContactsTab *tab = showTab();

    tileOf(tab, chat)->tap();
    flush();
    EXPECT_NE(openSheet<ContactDetailsSheet>(), nullptr) << "normal mode opens the details";

    setSimpleMode(true);
    // tap() is called directly, so the details sheet opened above cannot get in the way as it
    // could with a mouse click.
    tileOf(tab, chat)->tap();
    flush();
    EXPECT_NE(openSheet<DirectMessageSheet>(), nullptr);
    tileOf(tab, room)->tap();
    flush();
    ASSERT_NE(openSheet<RoomLoginSheet>(), nullptr);
    // The login sheet has to be gone before the next tap, or the check that no sheet is open would
    // find this one.
    bw::ui::BottomSheet::current(navigator)->closeNow();
    flush();

    // A repeater without a position does nothing when tapped. This has to come before the one with
    // a position, which leaves a target and a count behind.
    tileOf(tab, silentRepeater)->tap();
    flush();
    EXPECT_EQ(bw::ui::BottomSheet::current(navigator), nullptr);
    EXPECT_EQ(mapSwitches, 0);
    EXPECT_FALSE(scope.read<MapProvider>().navigationTarget());

    tileOf(tab, repeater)->tap();
    flush();
    EXPECT_EQ(mapSwitches, 1);
    EXPECT_EQ(scope.read<MapProvider>().navigationTarget(), (LatLng{46.1, 14.2}));
    EXPECT_EQ(scope.read<MapProvider>().navigationZoom(), 15);
}

TEST_F(ContactTileTest, ALongPressWithoutARadioReportsAFailedPing)
{
    // The emoji in front of the name is there on purpose: the message below must say "Ana" without
    // it.
    const Contact chat = add(makeContact(QStringLiteral("🧑 Ana"), ContactType::chat, 0x11));
    ContactTile *tile = tileOf(showTab(), chat);
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 20));
    // The clock is moved while the button is down, so the long press is due at once and no real
    // time is spent waiting. The flush lets it run before the release.
    clock.advance(ContactTile::longPressMs);
    flush();
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(20, 20));
    settle(50);
    EXPECT_EQ(systemMessages(QStringLiteral("error")),
              QStringList{QStringLiteral("Ping failed to Ana - no response received")});
    EXPECT_EQ(bw::ui::BottomSheet::current(navigator), nullptr) << "a long press is not also a tap";
}

TEST_F(ContactTileTest, AShortPressIsATap)
{
    const Contact chat = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    ContactTile *tile = tileOf(showTab(), chat);
    // The clock is not advanced between press and release, so the long-press time cannot run out
    // and the click stays a tap.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
    flush();
    EXPECT_NE(openSheet<ContactDetailsSheet>(), nullptr);
    EXPECT_TRUE(systemMessages(QStringLiteral("error")).isEmpty());
}

// Needs no widgets, only a fixed present: 12 March 2025 at 14:05:09. The scoped clock makes the
// static helpers measure from that moment.
TEST(ContactTileTexts, TimeAgoAndTimestamp)
{
    bw::ManualClock clock(QDateTime(QDate(2025, 3, 12), QTime(14, 5, 9)).toMSecsSinceEpoch());
    bw::ScopedClock scoped(clock);
    const QDateTime now = clock.now();
    EXPECT_EQ(ContactTile::_formatTimeAgo(now.addSecs(-59)), QStringLiteral("59s ago"));
    // Ages are cut down, not rounded: 3599 seconds are 59.98 minutes and read as 59m.
    EXPECT_EQ(ContactTile::_formatTimeAgo(now.addSecs(-3599)), QStringLiteral("59m ago"));
    EXPECT_EQ(ContactTile::_formatTimeAgo(now.addSecs(-23 * 3600)), QStringLiteral("23h ago"));
    // Half an hour past one day is "yesterday", while exactly 48 hours already switches to
    // counting days.
    EXPECT_EQ(ContactTile::_formatTimeAgo(now.addSecs(-(24 * 3600 + 1800))), QStringLiteral("yesterday"));
    EXPECT_EQ(ContactTile::_formatTimeAgo(now.addSecs(-48 * 3600)), QStringLiteral("2d ago"));
    // Thirty seconds earlier is the same day, so only the time is shown, with seconds. Ten days
    // back the date is added and the seconds are dropped.
    EXPECT_EQ(ContactTile::_formatTimestamp(now.addSecs(-30)), QStringLiteral("14:04:39"));
    EXPECT_EQ(ContactTile::_formatTimestamp(QDateTime(QDate(2025, 3, 2), QTime(7, 8, 9))), QStringLiteral("2025-03-02 07:08"));
}

} // namespace
