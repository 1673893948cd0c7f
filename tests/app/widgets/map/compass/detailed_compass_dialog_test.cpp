/*
 * Runs the whole compass dialog against fake sensors and checks that its parts agree: header,
 * large compass, target lists, detail card, filters and accuracy warning. Input comes in as
 * arguments to open(), as emitted headings and positions, or as clicks and gestures. A selection
 * narrows the compass to one target and sets the zoom from its distance, while the lists keep to
 * the filters. Trail and contact path visibility live in the shared map holder, so those tests
 * look there as well as at the widgets. Anything a fake must report at opening time has to be set
 * before open().
 */
#include "compass_fixture.h"

#include "ui/button.h"
#include "ui/dialogs.h"
#include "widgets/map/compass/compass_header.h"
#include "widgets/map/compass/compass_target_lists.h"
#include "widgets/map/compass/compass_value_card.h"
#include "widgets/map/compass/location_display.h"
#include "widgets/map/compass/selected_item_detail.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>

using namespace compass_test;
using bw::ui::test::flush;

namespace {

// A team member 350 m to the north-east with battery telemetry and two advertised positions, one
// 1.4 km to the south, a repeater, a room and one contact that never sent a position.
struct Targets {
    Contact ana = contact(QStringLiteral("🧑‍🚒 Ana"), ContactType::chat, offset(origin, 45, 350), 0x11);
    Contact bojan = contact(QStringLiteral("Bojan"), ContactType::chat, offset(origin, 180, 1400), 0x22);
    Contact repeater = contact(QStringLiteral("Krim"), ContactType::repeater, offset(origin, 220, 5000), 0x33);
    Contact room = contact(QStringLiteral("Base Room"), ContactType::room, offset(origin, 270, 800), 0x44);
    // With no position this contact gets no list row and no dot, though it still passes the
    // compass filter.
    Contact silent = contact(QStringLiteral("Silent"), ContactType::chat, std::nullopt, 0x55);
    SarMarker found = marker(QStringLiteral("found"), SarMarkerType::foundPerson, offset(origin, 0, 300));
    SarMarker fire = marker(QStringLiteral("fire"), SarMarkerType::fire, offset(origin, 90, 900));
    SarMarker staging = marker(QStringLiteral("staging"), SarMarkerType::stagingArea, offset(origin, 135, 1500));
    SarMarker object = marker(QStringLiteral("object"), SarMarkerType::object, offset(origin, 270, 200));

    Targets()
    {
        // No GPS location is given, so the position Ana advertised stays the one in use. The
        // battery figures come out as "4.150V (88%)" on the detail card.
        ana.telemetry = ContactTelemetry{.batteryPercentage = 87.6,
                                         .batteryMilliVolts = 4150,
                                         .timestamp = bw::Clock::instance().now()};
        // Two entries are what makes the detail card offer a path button. The other contacts have
        // no such history.
        ana.advertHistory = {AdvertLocation{offset(origin, 45, 350), bw::Clock::instance().now()},
                             AdvertLocation{offset(origin, 50, 400), bw::Clock::instance().now().addSecs(-900)}};
    }
    QList<Contact> contacts() const { return {ana, bojan, repeater, room, silent}; }
    QList<SarMarker> markers() const { return {found, fire, staging, object}; }
};

// The names and ids come back in the order given, so comparing them checks the order as well as
// the content.
QStringList names(const QList<Contact> &contacts)
{
    QStringList list;
    for (const Contact &c : contacts)
        list << c.displayName();
    return list;
}

QStringList ids(const QList<SarMarker> &markers)
{
    QStringList list;
    for (const SarMarker &m : markers)
        list << m.id;
    return list;
}

QStringList titles(const CompassListBody *list)
{
    QStringList list_;
    for (CompassTargetRow *row : list->rows())
        list_ << row->data().title;
    return list_;
}

// Returns null when no row has the title, which the filter test uses as its proof of removal. The
// tests look a row up again after each change and do not hold on to the pointer.
CompassTargetRow *rowTitled(const CompassListBody *list, const QString &title)
{
    for (CompassTargetRow *row : list->rows())
        if (row->data().title == title)
            return row;
    return nullptr;
}

class DetailedCompassDialogTest : public CompassTest {
protected:
    // Base class members are built first, so the scoped clock is already in place when Targets
    // takes its timestamps.
    Targets targets;
};

} // namespace

TEST_F(DetailedCompassDialogTest, WithTargetsTheListsGroupAndSortAndTheCompassDrawsTheFilteredOnes)
{
    // Set before open(), since the dialog finds out about the sensor while it opens.
    heading.available = true;
    DetailedCompassDialog *dialog = open(fix(origin, 295.4, 3.6), 30, targets.contacts(), targets.markers());
    ASSERT_NE(dialog, nullptr);

    // Team members nearest first, repeaters hidden by default, the room listed although never drawn.
    EXPECT_EQ(dialog->contactList()->headings(), (QStringList{QStringLiteral("Team Members"), QStringLiteral("Rooms")}));
    // Grouping comes before distance: Base Room at 800 m stands after Bojan at 1400 m because
    // rooms form the later group.
    EXPECT_EQ(titles(dialog->contactList()), (QStringList{QStringLiteral("Ana"), QStringLiteral("Bojan"), QStringLiteral("Base Room")}));
    // Silent is in this list because it only reflects filters and selection. The painter drops it
    // later for want of a position.
    EXPECT_EQ(names(dialog->compassContacts()),
              (QStringList{QStringLiteral("Ana"), QStringLiteral("Bojan"), QStringLiteral("Silent")}));
    // The compass keeps the order in which the markers were handed in; only the list sorts them by
    // distance.
    EXPECT_EQ(ids(dialog->compassSarMarkers()),
              (QStringList{QStringLiteral("found"), QStringLiteral("fire"), QStringLiteral("staging"), QStringLiteral("object")}));
    EXPECT_EQ(titles(dialog->sarList()).size(), 4);
    EXPECT_EQ(titles(dialog->sarList()).first(), QStringLiteral("Object")) << "200 m, the nearest";

    const CompassRowData ana = rowTitled(dialog->contactList(), QStringLiteral("Ana"))->data();
    EXPECT_EQ(ana.emoji, QStringLiteral("🧑‍🚒"));
    EXPECT_EQ(ana.subtitle, QStringLiteral("NE • 350m"));
    EXPECT_EQ(ana.bearing, QStringLiteral("45°"));
    // Bearing minus heading: 45 - 30 = 15, positive and therefore to the right.
    EXPECT_EQ(ana.relativeBearing, QStringLiteral("15° right"));
    const CompassRowData fire = rowTitled(dialog->sarList(), QStringLiteral("Fire"))->data();
    EXPECT_EQ(fire.subtitle, QStringLiteral("E • 900m • 5m ago"));
    EXPECT_EQ(fire.icon, QStringLiteral("local_fire_department"));

    EXPECT_EQ(dialog->header()->headingCard()->value(), QStringLiteral("30°"));
    EXPECT_EQ(dialog->header()->elevationCard()->value(), QStringLiteral("295m"));
    // The 3.6 m of the fix are rounded, as is its altitude of 295.4 m one line up.
    EXPECT_EQ(dialog->header()->accuracyCard()->value(), QStringLiteral("±4m"));
    EXPECT_TRUE(dialog->header()->toggle()->isVisibleTo(dialog));
    const LargeCompassPainter &drawn = dialog->header()->compass()->compassPainter();
    EXPECT_EQ(drawn.targets(QSizeF(300, 300)).size(), 6u) << "two placed team members and four markers";
    EXPECT_FALSE(dialog->detail()->isVisibleTo(dialog));
    // The heading handed in counts as a compass heading until the compass says more.
    EXPECT_EQ(dialog->accuracyWarning()->message(), QStringLiteral("Compass accuracy unknown"));
}

TEST_F(DetailedCompassDialogTest, WithoutAHeadingSensorTheHeadingIsAbsentNotFrozen)
{
    heading.available = false;
    // The 30 passed here must not be shown: with no sensor to renew it, it would stay on screen
    // while the user turns.
    DetailedCompassDialog *dialog = open(fix(origin), 30, targets.contacts(), targets.markers());
    EXPECT_FALSE(dialog->hasHeadingStream());
    EXPECT_EQ(dialog->shownHeading(), std::nullopt);
    EXPECT_EQ(dialog->accuracyWarning()->message(), QStringLiteral("No heading available"));
    EXPECT_EQ(dialog->accuracyWarning()->severity(), HeadingAccuracySeverity::high);
    EXPECT_EQ(dialog->header()->headingCard()->value(), QStringLiteral("--"));
    EXPECT_FALSE(dialog->header()->compass()->compassPainter().hasHeading);
    EXPECT_FALSE(rowTitled(dialog->contactList(), QStringLiteral("Ana"))->data().relativeBearing.has_value())
        << "only the absolute bearing without a heading";

    // A fix that carries its own heading gives one, and says where it came from.
    location.emitPosition(fix(origin, 0, 5, 120, 0));
    EXPECT_EQ(dialog->shownHeading(), 120.0);
    EXPECT_EQ(dialog->header()->headingCard()->value(), QStringLiteral("120°"));
    EXPECT_EQ(dialog->accuracyWarning()->message(), QStringLiteral("Using GPS heading (accuracy unknown)"));
    location.emitPosition(fix(origin, 0, 5, -1, 0));
    EXPECT_EQ(dialog->accuracyWarning()->message(), QStringLiteral("No heading available"));
}

TEST_F(DetailedCompassDialogTest, FollowsTheHeadingAndPositionStreamsUntilItGoes)
{
    DetailedCompassDialog *dialog = open(std::nullopt, std::nullopt, targets.contacts(), targets.markers());
    ASSERT_TRUE(dialog->hasHeadingStream());
    // One position stream is opened, with a distance filter of 1.
    EXPECT_EQ(location.streamFilters, std::vector<int>{1});
    // Neither a position nor a heading was passed in, so the lists can sort nothing and show a
    // message in place of rows.
    EXPECT_EQ(dialog->contactList()->message(), QStringLiteral("Location unavailable"));
    EXPECT_EQ(dialog->sarList()->message(), QStringLiteral("Location unavailable"));
    EXPECT_FALSE(dialog->header()->toggle()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->header()->elevationCard()->value(), QStringLiteral("--"));
    EXPECT_EQ(dialog->header()->accuracyCard()->value(), QStringLiteral("--"));

    heading.emitHeading(47.4, 22.5);
    EXPECT_EQ(dialog->header()->headingCard()->value(), QStringLiteral("47°"));
    EXPECT_EQ(dialog->accuracyWarning()->message(), QStringLiteral("Moderate compass accuracy (±23°)"));
    // Only the accuracy is set in this reading. Taking it as a full one would wipe out the 47.4
    // from before.
    heading.emitReading(bw::HeadingReading{.accuracy = 5});
    EXPECT_EQ(dialog->shownHeading(), 47.4) << "an event without a heading is ignored";
    heading.emitHeading(48, 10);
    EXPECT_FALSE(dialog->accuracyWarning()->isVisibleTo(dialog)) << "good enough: no warning";

    location.emitPosition(fix(origin, 310, 7));
    EXPECT_EQ(dialog->header()->elevationCard()->value(), QStringLiteral("310m"));
    // The first fix fills the lists: Ana, Bojan and the room, with repeaters hidden and Silent
    // having no position.
    EXPECT_EQ(titles(dialog->contactList()).size(), 3);
    location.emitStreamError(QStringLiteral("Location service closed"));
    EXPECT_EQ(dialog->header()->elevationCard()->value(), QStringLiteral("310m")) << "an error keeps the last values";

    QTest::mouseClick(dialog->findChild<QAbstractButton *>(QStringLiteral("compassBack")), Qt::LeftButton);
    // The sheet is gone after this, and `dialog` was its content, so only the sheet pointer and
    // the fakes are read from here on.
    flush();
    EXPECT_TRUE(sheet.isNull());
    // Both subscriptions must end with the dialog; one left open could call into a destroyed
    // widget.
    EXPECT_EQ(location.activeStreams(), 0);
    EXPECT_EQ(heading.activeStreams(), 0);
}

TEST_F(DetailedCompassDialogTest, APreselectedContactZoomsAfterTheFirstFrameAndShowsItsDetails)
{
    DetailedCompassDialog *dialog =
        open(fix(origin), 0, targets.contacts(), targets.markers(), targets.bojan);
    // Advertised positions are kept in millionths of a degree.
    EXPECT_NEAR(dialog->compassScale(), 2.0, 1e-3) << "1400 m away";
    EXPECT_EQ(names(dialog->compassContacts()), QStringList{QStringLiteral("Bojan")});
    EXPECT_TRUE(dialog->compassSarMarkers().isEmpty());
    EXPECT_EQ(titles(dialog->sarList()).size(), 4) << "the lists still show everything";

    SelectedItemDetail *detail = dialog->detail();
    ASSERT_TRUE(detail->isVisibleTo(dialog));
    EXPECT_EQ(detail->title(), QStringLiteral("Bojan"));
    // The subtitle of a contact comes from its battery telemetry, and Bojan has none.
    EXPECT_EQ(detail->subtitle(), QString());
    EXPECT_EQ(detail->distanceCard()->value(), QStringLiteral("1.4km"));
    EXPECT_EQ(detail->bearingCard()->value(), QStringLiteral("180°"));
    EXPECT_EQ(detail->directionCard()->value(), QStringLiteral("S"));
    EXPECT_EQ(detail->pathButton(), nullptr) << "one advertised position only";
    EXPECT_EQ(detail->locationDisplay()->location(), *targets.bojan.displayLocation());
}

TEST_F(DetailedCompassDialogTest, SelectingInTheListsAndClosingTheDetailCard)
{
    DetailedCompassDialog *dialog = open(fix(origin), 0, targets.contacts(), targets.markers());
    rowTitled(dialog->contactList(), QStringLiteral("Ana"))->click();
    ASSERT_EQ(dialog->selectedContact(), targets.ana);
    // 350 m / 700 = 0.5.
    EXPECT_NEAR(dialog->compassScale(), 0.5, 1e-3);
    EXPECT_TRUE(rowTitled(dialog->contactList(), QStringLiteral("Ana"))->data().selected);
    EXPECT_EQ(dialog->detail()->subtitle(), QStringLiteral("Voltage: 4.150V (88%)"));

    // The selected row deselects and leaves the zoom.
    dialog->_handleZoomUpdate(1.5);
    const double scale = dialog->compassScale();
    rowTitled(dialog->contactList(), QStringLiteral("Ana"))->click();
    EXPECT_FALSE(dialog->selectedContact().has_value());
    EXPECT_DOUBLE_EQ(dialog->compassScale(), scale);
    EXPECT_FALSE(dialog->detail()->isVisibleTo(dialog));

    // A marker replaces a contact.
    rowTitled(dialog->contactList(), QStringLiteral("Bojan"))->click();
    // At most one target is selected, so picking a marker has to clear the contact; otherwise the
    // compass would draw both.
    rowTitled(dialog->sarList(), QStringLiteral("Fire"))->click();
    EXPECT_FALSE(dialog->selectedContact().has_value());
    ASSERT_EQ(dialog->selectedSarMarker(), targets.fire);
    EXPECT_TRUE(dialog->compassContacts().isEmpty());
    EXPECT_EQ(ids(dialog->compassSarMarkers()), QStringList{QStringLiteral("fire")});
    EXPECT_EQ(dialog->detail()->subtitle(), QStringLiteral("5m ago"));
    // Markers keep their coordinates as full doubles, so this can be far stricter than the check
    // for a contact.
    EXPECT_NEAR(dialog->compassScale(), 900.0 / 700.0, 1e-9);

    QTest::mouseClick(dialog->detail()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->selectedSarMarker().has_value());
    EXPECT_FALSE(dialog->detail()->isVisibleTo(dialog));
    EXPECT_NEAR(dialog->compassScale(), 900.0 / 700.0, 1e-9) << "closing keeps the zoom";
}

TEST_F(DetailedCompassDialogTest, FiltersNeverDropTheSelectionAndShowAllLeavesTheTrail)
{
    DetailedCompassDialog *dialog = open(fix(origin), 0, targets.contacts(), targets.markers());
    bw::ui::Dialog *filters = dialog->filters()->_showFilterDialog();
    flush();
    // Finds an item by its label afresh on each call, and gives null if there is none.
    const auto item = [&](const QString &label) -> CompactFilterItem * {
        for (CompactFilterItem *candidate : filters->findChildren<CompactFilterItem *>())
            if (candidate->label() == label)
                return candidate;
        return nullptr;
    };

    // A tap on the row flips the value; the dialog applies it at once and the item shows it.
    QTest::mouseClick(item(QStringLiteral("Fire")), Qt::LeftButton);
    EXPECT_FALSE(dialog->filterFlags().showFire);
    EXPECT_FALSE(item(QStringLiteral("Fire"))->checkBox()->isChecked());
    EXPECT_FALSE(ids(dialog->compassSarMarkers()).contains(QStringLiteral("fire")));
    EXPECT_EQ(rowTitled(dialog->sarList(), QStringLiteral("Fire")), nullptr);

    // This clicks the check box itself, where the step above clicked the row. Both ways must flip
    // the flag exactly once.
    item(QStringLiteral("Contacts"))->checkBox()->click();
    EXPECT_FALSE(dialog->filterFlags().showTeamMembers);
    // Rooms have no flag of their own here and stay listed. The compass is empty because it draws
    // no rooms and repeaters are hidden by default.
    EXPECT_EQ(dialog->contactList()->headings(), QStringList{QStringLiteral("Rooms")});
    EXPECT_TRUE(dialog->compassContacts().isEmpty());

    // The trail item goes through the map holder.
    ASSERT_TRUE(map().isTrailVisible());
    QTest::mouseClick(item(QStringLiteral("Location Trail")), Qt::LeftButton);
    EXPECT_FALSE(map().isTrailVisible());
    EXPECT_FALSE(item(QStringLiteral("Location Trail"))->checkBox()->isChecked());

    // A selected repeater stays drawn while repeaters are filtered out.
    dialog->selectContact(targets.repeater);
    // The selection overrides the filter on the compass only; the list still obeys the filter and
    // shows no Repeaters group.
    EXPECT_EQ(names(dialog->compassContacts()), QStringList{QStringLiteral("Krim")});
    EXPECT_FALSE(dialog->contactList()->headings().contains(QStringLiteral("Repeaters")));

    filters->actionButton(QStringLiteral("Show All"))->click();
    flush();
    // The five flags do not include the trail, which is why Show All cannot bring it back.
    EXPECT_EQ(dialog->filterFlags(), (CompassFilterFlags{true, true, true, true, true}));
    EXPECT_TRUE(item(QStringLiteral("Repeaters"))->checkBox()->isChecked());
    EXPECT_FALSE(map().isTrailVisible()) << "Show All leaves the trail alone";
    // Show All works in place: the filter dialog stays open, and the selection is kept.
    EXPECT_FALSE(filters->isClosing());
    EXPECT_EQ(dialog->selectedContact(), targets.repeater);

    filters->actionButton(QStringLiteral("Close"))->click();
    // Closing takes effect in this flush. `filters` must not be used afterwards.
    flush();
    EXPECT_EQ(dialog->filters()->filterDialog(), nullptr);
}

TEST_F(DetailedCompassDialogTest, ThePathButtonFollowsTheMapHolder)
{
    DetailedCompassDialog *dialog = open(fix(origin), 0, targets.contacts(), targets.markers(), targets.ana);
    bw::ui::IconButton *path = dialog->detail()->pathButton();
    ASSERT_NE(path, nullptr);
    // The count is the length of Ana's advert history.
    EXPECT_EQ(path->toolTip(), QStringLiteral("Show path (2 points)"));
    QTest::mouseClick(path, Qt::LeftButton);
    EXPECT_TRUE(map().isContactPathVisible(targets.ana.publicKeyHex()));
    EXPECT_EQ(path->toolTip(), QStringLiteral("Hide path"));
    // This changes the holder behind the dialog's back. The same button must update its tip, so it
    // has to react to the holder and not only to its own click.
    map().toggleContactPath(targets.ana.publicKeyHex());
    EXPECT_EQ(path->toolTip(), QStringLiteral("Show path (2 points)"));
}

TEST_F(DetailedCompassDialogTest, PinchZoomStaysWithinItsLimits)
{
    DetailedCompassDialog *dialog = open(fix(origin), 0, targets.contacts(), targets.markers());
    dialog->_handleScaleStart();
    // Gesture scales count from the start of the pinch, not from the last update: 1.0 to 1.2 gives
    // 1.1, and 1.2 to 1.4 gives another factor of 1.1, so 1.21.
    dialog->_handleZoomUpdate(1.2);
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.1);
    dialog->_handleZoomUpdate(1.4);
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.21);
    EXPECT_DOUBLE_EQ(dialog->header()->compass()->compassPainter().scale, 1.21);
    dialog->_handleScaleEnd();
    dialog->_handleScaleStart();
    // Each step widens the gesture by 0.5, a factor of 1.25. From 1.21 the sixth update would
    // reach 4.6 and is held at 4; the rest must not move it.
    for (int i = 0; i < 20; ++i)
        dialog->_handleZoomUpdate(1.0 + 0.5 * (i + 1));
    EXPECT_EQ(dialog->compassScale(), 4.0);
    dialog->_handleScaleEnd();
    // Each pinch to half the fingers' distance takes a quarter off.
    for (int i = 0; i < 10; ++i) {
        // A new pinch measures from 1 again. In one continuous gesture, repeating 0.5 would be no
        // change at all. Ten pinches are just enough: 4 * 0.75^9 is 0.30, and the tenth would give
        // 0.23, held at 0.25.
        dialog->_handleScaleStart();
        dialog->_handleZoomUpdate(0.5);
        dialog->_handleScaleEnd();
    }
    EXPECT_EQ(dialog->compassScale(), 0.25);
}

TEST_F(DetailedCompassDialogTest, ATouchpadZoomGestureIsAPinch)
{
    DetailedCompassDialog *dialog = open(fix(origin), 0, targets.contacts(), targets.markers());
    LargeCompassView *compass = dialog->header()->compass();
    const QPointF at(compass->width() / 2.0, compass->height() / 2.0);
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        // The same point serves as local and scene position. The event can live on the stack
        // because sendEvent delivers it before returning.
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, compass->mapToGlobal(at),
                                  value, QPointF());
        QCoreApplication::sendEvent(compass, &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    // A native zoom event carries an increment, not a total, so 0.2 makes the gesture scale 1.2
    // and the zoom 1 + 0.2 / 2 = 1.1. The increment of 0 after it must change nothing.
    gesture(Qt::ZoomNativeGesture, 0.2); // the fingers 20 % further apart
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.1);
    gesture(Qt::ZoomNativeGesture, 0.0);
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.1);
    gesture(Qt::EndNativeGesture, 0);
}

TEST_F(DetailedCompassDialogTest, CtrlWheelOnTheCompassIsAPinchAndAPlainWheelIsNot)
{
    DetailedCompassDialog *dialog = open(fix(origin), 0, targets.contacts(), targets.markers());
    LargeCompassView *compass = dialog->header()->compass();
    const QPointF at(compass->width() / 2.0, compass->height() / 2.0);
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // An angle delta of 120 is one notch of an ordinary mouse wheel.
        QWheelEvent event(at, compass->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(compass, &event);
    };
    wheel(Qt::NoModifier);
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.0);
    wheel(Qt::ControlModifier);
    // One notch acts like a pinch to 1.1: 1 + 0.1 / 2 = 1.05. The plain notch before it left the
    // scale at exactly 1.
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.05);
}

TEST_F(DetailedCompassDialogTest, MeshPositionsThatAreNotNumbersAreSkipped)
{
    SarMarker broken = marker(QStringLiteral("broken"), SarMarkerType::fire, {NAN, 14.5});
    Contact drifting = targets.bojan;
    // A telemetry location takes precedence over the advertised one, so the infinite longitude
    // hides Bojan although his advert is valid.
    drifting.telemetry = ContactTelemetry{.gpsLocation = LatLng{46, INFINITY}, .timestamp = bw::Clock::instance().now()};
    DetailedCompassDialog *dialog = open(fix(origin), 0, {drifting, targets.ana}, {broken, targets.found});
    EXPECT_EQ(titles(dialog->contactList()), QStringList{QStringLiteral("Ana")});
    EXPECT_EQ(titles(dialog->sarList()), QStringList{QStringLiteral("Found Person")});
    // Ana and the found person remain, one dot each.
    EXPECT_EQ(dialog->header()->compass()->compassPainter().targets(QSizeF(300, 300)).size(), 2u);
    // Selecting such a contact is still allowed. Its details open, but nothing that needs a
    // distance may run, or the zoom would be computed from a value that is not finite.
    dialog->selectContact(drifting);
    EXPECT_TRUE(dialog->detail()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->detail()->distanceCard()->isVisibleTo(dialog)) << "no distance to a broken position";
    EXPECT_DOUBLE_EQ(dialog->compassScale(), 1.0) << "and no auto zoom";
}
