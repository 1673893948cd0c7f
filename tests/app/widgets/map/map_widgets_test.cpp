/*
 * Checks the map's small widgets one by one: the legend, the trail layer, the trail controls with
 * their sheet, and the debug card. The trail tests write points into the holder behind map() and
 * then read what is built from it, while the sheet's switch and buttons write back to that holder.
 * Time between trail points comes from the fixture's clock. The legend and the debug card take
 * their values from elsewhere: counts passed in, and a map controller.
 */
#include "app/widgets/map/compass/compass_fixture.h"
#include "core/clock.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "mapview/map_controller.h"
#include "mapview/map_view.h"
#include "platform/ui/ui_fixture.h"
#include "providers/map_provider.h"
#include "support/qt_printers.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialogs.h"
#include "ui/switch.h"
#include "widgets/map/location_trail_layer.h"
#include "widgets/map/map_legend.h"
#include "widgets/map/trail_controls.h"
#include "widgets/map_debug_info.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using bw::ui::test::flush;

namespace {

// The compass views' window, scope with the map holder and catalogue serve these widgets too.
class MapWidgetsTest : public compass_test::CompassTest {
protected:
    // The texts of every label of `parent`, in order.
    static QStringList texts(QWidget *parent)
    {
        // Labels that are hidden are collected too, so a text found here is present in the widget
        // but not necessarily on screen.
        QStringList all;
        for (QLabel *label : parent->findChildren<QLabel *>())
            all.append(label->text());
        return all;
    }
    // Returns the first button whose whole text matches, or null. The null result serves to prove
    // that a button is absent; the other callers click the result directly and need it to exist.
    static QAbstractButton *buttonWithText(QWidget *parent, const QString &text)
    {
        for (QAbstractButton *button : parent->findChildren<QAbstractButton *>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(MapWidgetsTest, LegendCountsEveryRowAndShowsZeros)
{
    // Lives on the stack although it has a parent: it is destroyed at the end of the test and
    // detaches from `root`, which therefore does not delete it again.
    MapLegend legend(0, 0, 0, 0, 0, root);
    QStringList labels;
    for (LegendItem *item : legend.items()) {
        labels.append(item->label());
        EXPECT_EQ(item->count(), 0);
    }
    EXPECT_EQ(labels, (QStringList{"Team", "Found", "Fire", "Staging", "Object"}));
    // The arguments follow the row order Team, Found, Fire, Staging, Object. All five values
    // differ, so two swapped rows would fail the comparison.
    legend.setCounts(3, 1, 2, 0, 5);
    QList<int> counts;
    for (LegendItem *item : legend.items())
        counts.append(item->count());
    EXPECT_EQ(counts, (QList<int>{3, 1, 2, 0, 5}));
}

TEST_F(MapWidgetsTest, TrailLayerDrawsOnlyAVisibleTrailOfTwoPointsOrMore)
{
    EXPECT_TRUE(LocationTrailLayer::build(map()).polylines.isEmpty()) << "no trail";
    // A single point has no segment to draw, so the layer stays empty until the second one
    // arrives.
    map().addTrailPoint({46.05, 14.5}, 5, 0);
    EXPECT_TRUE(LocationTrailLayer::build(map()).polylines.isEmpty()) << "one point";
    map().addTrailPoint({46.06, 14.51}, 5, 0);
    const bw::map::PolylineLayer layer = LocationTrailLayer::build(map());
    ASSERT_EQ(layer.polylines.size(), 1);
    EXPECT_EQ(layer.polylines[0].points, (QList<LatLng>{{46.05, 14.5}, {46.06, 14.51}}));
    EXPECT_EQ(layer.polylines[0].strokeWidth, 4);
    EXPECT_EQ(layer.polylines[0].color.alpha(), 179);
    // Hiding affects the drawing alone: the layer is empty, while the holder keeps both points.
    map().toggleTrailVisibility();
    EXPECT_TRUE(LocationTrailLayer::build(map()).polylines.isEmpty()) << "hidden";
    EXPECT_EQ(map().currentTrail()->points.size(), 2) << "recording goes on";
}

TEST_F(MapWidgetsTest, TrailTextsForDistanceAndDuration)
{
    struct DistanceCase {
        double metres;
        const char *text;
    };
    // The unit changes at exactly 1000 m: 999 stays in whole metres, and 1000 becomes kilometres
    // with two decimals.
    for (const DistanceCase &c : {DistanceCase{0, "0 m"}, DistanceCase{999, "999 m"}, DistanceCase{1000, "1.00 km"},
                                  DistanceCase{1500, "1.50 km"}})
        EXPECT_EQ(TrailControls::_formatDistance(c.metres), QString::fromLatin1(c.text));
    struct DurationCase {
        std::chrono::milliseconds duration;
        const char *text;
    };
    // Leading units that are zero are dropped, later ones are kept: 1h + 5s is 3605 s, which gives
    // "1h 0m 5s". Hours do not roll over into days, so 26h stays 26, and a zero duration still
    // shows "0s".
    for (const DurationCase &c : {DurationCase{45s, "45s"}, DurationCase{5min, "5m 0s"}, DurationCase{1h + 5s, "1h 0m 5s"},
                                  DurationCase{26h, "26h 0m 0s"}, DurationCase{0ms, "0s"}})
        EXPECT_EQ(TrailControls::_formatDuration(c.duration), QString::fromLatin1(c.text));
}

TEST_F(MapWidgetsTest, TrailSheetWithoutPointsShowsTheEmptyBlock)
{
    auto *controls = new TrailControls(root);
    controls->click();
    flush();
    ASSERT_TRUE(controls->sheet());
    const QStringList shown = texts(controls->sheet());
    EXPECT_TRUE(shown.contains("No trail recorded yet"));
    EXPECT_FALSE(buttonWithText(controls->sheet(), "Clear Trail"));
}

TEST_F(MapWidgetsTest, TrailSheetShowsStatsAndClearsAfterConfirmation)
{
    map().addTrailPoint({46.05, 14.5}, 5, 0);
    // The duration is the time between the first and the last point: 65,000 ms is 65 s, shown
    // below as "1m 5s".
    clock.advance(65'000);
    map().addTrailPoint({46.05, 14.51}, 5, 0);
    auto *controls = new TrailControls(root);
    controls->click();
    flush();
    const QStringList shown = texts(controls->sheet());
    EXPECT_TRUE(shown.contains("Trail is visible on the map"));
    EXPECT_TRUE(shown.contains("1m 5s"));
    EXPECT_TRUE(shown.contains("2"));
    // The expected text is made from the holder's own distance. This checks that the sheet shows
    // that value, not that the distance itself is right.
    EXPECT_TRUE(shown.contains(TrailControls::_formatDistance(map().totalTrailDistance())));

    // Hiding the trail builds the sheet again with the holder's values.
    controls->sheet()->findChild<bw::ui::Switch *>()->click();
    flush();
    EXPECT_FALSE(map().isTrailVisible());
    EXPECT_TRUE(texts(controls->sheet()).contains("Trail is hidden (still recording)"));

    // Cancel keeps everything.
    buttonWithText(controls->sheet(), "Clear Trail")->click();
    flush();
    // The dialog lies above the sheet, so the topmost overlay is the dialog; if it had not opened,
    // the cast would give null.
    auto *dialog = qobject_cast<bw::ui::Dialog *>(bw::ui::Overlay::topmost(navigator));
    ASSERT_TRUE(dialog);
    dialog->actionButton("Cancel")->click();
    flush();
    EXPECT_TRUE(map().currentTrail());
    ASSERT_TRUE(controls->sheet());

    // The button is looked up again instead of being kept in a variable, because the sheet can
    // rebuild its content and leave an old pointer dangling.
    buttonWithText(controls->sheet(), "Clear Trail")->click();
    flush();
    dialog = qobject_cast<bw::ui::Dialog *>(bw::ui::Overlay::topmost(navigator));
    ASSERT_TRUE(dialog);
    // The sheet's button and the dialog's action have the same text, so the action is asked of the
    // dialog itself.
    dialog->actionButton("Clear Trail")->click();
    flush();
    EXPECT_FALSE(map().currentTrail());
    EXPECT_FALSE(controls->sheet()) << "the sheet closes with the dialog";
}

TEST_F(MapWidgetsTest, DebugCardIsEmptyUntilDrawnThenFollowsTheCamera)
{
    auto *controller = new bw::map::MapController(root);
    MapDebugInfo card(controller, root);
    EXPECT_TRUE(card.lines().isEmpty());
    EXPECT_EQ(card.sizeHint(), QSize(0, 0));

    auto *view = new bw::map::MapView(controller, bw::map::MapOptions{.initialCenter = {-33.8688, -151.2093}, .initialZoom = 13}, root);
    view->resize(300, 200);
    view->show();
    // grab() renders the view straight away without waiting for the screen; once it has been
    // drawn, the controller reports ready and the card has lines.
    view->grab();
    flush();
    ASSERT_TRUE(controller->isReady());
    ASSERT_EQ(card.lines().size(), 5);
    EXPECT_EQ(card.lines()[0], "Z: 13.00");
    // Compares just the start of each edge, since the exact value depends on the view's size and
    // zoom.
    EXPECT_TRUE(card.lines()[1].startsWith("N: -33.8"));
    EXPECT_TRUE(card.lines()[4].startsWith("W: -151.2"));
    // No flush follows the move, so the card has to be up to date as soon as move() returns. Zoom
    // 12.345 is shown with two decimals, as 12.35.
    controller->move({-33.8688, -151.2093}, 12.345);
    EXPECT_EQ(card.lines()[0], "Z: 12.35") << "read again after the event";
}
