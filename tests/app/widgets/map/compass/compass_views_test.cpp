/*
 * Checks where the small compass card and the large compass put things, without comparing pixels.
 * For the card, the tests map a letter's place on the rose through the card's own transform and
 * compare it with the card's centre. For the large compass, they fill a painter with a heading, a
 * position and targets, then read back the computed points, labels and colours from targets().
 * Screen coordinates apply throughout, so a smaller y is higher up.
 */
#include "widgets/map/compass/compass_widget.h"
#include "widgets/map/compass/large_compass.h"

#include "support/compass_samples.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bw::test::compass;

namespace {

// Leaves room for the rounding of sines and cosines in the rotation, far below a pixel.
constexpr double kTolerance = 1e-6;

// Where the card draws letter `index` of its rose.
QPointF letterOnCard(const CompassWidget &card, int index)
{
    const QSizeF rose(CompassWidget::roseSize, CompassWidget::roseSize);
    return card.roseTransform().map(CompassRosePainter::letterCentre(index, rose));
}

double distanceFrom(const QPointF &point, const QPointF &centre) { return std::hypot(point.x() - centre.x(), point.y() - centre.y()); }

} // namespace

TEST(CompassWidget, WithoutAHeadingTheRoseStandsNorthUpAndTheLabelIsDashes)
{
    // The flag decides, not the number: the 123 handed in must neither turn the rose nor reach the
    // label.
    CompassWidget card(123, false);
    EXPECT_EQ(card.headingText(), QStringLiteral("--"));
    EXPECT_EQ(card.arrowColor(), QColor(0x9E9E9E));
    const QPointF centre = QRectF(card.contentsRect()).center();
    const QPointF north = letterOnCard(card, 0);
    EXPECT_NEAR(north.x(), centre.x(), kTolerance);
    EXPECT_LT(north.y(), centre.y());
}

TEST(CompassWidget, HeadingNinetyTurnsTheRoseAQuarterCounterClockwise)
{
    // The rose turns by minus the heading, so that the direction faced comes to the top: facing
    // east, E moves up and N to the left.
    CompassWidget card(90, true);
    EXPECT_EQ(card.headingText(), QStringLiteral("90°"));
    EXPECT_EQ(card.arrowColor(), QColor(0xF44336));
    const QPointF centre = QRectF(card.contentsRect()).center();
    const QPointF north = letterOnCard(card, 0);
    const QPointF east = letterOnCard(card, 1);
    EXPECT_NEAR(north.y(), centre.y(), kTolerance);
    EXPECT_LT(north.x(), centre.x()) << "N on the left";
    EXPECT_NEAR(east.x(), centre.x(), kTolerance);
    EXPECT_LT(east.y(), centre.y()) << "E at the top";
}

TEST(CompassWidget, LabelRoundsHalvesAwayAndANonFiniteHeadingIsNone)
{
    // The label is rounded but not wrapped, so 359.6 reads 360° and not 0°.
    EXPECT_EQ(CompassWidget(359.6, true).headingText(), QStringLiteral("360°"));
    EXPECT_EQ(CompassWidget(0.4, true).headingText(), QStringLiteral("0°"));
    EXPECT_EQ(CompassWidget(47.5, true).headingText(), QStringLiteral("48°"));
    // The flag claims a heading here, but a NaN overrides it. Otherwise it would reach both the
    // label and the rotation.
    CompassWidget card(NAN, true);
    EXPECT_FALSE(card.hasHeading());
    EXPECT_EQ(card.headingText(), QStringLiteral("--"));
}

TEST(CompassRosePainter, LettersLieOnACircleOfRadiusFourteen)
{
    const QSizeF size(40, 40);
    // The centre is (20, 20), so a radius of 14 puts the letters at 20 - 14 = 6 and 20 + 14 = 34
    // on each axis.
    const QPointF expected[] = {{20, 6}, {34, 20}, {20, 34}, {6, 20}};
    for (int i = 0; i < 4; ++i) {
        const QPointF at = CompassRosePainter::letterCentre(i, size);
        EXPECT_NEAR(at.x(), expected[i].x(), kTolerance) << CompassRosePainter::letters[i];
        EXPECT_NEAR(at.y(), expected[i].y(), kTolerance) << CompassRosePainter::letters[i];
    }
}

// Supplies a square canvas and a ready painter standing at `origin`. With a half width of 150, the
// outermost dots lie at 150 * 0.85 = 127.5 from the centre, the figure behind the radii in these
// tests.
class LargeCompassTest : public ::testing::Test {
protected:
    const QSizeF size{300, 300};
    const QPointF centre{150, 150};

    LargeCompassPainter painter(double heading, double scale, QList<Contact> contacts, QList<SarMarker> markers = {})
    {
        LargeCompassPainter p;
        p.heading = heading;
        // Position and heading are always set here; a test that needs one absent resets it on the
        // returned copy.
        p.hasHeading = true;
        p.position = fix(origin);
        p.contacts = std::move(contacts);
        p.sarMarkers = std::move(markers);
        p.scale = scale;
        return p;
    }
};

TEST_F(LargeCompassTest, DirectionsTurnAgainstTheHeading)
{
    // "N" (ground direction 0) stands at the left with heading 90, at the top with heading 0.
    EXPECT_EQ(LargeCompassPainter::screenAngle(0, 90), -180.0);
    // The angle is direction - heading - 90, with 0 pointing right and -90 straight up: 90 - 90 -
    // 90 = -90, so the direction faced is at the top.
    EXPECT_EQ(LargeCompassPainter::screenAngle(90, 90), -90.0);
    const Contact north = contact(QStringLiteral("North"), ContactType::chat, offset(origin, 0, 400), 1);
    const Contact east = contact(QStringLiteral("East"), ContactType::chat, offset(origin, 90, 400), 2);

    const auto turned = painter(90, 1, {north}).targets(size);
    ASSERT_EQ(turned.size(), 1u);
    // 400 m at scale 1 lies 0.4 * 127.5 = 51 from the centre, so a margin of 40 proves the side
    // and not just a slight shift.
    EXPECT_LT(turned[0].point.x(), centre.x() - 40);
    EXPECT_NEAR(turned[0].point.y(), centre.y(), 0.5);

    const auto upright = painter(0, 1, {east}).targets(size);
    ASSERT_EQ(upright.size(), 1u);
    EXPECT_GT(upright[0].point.x(), centre.x() + 40);
    EXPECT_NEAR(upright[0].point.y(), centre.y(), 0.5);
}

TEST_F(LargeCompassTest, DistanceFromTheCentreGrowsWithTheScaleUpToTheRim)
{
    const Contact c = contact(QStringLiteral("C"), ContactType::chat, offset(origin, 30, 500), 1);
    // The radius is 127.5 times metres * scale / 1000, with that share capped at 1. 500 m gives
    // 0.5 * 127.5 = 63.75 at scale 1 and reaches the rim at scale 2; scale 4 leaves it there.
    const std::pair<double, double> cases[] = {{1, 63.75}, {2, 127.5}, {0.5, 31.875}, {4, 127.5}};
    for (const auto &[scale, radius] : cases) {
        const auto targets = painter(0, scale, {c}).targets(size);
        ASSERT_EQ(targets.size(), 1u);
        // The contact's advertised position is kept in millionths of a degree.
        EXPECT_NEAR(distanceFrom(targets[0].point, centre), radius, 0.02) << scale;
    }
}

TEST_F(LargeCompassTest, DotSizesAndLabelsFollowTheScale)
{
    EXPECT_DOUBLE_EQ(LargeCompassPainter::contactDotRadius(1), 7.8);
    // Growth is capped: the step from 6.45 at 0.25 to 7.8 at 1 is 1.8 per unit of scale, which
    // would give 13.2 at 4.
    EXPECT_DOUBLE_EQ(LargeCompassPainter::contactDotRadius(4), 12);
    EXPECT_DOUBLE_EQ(LargeCompassPainter::sarDotRadius(1), 10.4);
    EXPECT_DOUBLE_EQ(LargeCompassPainter::sarDotRadius(4), 14);
    EXPECT_DOUBLE_EQ(LargeCompassPainter::contactDotRadius(0.25), 6.45);

    const Contact c = contact(QStringLiteral("C"), ContactType::chat, offset(origin, 0, 1500), 1);
    // Labels begin at scale 0.75 inclusive, so 0.74 has none.
    EXPECT_FALSE(painter(0, 0.74, {c}).targets(size)[0].label.has_value());
    const auto labelled = painter(0, 0.75, {c}).targets(size);
    ASSERT_TRUE(labelled[0].label.has_value());
    EXPECT_EQ(*labelled[0].label, QStringLiteral("1.5km"));
    // The label stands beyond the dot: f R 0.85 + u + 12 from the centre.
    EXPECT_NEAR(distanceFrom(labelled[0].labelCentre, centre), 127.5 + LargeCompassPainter::contactDotRadius(0.75) + 12,
                0.02);
}

TEST_F(LargeCompassTest, ContactsWithoutAPositionAreLeftOutAndMarkersLieOnTop)
{
    const Contact placeless = contact(QStringLiteral("Nowhere"), ContactType::chat, std::nullopt, 1);
    const SarMarker fire = marker(QStringLiteral("f"), SarMarkerType::fire, offset(origin, 180, 200));
    // A contact without a position yields no entry at all, so the marker takes index 0.
    const auto targets = painter(0, 1, {placeless}, {fire}).targets(size);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_TRUE(targets[0].isSarMarker);
    EXPECT_EQ(targets[0].fill, QColor(0xF44336));
    EXPECT_EQ(targets[0].ring, QColor(0xB71C1C));
    EXPECT_GT(targets[0].point.y(), centre.y()) << "south is at the bottom";

    const Contact placed = contact(QStringLiteral("Here"), ContactType::chat, offset(origin, 0, 200), 2);
    const auto both = painter(0, 1, {placed}, {fire}).targets(size);
    // The order of the list matters: contacts come first and markers after them, even though both
    // dots are 200 m out.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_FALSE(both[0].isSarMarker);
    EXPECT_TRUE(both[1].isSarMarker);
}

TEST_F(LargeCompassTest, WithoutAPositionOrWithBrokenTargetsNothingIsPlaced)
{
    const Contact c = contact(QStringLiteral("C"), ContactType::chat, offset(origin, 0, 200), 1);
    LargeCompassPainter p = painter(0, 1, {c});
    // Distances and bearings are measured from the user's own position, so without one there is
    // nothing to place, even for a valid contact.
    p.position.reset();
    EXPECT_TRUE(p.targets(size).empty());

    // One NaN coordinate is enough to drop the target before it turns into a NaN point.
    SarMarker broken = marker(QStringLiteral("x"), SarMarkerType::object, {NAN, 14.5});
    EXPECT_TRUE(painter(0, 1, {}, {broken}).targets(size).empty());
}
