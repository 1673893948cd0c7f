/*
 * Checks how drawings become map layers: strokes for their shapes, and marks that are either
 * delete handles or sender labels. The first tests call the layer builders directly and compare
 * plain data. The next group puts the built layers on a real map view and taps it, to see whether
 * a mark or the map receives the tap. The last test builds both layers from the holders and
 * follows them through drawing, deleting, leaving the drawing mode and hiding received drawings. A
 * built layer is a snapshot, so each change of state needs a new build.
 */
#include "widgets/map/drawing_layer.h"
#include "widgets/map/drawing_map_layers.h"
#include "widgets/map/drawing_markers_layer.h"

#include "app/widgets/map/drawing_fixture.h"
#include "mapview/map_view.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using drawing_test::DrawingFixture;
using Kind = bw::map::StrokePattern::Kind;

// p2 lies north of both others, and p1 and p3 also serve as opposite corners of a rectangle. That
// rectangle's centre has the longitude of p2 but lies south of it, so the two marks can be tapped
// separately.
const LatLng p1{46.050, 14.500};
const LatLng p2{46.054, 14.506};
const LatLng p3{46.052, 14.512};

// By default an own line without sender or message. The colour is fixed, because the style test
// compares against it.
MapDrawing line(QString id, QList<LatLng> points, bool received = false, std::optional<QString> sender = {},
                std::optional<QString> messageId = {})
{
    return MapDrawing{.id = std::move(id), .color = drawing_test::green, .senderName = std::move(sender),
                      .isReceived = received, .messageId = std::move(messageId),
                      .shape = LineDrawing{.points = std::move(points)}};
}

MapDrawing rectangle(QString id, LatLng a, LatLng b, bool received = false)
{
    return MapDrawing{.id = std::move(id), .color = drawing_test::blue, .isReceived = received,
                      .shape = RectangleDrawing{a, b}};
}

// One row of the style table: the three flags go in, and width, alpha and pattern are expected
// out.
struct StyleCase {
    const char *name;
    bool received;
    bool preview;
    bool simpleMode;
    double width;
    double alpha;
    Kind pattern;
};

TEST(DrawingLayer, StylesEachKindOfStroke)
{
    // Simple mode changes only the alpha of received strokes, from 0.7 to 1.0; they stay narrower
    // and dotted, so they can still be told from own ones.
    const StyleCase cases[] = {
        {"own", false, false, false, 4, 1.0, Kind::solid},
        {"own in simple mode", false, false, true, 4, 1.0, Kind::solid},
        {"received", true, false, false, 3, 0.7, Kind::dotted},
        {"received in simple mode", true, false, true, 3, 1.0, Kind::dotted},
        {"preview", false, true, false, 4, 0.6, Kind::solid},
    };
    for (const StyleCase &c : cases) {
        const MapDrawing drawing = line(QStringLiteral("d"), {p1, p2}, c.received);
        // A preview travels in its own field with the list left empty, so in every case the single
        // polyline is the one under test.
        const DrawingLayer layer{.drawings = c.preview ? QList<MapDrawing>{} : QList<MapDrawing>{drawing},
                                 .previewDrawing = c.preview ? std::optional(drawing) : std::nullopt,
                                 .isSimpleMode = c.simpleMode};
        const bw::map::PolylineLayer built = layer.build();
        ASSERT_EQ(built.polylines.size(), 1) << c.name;
        const bw::map::Polyline &stroke = built.polylines[0];
        EXPECT_EQ(stroke.strokeWidth, c.width) << c.name;
        // QColor stores alpha as an integer, so 0.7 does not come back exactly.
        EXPECT_NEAR(stroke.color.alphaF(), c.alpha, 0.01) << c.name;
        // rgb() leaves the alpha out, so this compares the hue alone.
        EXPECT_EQ(stroke.color.rgb(), QColor::fromRgb(drawing_test::green).rgb()) << c.name;
        EXPECT_EQ(stroke.pattern.kind, c.pattern) << c.name;
        EXPECT_EQ(stroke.borderColor.rgb(), QColor(Qt::white).rgb()) << c.name;
        // The white border fades with its stroke: 0.8 of 0.7 gives 0.56 for a received line, and
        // 0.8 of 0.6 gives 0.48 for a preview.
        EXPECT_NEAR(stroke.borderColor.alphaF(), 0.8 * c.alpha, 0.01) << c.name;
        EXPECT_EQ(stroke.borderStrokeWidth, 1) << c.name;
        if (c.pattern == Kind::dotted) {
            EXPECT_EQ(stroke.pattern.spacingFactor, 2.0);
            EXPECT_TRUE(stroke.pattern.fitToLine);
        }
    }
}

TEST(DrawingLayer, RectanglesAreOutlinedRingsAndThePreviewIsDrawnLast)
{
    const MapDrawing rect = rectangle(QStringLiteral("r"), p1, p3);
    const MapDrawing preview = line(DrawingProvider::previewId, {p2, p3});
    // The preview has to come after the stored drawings in the list, so that it is painted over
    // them.
    const DrawingLayer layer{.drawings = {line(QStringLiteral("a"), {p1, p2, p3}), rect}, .previewDrawing = preview};
    const bw::map::PolylineLayer built = layer.build();
    ASSERT_EQ(built.polylines.size(), 3);
    EXPECT_EQ(built.polylines[0].points, (QList<LatLng>{p1, p2, p3}));
    EXPECT_EQ(built.polylines[1].points, rect.rectangle()->corners());
    // Four corners and the first one again: a polyline does not close itself, so without the fifth
    // point one side would be missing.
    EXPECT_EQ(built.polylines[1].points.size(), 5);
    EXPECT_EQ(built.polylines[2].points, (QList<LatLng>{p2, p3}));
    EXPECT_NEAR(built.polylines[2].color.alphaF(), 0.6, 0.01);
}

// Received drawings are untrusted: what the map cannot show is left out, and a drawing with
// nothing left is not drawn at all.
TEST(DrawingLayer, LeavesOutPointsTheMapCannotShow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In "a" the NaN latitude, the latitude of 95 and the infinite longitude go, and p1 and p2 are
    // joined directly. "b" has no usable point. "c" loses one corner to longitude 190 and with it
    // the whole rectangle. "d" has one valid point, too few for a stroke.
    const DrawingLayer layer{.drawings = {
                                 line(QStringLiteral("a"), {p1, {nan, 14.5}, {95, 14.5}, {46, inf}, p2}, true),
                                 line(QStringLiteral("b"), {{nan, nan}, {91, 181}}, true),
                                 rectangle(QStringLiteral("c"), p1, {46.0, 190.0}, true),
                                 line(QStringLiteral("d"), {p3}, true),
                             }};
    const bw::map::PolylineLayer built = layer.build();
    ASSERT_EQ(built.polylines.size(), 1);
    EXPECT_EQ(built.polylines[0].points, (QList<LatLng>{p1, p2}));
}

TEST(DrawingMarkersLayer, AnchorsOnTheMiddlePointOfALineAndTheCentreOfARectangle)
{
    // The anchor is the point at index size / 2, so two points give index 1, the second point, and
    // three points give index 1 as well. It is always a real point of the line, never one computed
    // between two.
    EXPECT_EQ(DrawingMarkersLayer::_getCenterPoint(line(QStringLiteral("a"), {p1, p2})), p2);
    EXPECT_EQ(DrawingMarkersLayer::_getCenterPoint(line(QStringLiteral("a"), {p1, p2, p3})), p2);
    EXPECT_EQ(DrawingMarkersLayer::_getCenterPoint(line(QStringLiteral("a"), {})), std::nullopt);
    // The corners are given in reverse order, which must not matter: the centre is 46.051, 14.506
    // either way.
    const std::optional<LatLng> middle = DrawingMarkersLayer::_getCenterPoint(rectangle(QStringLiteral("r"), p3, p1));
    ASSERT_TRUE(middle);
    EXPECT_DOUBLE_EQ(middle->latitude, (p1.latitude + p3.latitude) / 2);
    EXPECT_DOUBLE_EQ(middle->longitude, (p1.longitude + p3.longitude) / 2);
    // The anchor is taken among the points that can be shown.
    EXPECT_EQ(DrawingMarkersLayer::_getCenterPoint(line(QStringLiteral("a"), {{95, 0}, p1, p3})), p3);
    // One bad corner leaves no centre to compute, so the rectangle gets no mark, just as it gets
    // no stroke.
    EXPECT_EQ(DrawingMarkersLayer::_getCenterPoint(rectangle(QStringLiteral("r"), p1, {-91, 0})), std::nullopt);
}

TEST(DrawingMarkersLayer, HandlesInADrawingModeLabelsOnlyForNamedReceivedDrawingsOtherwise)
{
    // One drawing for each case: own, received with a sender, received without one, and a received
    // rectangle without one.
    const QList<MapDrawing> drawings{
        line(QStringLiteral("own"), {p1, p2}),
        line(QStringLiteral("named"), {p1, p3}, true, QStringLiteral("Ana"), QStringLiteral("m1")),
        line(QStringLiteral("anonymous"), {p2, p3}, true),
        rectangle(QStringLiteral("rect"), p1, p3, true),
    };
    // A marker's key is its kind followed by the drawing's id, so the keys show both which mark
    // was built and for what.
    const auto keys = [](const bw::map::MarkerLayer &layer) {
        QStringList list;
        for (const bw::map::Marker &marker : layer.markers)
            list << marker.key;
        return list;
    };
    // Not const, because the flags are switched between builds. No marker is tapped in this test,
    // so the null context is enough.
    DrawingMarkersLayer layer{.drawings = drawings, .isDrawingMode = true};
    const bw::map::MarkerLayer handles = layer.build(nullptr);
    EXPECT_EQ(keys(handles), (QStringList{"drawingHandle:own", "drawingHandle:named", "drawingHandle:anonymous",
                                          "drawingHandle:rect"}));
    for (const bw::map::Marker &marker : handles.markers)
        EXPECT_EQ(marker.size, QSizeF(40, 40));
    layer.isSimpleMode = true;
    // Simple mode does not take the handles away: every drawing can still be deleted in a drawing
    // mode.
    EXPECT_EQ(layer.build(nullptr).markers.size(), 4);

    layer.isDrawingMode = false;
    layer.isSimpleMode = false;
    const bw::map::MarkerLayer labels = layer.build(nullptr);
    // Of the four, only the received line with a sender name has something to write on a label.
    EXPECT_EQ(keys(labels), QStringList{"drawingLabel:named"});
    EXPECT_EQ(labels.markers[0].size, QSizeF(120, 30));
    EXPECT_EQ(labels.markers[0].point, p3);
    layer.isSimpleMode = true;
    // Outside a drawing mode, simple mode drops the labels too, so nothing is left.
    EXPECT_TRUE(layer.build(nullptr).markers.isEmpty());
}

// Taps on the map view: a handle opens the delete confirmation, a label with a source message
// calls its action, a label without one takes the tap and does nothing, a tap on a line away from
// its mark reaches the map.
class DrawingMarksOnTheMap : public DrawingFixture {
protected:
    // Centred on p2 at a fixed size and zoom, so the points the tests tap lie inside the view. The
    // view belongs to the current page, the same context the marks use to open their dialogs.
    bw::map::MapView *showMap(const QList<bw::map::Layer> &layers)
    {
        auto *view = new bw::map::MapView(nullptr, bw::map::MapOptions{.initialCenter = p2, .initialZoom = 15},
                                          navigator->currentPage());
        view->setGesturesEnabled(false); // taps come at once
        view->resize(400, 400);
        view->show();
        view->setLayers(layers);
        // Counts the taps that got past the marks, which tells a tap swallowed by a mark from one
        // that reached the map.
        QObject::connect(view, &bw::map::MapView::tapped, view, [this] { ++mapTaps; });
        flush();
        return view;
    }
    // Goes through the view's current camera, so a test can name a place on the ground and hit its
    // pixel.
    void tapAt(bw::map::MapView *view, const LatLng &position)
    {
        const QPoint point = view->camera().mapToScreen(position).toPoint();
        QTest::mouseClick(view, Qt::LeftButton, {}, point);
        flush();
    }

    int mapTaps = 0;
};

TEST_F(DrawingMarksOnTheMap, AHandleTapConfirmsTheDeleteOfThatDrawing)
{
    QStringList deleted;
    const MapDrawing a = line(QStringLiteral("a"), {p1, p2});
    const MapDrawing r = rectangle(QStringLiteral("r"), p1, p3);
    const DrawingMarkersLayer marks{.drawings = {a, r},
                                    .onDeleteDrawing = [&](const QString &id) { deleted << id; },
                                    .isDrawingMode = true};
    bw::map::MapView *view = showMap({DrawingLayer{.drawings = {a, r}}.build(), marks.build(navigator->currentPage())});

    // The handle of a two-point line sits on its second point, not between the points.
    const LatLng middle{(p1.latitude + p2.latitude) / 2, (p1.longitude + p2.longitude) / 2};
    const QPointF between = view->camera().mapToScreen(middle);
    EXPECT_FALSE(view->markerAt(between, true));
    ASSERT_TRUE(view->markerAt(view->camera().mapToScreen(p2), true));
    EXPECT_EQ(view->markerAt(view->camera().mapToScreen(p2), true)->key, QStringLiteral("drawingHandle:a"));

    // This one is cancelled, so the list must stay empty: opening the dialog may not delete
    // anything by itself.
    tapAt(view, *DrawingMarkersLayer::_getCenterPoint(r));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("bwDialogText"))->text(), QStringLiteral("Delete this rectangle?"));
    pressDialogAction(QStringLiteral("Cancel"));
    EXPECT_TRUE(deleted.isEmpty());

    tapAt(view, p2);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("bwDialogText"))->text(), QStringLiteral("Delete this line?"));
    pressDialogAction(QStringLiteral("Delete"));
    // Exactly one id: the confirmed line, without the rectangle cancelled before it.
    EXPECT_EQ(deleted, QStringList{"a"});
    EXPECT_EQ(mapTaps, 0);

    // On the stroke but away from its handle. It also shows that the counter works, so the zero
    // above means something.
    tapAt(view, middle);
    EXPECT_EQ(mapTaps, 1);
}

TEST_F(DrawingMarksOnTheMap, ALabelTapJumpsOnlyWhenTheDrawingCameFromAMessage)
{
    QStringList tapped;
    const MapDrawing fromMessage = line(QStringLiteral("m"), {p1, p2}, true, QStringLiteral("Ana"), QStringLiteral("msg-1"));
    // Its label sits on the second point, 46.056, 14.512, which is where the second tap goes.
    const MapDrawing withoutMessage = line(QStringLiteral("n"), {p3, {46.056, 14.512}}, true, QStringLiteral("Bojan"));
    // The callback reads messageId without checking it, which holds only because the layer calls
    // it just for drawings that have one.
    const DrawingMarkersLayer marks{.drawings = {fromMessage, withoutMessage},
                                    .onDrawingTap = [&](const MapDrawing &d) { tapped << *d.messageId; }};
    bw::map::MapView *view = showMap({marks.build(navigator->currentPage())});

    tapAt(view, p2);
    EXPECT_EQ(tapped, QStringList{"msg-1"});
    tapAt(view, {46.056, 14.512});
    // The list is unchanged and the map has seen no tap either: the label took it and did nothing.
    EXPECT_EQ(tapped, QStringList{"msg-1"});
    EXPECT_EQ(mapTaps, 0);
}

} // namespace

namespace {

// The layers as the map tab builds them from the holders.
using DrawingMapTabLayers = drawing_test::DrawingFixture;

TEST_F(DrawingMapTabLayers, FollowTheHolders)
{
    const MapDrawing own = addLine({p1, p2});
    addReceived(QStringLiteral("r1"), drawing_test::green, {p2, p3}, QStringLiteral("Ana"), QStringLiteral("m-7"));
    // The mode is set before the first point, and the unfinished line from p1 to p3 then shows up
    // as the preview.
    drawings().setDrawingMode(DrawingMode::line);
    drawings().startLine(p1);
    drawings().addLinePoint(p3);
    int jumps = 0;
    // Builds from what the holders contain at the moment of the call, so it is run again after
    // every change.
    const auto build = [&] {
        return buildDrawingLayers(drawings(), messages(), false, navigator->currentPage(), [&] { ++jumps; });
    };

    DrawingMapLayers layers = build();
    // The own line, the received line and, last, the preview.
    ASSERT_EQ(layers.strokes.polylines.size(), 3);
    EXPECT_EQ(layers.strokes.polylines[2].points, (QList<LatLng>{p1, p3}));
    // The preview has no handle; only stored drawings can be deleted.
    ASSERT_EQ(layers.marks.markers.size(), 2);
    // The tap handler is called directly, without a map view. The first mark belongs to the first
    // drawing, the own line.
    layers.marks.markers[0].onTap();
    flush();
    pressDialogAction(QStringLiteral("Delete"));
    EXPECT_EQ(drawings().getDrawingById(own.id), std::nullopt);

    drawings().exitDrawingMode();
    layers = build();
    // The own line was deleted and the preview ended with the mode, so the received line alone is
    // left.
    ASSERT_EQ(layers.strokes.polylines.size(), 1);
    ASSERT_EQ(layers.marks.markers.size(), 1);
    // The mark is now a label, and tapping it does two things: it stores the message to go to, and
    // it calls the callback that makes the jump.
    layers.marks.markers[0].onTap();
    EXPECT_EQ(messages().navigateToMessageId(), QStringLiteral("m-7"));
    EXPECT_EQ(jumps, 1);

    // Hides the received drawings, and with no own ones left both layers come out empty.
    drawings().toggleReceivedDrawings();
    layers = build();
    EXPECT_TRUE(layers.strokes.polylines.isEmpty());
    EXPECT_TRUE(layers.marks.markers.isEmpty());
}

} // namespace
