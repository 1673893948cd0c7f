/*
 * Drives DrawingProvider through its public calls and checks three results: the state it returns,
 * the change notifications it sends and the JSON text it leaves in the preference store. The
 * fixture's store, hand-moved clock and change counter are shared by the steps of a test. Calling
 * take() on the counter returns the count and resets it, so it is drained just before the step
 * being measured. Restarts are simulated by building another DrawingProvider over the same store,
 * which makes the saved preferences the link between the two.
 */
#include "providers/drawing_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "support/await_task.h"
#include "support/change_counter.h"
#include "support/temp_preference_store.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using bw::test::awaitTask;
using bw::test::ChangeCounter;

namespace {

// Must match the key the provider itself uses, because tests both plant raw text under it and read
// back what was saved.
const QString key = QStringLiteral("map_drawings");

// Builds a drawing as a message would deliver it, with message id "msg-r1" for id "r1". It leaves
// isReceived unset; the tests expect addReceivedDrawing to set that flag.
MapDrawing received(const QString &id, bool shared = false)
{
    return MapDrawing{
        .id = id,
        .color = DrawingColors::palette[1].argb,
        .createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000),
        .senderName = QStringLiteral("Alpha"),
        .messageId = QStringLiteral("msg-") + id,
        .isShared = shared,
        .shape = LineDrawing{.points = {{46.0, 14.0}, {46.1, 14.1}}},
    };
}

// Keeps the list order, so comparing the result checks the order of the drawings as well as which
// ones are present.
QStringList ids(const QList<MapDrawing> &drawings)
{
    QStringList result;
    for (const MapDrawing &drawing : drawings)
        result.append(drawing.id);
    return result;
}

// Declaration order matters here: members are built top to bottom and destroyed in reverse. The
// clock must precede the scope that installs it, the store must be in place before the provider,
// and the provider must exist before the counter that watches it.
class DrawingProviderTest : public ::testing::Test {
protected:
    bw::test::TempPreferenceStore prefs;
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    DrawingProvider drawings;
    ChangeCounter changes{drawings};

    // Needs at least one point, since the first is dereferenced unchecked, and two for a drawing
    // to be kept. The mode is set first because startLine does nothing in another mode. Line mode
    // stays active afterwards.
    void drawLine(std::initializer_list<LatLng> points)
    {
        drawings.setDrawingMode(DrawingMode::line);
        auto point = points.begin();
        drawings.startLine(*point);
        for (++point; point != points.end(); ++point)
            drawings.addLinePoint(*point);
        drawings.completeLine();
    }

    // A missing key and a stored empty string look the same here, so a test for "nothing was
    // written" has to use containsKey instead.
    QString storedText() { return prefs->getString(key).value_or(QString()); }
    // The anchored pattern requires the "_unreadable_" part, so the live list's own key never
    // matches.
    QStringList keptAsideKeys()
    {
        return prefs->keys().filter(QRegularExpression(QStringLiteral("^map_drawings_unreadable_")));
    }
};

TEST_F(DrawingProviderTest, ALineNeedsTwoPoints)
{
    drawings.setDrawingMode(DrawingMode::line);
    drawings.addLinePoint({46.0, 14.0}); // nothing to extend yet
    EXPECT_TRUE(drawings.currentLinePoints().isEmpty());
    drawings.startLine({46.0, 14.0});
    EXPECT_FALSE(drawings.getPreviewDrawing());
    changes.take();

    // With a single point, completing discards it without adding a drawing, notifying or writing
    // to the store.
    drawings.completeLine();
    EXPECT_TRUE(drawings.drawings().isEmpty());
    EXPECT_TRUE(drawings.currentLinePoints().isEmpty());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(prefs->containsKey(key));

    drawings.startLine({46.0, 14.0});
    drawings.addLinePoint({46.001, 14.002});
    // The colour is changed after both points were placed, to show that the preview and the
    // finished line use the colour selected at that moment, not the one at the start.
    drawings.setColor(DrawingColors::palette[2].argb);
    const auto preview = drawings.getPreviewDrawing();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->id, QStringLiteral("preview"));
    EXPECT_EQ(preview->color, DrawingColors::palette[2].argb);
    changes.take();

    drawings.completeLine();
    // Adding the line and clearing its points must reach listeners as one notification, not two.
    EXPECT_EQ(changes.take(), 1);
    ASSERT_EQ(drawings.drawings().size(), 1);
    const MapDrawing line = drawings.drawings().first();
    EXPECT_EQ(line.line()->points, (QList<LatLng>{{46.0, 14.0}, {46.001, 14.002}}));
    EXPECT_EQ(line.color, DrawingColors::palette[2].argb);
    EXPECT_EQ(line.createdAt, clock.now());
    EXPECT_FALSE(line.isReceived);
    EXPECT_FALSE(line.isShared);
    EXPECT_EQ(drawings.drawingMode(), DrawingMode::line); // ready for the next one
    EXPECT_TRUE(drawings.currentLinePoints().isEmpty());
}

TEST_F(DrawingProviderTest, RectangleCornersAreNormalised)
{
    drawings.setDrawingMode(DrawingMode::rectangle);
    drawings.startRectangle({46.0, 14.0});
    EXPECT_FALSE(drawings.getPreviewDrawing()); // the pointer has not moved yet
    drawings.updateRectangleEndPoint({46.2, 13.9});
    const auto preview = drawings.getPreviewDrawing();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->id, QStringLiteral("preview"));
    // Each corner value is chosen separately: from (46.0, 14.0) and (46.2, 13.9), topLeft takes
    // the smaller of each pair, giving (46.0, 13.9).
    EXPECT_EQ(preview->rectangle()->topLeft, (LatLng{46.0, 13.9}));

    // The second tap north-west of the first.
    drawings.completeRectangle({46.3, 13.8});
    ASSERT_EQ(drawings.drawings().size(), 1);
    // A named copy keeps the drawing alive while the pointer obtained from rectangle() is in use.
    const MapDrawing drawn = drawings.drawings().first();
    const RectangleDrawing *rectangle = drawn.rectangle();
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(rectangle->topLeft, (LatLng{46.0, 13.8}));
    EXPECT_EQ(rectangle->bottomRight, (LatLng{46.3, 14.0}));
    EXPECT_FALSE(drawings.rectangleStart());
    EXPECT_FALSE(drawings.previewRectangle());

    // Without a first corner nothing is added.
    drawings.completeRectangle({1, 1});
    EXPECT_EQ(drawings.drawings().size(), 1);
}

TEST_F(DrawingProviderTest, ChangingTheModeDiscardsTheDrawingInProgress)
{
    drawings.setDrawingMode(DrawingMode::line);
    drawings.startLine({46.0, 14.0});
    drawings.addLinePoint({46.1, 14.0});
    changes.take();
    // Selecting the mode that is already active must keep the two points and stay silent; only a
    // real change of mode discards them.
    drawings.setDrawingMode(DrawingMode::line);
    EXPECT_EQ(drawings.currentLinePoints().size(), 2);
    EXPECT_EQ(changes.count(), 0);

    drawings.setDrawingMode(DrawingMode::rectangle);
    EXPECT_TRUE(drawings.currentLinePoints().isEmpty());
    drawings.startLine({1, 1}); // not a line step in rectangle mode
    EXPECT_TRUE(drawings.currentLinePoints().isEmpty());

    drawings.startRectangle({46.0, 14.0});
    drawings.updateRectangleEndPoint({46.1, 14.1});
    // Cancelling drops the shape but stays in rectangle mode, whereas exitDrawingMode below also
    // resets the mode to none.
    drawings.cancelCurrentDrawing();
    EXPECT_FALSE(drawings.rectangleStart());
    EXPECT_FALSE(drawings.getPreviewDrawing());
    EXPECT_EQ(drawings.drawingMode(), DrawingMode::rectangle);

    drawings.startRectangle({46.0, 14.0});
    drawings.exitDrawingMode();
    EXPECT_EQ(drawings.drawingMode(), DrawingMode::none);
    EXPECT_FALSE(drawings.rectangleStart());
}

TEST_F(DrawingProviderTest, HiddenReceivedDrawingsAreStillFoundAndCleared)
{
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    const QString own = drawings.drawings().first().id;
    drawings.addReceivedDrawing(received(QStringLiteral("r1")));
    const auto copy = drawings.getDrawingById(QStringLiteral("r1"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isReceived);
    EXPECT_EQ(copy->senderName, QStringLiteral("Alpha"));
    EXPECT_EQ(copy->messageId, QStringLiteral("msg-r1"));

    // Hiding filters what drawings() returns; lookup by id still finds the hidden drawing.
    drawings.toggleReceivedDrawings();
    EXPECT_FALSE(drawings.receivedDrawingsVisible());
    EXPECT_EQ(ids(drawings.drawings()), QStringList{own});
    EXPECT_TRUE(drawings.getDrawingById(QStringLiteral("r1")));

    drawings.clearAllDrawings();
    EXPECT_FALSE(drawings.getDrawingById(QStringLiteral("r1")));
    // Received drawings are shown again before the check, so an empty list proves that r1 was
    // deleted and not merely filtered out.
    drawings.toggleReceivedDrawings();
    EXPECT_TRUE(drawings.drawings().isEmpty());
    EXPECT_EQ(storedText(), QStringLiteral("[]"));
}

TEST_F(DrawingProviderTest, AKnownIdIsNotAddedAgain)
{
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    const QString own = drawings.drawings().first().id;
    drawings.addReceivedDrawing(received(QStringLiteral("r1")));
    changes.take();

    bw::LogCapture log;
    drawings.addReceivedDrawing(received(QStringLiteral("r1")));
    // The id check also covers the user's own drawings: a received one carrying an own id is
    // dropped, so the total stays at 2.
    drawings.addReceivedDrawing(received(own));
    EXPECT_EQ(drawings.drawings().size(), 2);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Drawing r1 already exists, skipping")));
}

TEST_F(DrawingProviderTest, SharingAndRemoval)
{
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    drawLine({{45.0, 13.0}, {45.1, 13.1}});
    drawings.addReceivedDrawing(received(QStringLiteral("r1")));
    const QStringList own = ids(drawings.drawings()).first(2);
    // The received drawing is left out although its isShared is false, because only the user's own
    // drawings count as unshared.
    EXPECT_EQ(ids(drawings.getUnsharedDrawings()), own);

    drawings.markDrawingAsShared(own.first());
    EXPECT_EQ(ids(drawings.getUnsharedDrawings()), QStringList{own.last()});
    EXPECT_TRUE(drawings.getDrawingById(own.first())->isShared);
    EXPECT_EQ(ids(drawings.drawings()).first(), own.first()); // replaced in place

    changes.take();
    const QString before = storedText();
    drawings.markDrawingAsShared(QStringLiteral("nothing"));
    EXPECT_EQ(changes.count(), 0);
    // Unlike marking, removing an unknown id still notifies once, while the stored text stays the
    // same.
    drawings.removeDrawing(QStringLiteral("nothing"));
    EXPECT_EQ(changes.take(), 1);
    EXPECT_EQ(storedText(), before);

    drawings.removeDrawing(QStringLiteral("r1"));
    EXPECT_EQ(ids(drawings.drawings()), own);
}

TEST_F(DrawingProviderTest, DrawingsSurviveARestartOnceAndKeepUniqueIds)
{
    // The clock does not move: both drawings fall in the same millisecond.
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    drawLine({{45.0, 13.0}, {45.1, 13.1}});
    drawings.addReceivedDrawing(received(QStringLiteral("r1"), true));
    // Colour and marker visibility are changed so that the restarts below can show they return to
    // their defaults and are not saved with the drawings.
    drawings.setColor(DrawingColors::palette[3].argb);
    drawings.toggleSarMarkers();
    QList<MapDrawing> before = drawings.drawings();
    ASSERT_EQ(before.size(), 3);
    EXPECT_NE(before.at(0).id, before.at(1).id);
    before[2].messageId.reset(); // not part of the stored form

    // The first pass ends with a save, so the second loads what a restarted provider wrote. This
    // catches fields lost or entries doubled over a full load and save cycle.
    for (int start = 0; start < 2; ++start) {
        DrawingProvider restarted;
        ChangeCounter loaded(restarted);
        awaitTask(restarted.initialize());
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(restarted.drawings(), before);
        EXPECT_EQ(restarted.drawingMode(), DrawingMode::none);
        EXPECT_EQ(restarted.selectedColor(), DrawingColors::red);
        EXPECT_TRUE(restarted.receivedDrawingsVisible());
        EXPECT_TRUE(restarted.sarMarkersVisible());

        // The start-up sync hands back the drawings of stored messages; a second load changes nothing.
        restarted.addReceivedDrawing(received(QStringLiteral("r1")));
        awaitTask(restarted.initialize());
        EXPECT_EQ(restarted.drawings(), before);
        restarted.removeDrawing(QStringLiteral("none")); // saves
    }
}

TEST_F(DrawingProviderTest, AChangeBeforeTheLoadKeepsTheStoredDrawings)
{
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    const QString stored = drawings.drawings().first().id;

    DrawingProvider restarted;
    // Added before initialize(), yet the stored line must already be listed ahead of it; otherwise
    // saving this change would overwrite the stored list with "early" alone.
    restarted.addReceivedDrawing(received(QStringLiteral("early")));
    const QStringList expected{stored, QStringLiteral("early")};
    EXPECT_EQ(ids(restarted.drawings()), expected);
    awaitTask(restarted.initialize());
    EXPECT_EQ(ids(restarted.drawings()), expected);

    // A third provider confirms that the merged list reached the store and was not only held in
    // memory.
    DrawingProvider again;
    awaitTask(again.initialize());
    EXPECT_EQ(ids(again.drawings()), expected);
}

TEST_F(DrawingProviderTest, AnUnreadableListIsKeptAsideBeforeTheFirstSave)
{
    // The JSON breaks off inside its first object, so the list as a whole cannot be parsed.
    const QString corrupt = QStringLiteral("[{\"id\":\"1\"");
    prefs->setString(key, corrupt);
    bw::LogCapture log;
    awaitTask(drawings.initialize());
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error loading drawings: ")));
    EXPECT_EQ(changes.count(), 0);
    const QStringList aside = keptAsideKeys();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(prefs->getString(aside.first()), corrupt);

    // This first save replaces the text under the live key, and the copy set aside must survive it
    // unchanged.
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    EXPECT_NE(storedText(), corrupt);
    EXPECT_EQ(prefs->getString(aside.first()), corrupt);
}

TEST_F(DrawingProviderTest, AnEntryThatIsNoObjectStopsTheLoadAfterTheGoodOnes)
{
    const QString good = QString::fromStdString(received(QStringLiteral("r1")).toJson().dump());
    // The list reads r1, 42, r1. Loading keeps the first r1 and stops at 42, and the text is set
    // aside even though a drawing was loaded.
    const QString text = QLatin1Char('[') + good + QStringLiteral(",42,") + good + QLatin1Char(']');
    prefs->setString(key, text);
    awaitTask(drawings.initialize());
    EXPECT_EQ(ids(drawings.drawings()), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(keptAsideKeys().size(), 1);
}

TEST_F(DrawingProviderTest, RejectedEntriesAreSkipped)
{
    nlohmann::ordered_json badDate = received(QStringLiteral("r2")).toJson();
    // The entry is still an object, only with an unusable date, so it alone is skipped. The load
    // counts as successful: one notification and nothing set aside, unlike the bare 42 above.
    badDate["createdAt"] = "yesterday";
    const QString text = QStringLiteral("[") + QString::fromStdString(received(QStringLiteral("r1")).toJson().dump())
                         + QLatin1Char(',') + QString::fromStdString(badDate.dump()) + QLatin1Char(']');
    prefs->setString(key, text);
    awaitTask(drawings.initialize());
    EXPECT_EQ(ids(drawings.drawings()), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(keptAsideKeys().isEmpty());
}

TEST_F(DrawingProviderTest, NothingStoredLoadsNothing)
{
    awaitTask(drawings.initialize());
    EXPECT_TRUE(drawings.drawings().isEmpty());
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DrawingProviderTest, AFailingStoreIsOnlyLogged)
{
    // Writes fail from here on; the drawing must still be kept in memory, with the failure showing
    // up only in the log.
    prefs->setFailing(true);
    bw::LogCapture log;
    drawLine({{46.0, 14.0}, {46.1, 14.1}});
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("Error saving drawings: ")));
    EXPECT_EQ(drawings.drawings().size(), 1);
}

} // namespace
