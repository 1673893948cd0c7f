/*
 * Drives the contacts tab with contacts, a simulated radio and a queued location service, then
 * reads the result back from its section headers, tiles and labels. A test usually adds contacts,
 * calls showTab() and acts on the tab by key, scroll event or a further contact. Contacts added
 * later and refreshes are given time with settle() before their effect is checked. A location
 * answer must be queued before the request that uses it, because a request that finds none fails.
 */
#include "app/widgets/contacts/contacts_fixture.h"

#include "ui/circular_progress.h"

#include <QScrollArea>
#include <QScrollEvent>
#include <QScroller>
#include <QTest>

using namespace contacts_test;

namespace {

class ContactsTabTest : public ContactsFixture {
protected:
    // Joins title and count, as in "Rooms 1", so that one list comparison covers the order, the
    // names and the counts of the sections.
    static QStringList headerTitles(ContactsTab *tab)
    {
        QStringList titles;
        for (ContactsSectionHeader *header : tab->sectionHeaders())
            titles.append(header->title() + QLatin1Char(' ') + QString::number(header->count()));
        return titles;
    }
    // Dividers are plain widgets without an accessor, so they are found by object name in the
    // widget that the list scrolls.
    static int dividerCount(ContactsTab *tab)
    {
        return int(tab->list()->widget()->findChildren<QWidget *>(QStringLiteral("sectionDivider")).size());
    }
};

// The contact list already holds one channel before a test adds any, as the count in the next test
// shows. Neither that one nor a second channel ends the empty state.
TEST_F(ContactsTabTest, OnlyThePublicChannelShowsTheEmptyState)
{
    ContactsTab *tab = showTab();
    EXPECT_TRUE(tab->showsEmptyState());
    EXPECT_TRUE(tab->sectionHeaders().isEmpty());
    add(makeContact(QStringLiteral("Ops"), ContactType::channel, 0x40));
    EXPECT_TRUE(tab->showsEmptyState());
}

TEST_F(ContactsTabTest, SectionsInOrderWithTheirCounts)
{
    add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    add(makeContact(QStringLiteral("Bojan"), ContactType::chat, 0x12));
    add(makeContact(QStringLiteral("Base"), ContactType::room, 0x33));
    ContactsTab *tab = showTab();
    EXPECT_FALSE(tab->showsEmptyState());
    EXPECT_EQ(headerTitles(tab), (QStringList{QStringLiteral("Team Members 2"), QStringLiteral("Rooms 1"),
                                              QStringLiteral("Channels 1")}));
    // Two team members, one room and the channel that was there already make four tiles.
    EXPECT_EQ(tab->tiles().size(), 4);
    EXPECT_EQ(dividerCount(tab), 2);

    // Simple mode drops the channels section with its single tile, so four tiles become three.
    setSimpleMode(true);
    EXPECT_EQ(headerTitles(tab), (QStringList{QStringLiteral("Team Members 2"), QStringLiteral("Rooms 1")}));
    EXPECT_EQ(tab->tiles().size(), 3);
    EXPECT_EQ(dividerCount(tab), 2) << "the rooms divider stays";
}

TEST_F(ContactsTabTest, CardsAreKeptAcrossRebuilds)
{
    const Contact ana = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    ContactsTab *tab = showTab();
    // QPointer turns null if the tile is deleted. A rebuild that made a new tile for Ana would
    // therefore fail the comparison below, and the assertion after it rules out two nulls
    // comparing equal.
    QPointer<ContactTile> card = tileOf(tab, ana);
    add(makeContact(QStringLiteral("Bojan"), ContactType::chat, 0x12));
    settle(20);
    EXPECT_EQ(tileOf(tab, ana), card.data());
    ASSERT_TRUE(card);
}

TEST(ContactsTabDistance, HaversineAndItsText)
{
    // One degree along a meridian is 6371000 * pi / 180 = 111194.93 m; the next line is a quarter
    // of the equator.
    EXPECT_NEAR(ContactsTab::_calculateDistanceInMeters(46, 14, 47, 14), 111194.93, 0.01);
    EXPECT_NEAR(ContactsTab::_calculateDistanceInMeters(0, 0, 0, 90), 6371000 * M_PI / 2, 0.01);
    // The unit and precision are chosen before rounding: 999.6 is still below 1000 and gives
    // "1000m", and 9999.9 keeps two decimals as "10.00km", while 10000 switches to one.
    const std::pair<double, const char *> texts[] = {{850.4, "850m"},      {999.6, "1000m"},  {1000, "1.00km"},
                                                    {2349.9, "2.35km"},   {9999.9, "10.00km"}, {10000, "10.0km"},
                                                    {12449.9, "12.4km"}};
    for (const auto &[meters, text] : texts)
        EXPECT_EQ(ContactsTab::_formatDistance(meters), QString::fromLatin1(text)) << meters;
}

TEST_F(ContactsTabTest, DistancesAppearOnceThereIsAnOwnPosition)
{
    const Contact ana = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11, LatLng{46.0, 14.0}));
    // The capture has to exist before the tab does, since the failed request is logged while the
    // tab is being shown.
    bw::LogCapture log;
    ContactsTab *tab = showTab();
    EXPECT_FALSE(tab->currentPosition());
    EXPECT_FALSE(tileOf(tab, ana)->distanceText());
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Failed to get location: ")));

    // 0.01 degrees of latitude is about 1112 m, which gives "1.11km".
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.01, 14.0));
    QTest::keyClick(tab, Qt::Key_F5);
    settle(50);
    EXPECT_FALSE(tab->isRefreshing());
    EXPECT_EQ(tileOf(tab, ana)->distanceText(), QStringLiteral("1.11km"));
    EXPECT_EQ(labelText(tileOf(tab, ana), QStringLiteral("distanceText")), QStringLiteral("Distance: 1.11km"));

    // A failed request keeps the position there was.
    QTest::keyClick(tab, Qt::Key_F5);
    settle(50);
    EXPECT_EQ(tileOf(tab, ana)->distanceText(), QStringLiteral("1.11km"));
    EXPECT_EQ(location.currentPositionTimeLimits.back(), 15000);
}

TEST_F(ContactsTabTest, RefreshAsksAConnectedRadioForItsContacts)
{
    add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    connectRadio();
    // Put in after connectRadio(), so the refresh has a contact to bring in; type 2 ends up under
    // Repeaters.
    radio.state.contacts.append(bw::test::SimulatedRadio::Contact{
        .publicKey = QByteArray(32, char(0x22)), .type = 2, .name = "Krim", .lastAdvert = 1700000000});
    ContactsTab *tab = showTab();
    QTest::keyClick(tab, Qt::Key_F5);
    // Checked before the event loop runs again: the refreshing state must be set by the key press
    // itself.
    EXPECT_TRUE(tab->isRefreshing());
    EXPECT_TRUE(tab->findChild<bw::ui::CircularProgress *>(QStringLiteral("refreshIndicator"))->isVisible());
    settle(500);
    EXPECT_FALSE(tab->isRefreshing());
    EXPECT_EQ(headerTitles(tab).first(), QStringLiteral("Team Members 1"));
    EXPECT_TRUE(headerTitles(tab).contains(QStringLiteral("Repeaters 1")));
}

TEST_F(ContactsTabTest, PullingTheListPastItsTopRefreshes)
{
    add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.01, 14.0));
    ContactsTab *tab = showTab();
    // Counted after showTab(), so a request made by opening the tab is not taken for one caused by
    // a pull.
    const int requestsBefore = int(location.currentPositionTimeLimits.size());
    QScroller *scroller = QScroller::scroller(tab->list()->viewport());
    // The scroller moves the content on its animation ticks (real time); the pull it then reports
    // is sent here as the scroll event it would send.
    const auto drag = [&](qreal overshoot) {
        scroller->handleInput(QScroller::InputPress, QPointF(100, 20), 1000);
        scroller->handleInput(QScroller::InputMove, QPointF(100, 60), 1016);
        scroller->handleInput(QScroller::InputMove, QPointF(100, 100), 1032);
        // A failed ASSERT in a lambda leaves only the lambda, so the test would carry on after it.
        ASSERT_EQ(scroller->state(), QScroller::Dragging);
        // The overshoot is negative in y when the content is pulled down past its top.
        QScrollEvent pulled(QPointF(0, 0), QPointF(0, -overshoot), QScrollEvent::ScrollUpdated);
        QCoreApplication::sendEvent(tab->list()->viewport(), &pulled);
        scroller->handleInput(QScroller::InputRelease, QPointF(100, 100), 1048);
        // Ends any movement left over from the release, so that the next drag starts from rest.
        scroller->stop();
        settle(50);
    };
    drag(30);
    EXPECT_EQ(int(location.currentPositionTimeLimits.size()), requestsBefore) << "a short pull does nothing";
    drag(400);
    EXPECT_EQ(int(location.currentPositionTimeLimits.size()), requestsBefore + 1);
}

TEST_F(ContactsTabTest, OpeningTheTabMarksTheContactsViewed)
{
    const Contact ana = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    ASSERT_TRUE(contacts().contacts().last().isNew);
    QPointer<ContactsTab> tab = showTab();
    EXPECT_EQ(contacts().newContactsCount(), 0);
    // One that arrives while the tab is open stays new until the tab is made again.
    add(makeContact(QStringLiteral("Bojan"), ContactType::chat, 0x12));
    settle(20);
    EXPECT_EQ(contacts().newContactsCount(), 1);
    // The tile is looked up with a nameless contact that has the same key byte as Bojan.
    EXPECT_TRUE(tileOf(tab, makeContact({}, ContactType::chat, 0x12))->avatar()->showsNewDot());
    navigator->pop();
    flush();
    showTab();
    EXPECT_EQ(contacts().newContactsCount(), 0);
}

} // namespace
