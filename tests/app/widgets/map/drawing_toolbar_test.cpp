/*
 * Puts a DrawingToolbar on the current page of the fixture's navigator and checks that it and the
 * drawing holder behind drawings() stay in step. Some steps change the holder and read the
 * buttons; others click widgets and read the holder, the open sheet or the dialog. Clicks that
 * open or close a sheet or dialog are followed by flush() before the result is read. The pause
 * before the share sheet runs on the fixture's clock, so it passes when a test advances that
 * clock.
 */
#include "widgets/map/drawing_toolbar.h"

#include "app/widgets/map/drawing_fixture.h"
#include "ui/button.h"
#include "ui/list_tile.h"
#include "ui/switch.h"
#include "ui/typography.h"
#include "widgets/map/drawing_menu.h"
#include "widgets/map/drawing_share_sheet.h"
#include "widgets/map/drawing_summary.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using drawing_test::DrawingFixture;

// Two points are the least a line needs before the complete button appears, so either list can be
// finished as a line.
const QList<LatLng> lineA{{46.05, 14.5}, {46.06, 14.51}};
const QList<LatLng> lineB{{46.07, 14.52}, {46.071, 14.525}};

class DrawingToolbarTest : public DrawingFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: the next line already uses the inherited navigator to
        // find the toolbar's parent page.
        DrawingFixture::SetUp();
        toolbar = new DrawingToolbar(navigator->currentPage());
        toolbar->show();
        flush();
    }

    // Gives null both when no sheet opened and when the sheet holds some other widget, so callers
    // assert on the result before they use it.
    DrawingMenu *openMenu()
    {
        toolbar->menuButton()->click();
        flush();
        return sheet() ? qobject_cast<DrawingMenu *>(sheet()->content()) : nullptr;
    }
    // Looks the section up anew on each call, because the list can change while the menu is open.
    // A menu without a section gives an empty list instead of a null access. The cards come in
    // child order, and the tests index them by that order.
    QList<DrawingSummaryCard *> cards(DrawingMenu *menu) const
    {
        return menu->drawingSection() ? menu->drawingSection()->findChildren<DrawingSummaryCard *>()
                                      : QList<DrawingSummaryCard *>();
    }
    // The tips keep the child order of the buttons, so comparing with a list checks the order as
    // well as the set.
    static QStringList buttonTips(QWidget *card)
    {
        QStringList tips;
        for (auto *button : card->findChildren<bw::ui::IconButton *>())
            tips << button->toolTip();
        return tips;
    }
    // The whole label text has to match, not a part of it. isVisibleTo() asks whether the label
    // would show if `widget` did, so a label hidden inside it does not count, whatever the state
    // of the window around it.
    static bool showsText(QWidget *widget, const QString &text)
    {
        for (QLabel *label : widget->findChildren<QLabel *>()) {
            if (label->text() == text && label->isVisibleTo(widget))
                return true;
        }
        return false;
    }

    // A QPointer turns null when the toolbar is destroyed, which matters because one test deletes
    // it by hand before the fixture is torn down.
    QPointer<DrawingToolbar> toolbar;
};

TEST_F(DrawingToolbarTest, TheModeDecidesBetweenTheButtonAndThePanelWithItsActions)
{
    EXPECT_TRUE(toolbar->menuButton()->isVisibleTo(toolbar));
    EXPECT_FALSE(toolbar->panel()->isVisibleTo(toolbar));
    EXPECT_TRUE(toolbar->menuButton()->toolTip().isEmpty());

    drawings().setDrawingMode(DrawingMode::line);
    EXPECT_FALSE(toolbar->menuButton()->isVisibleTo(toolbar));
    EXPECT_TRUE(toolbar->panel()->isVisibleTo(toolbar));
    EXPECT_EQ(toolbar->titleLabel()->text(), QStringLiteral("Draw Line"));
    EXPECT_FALSE(toolbar->undoButton()->isVisibleTo(toolbar));
    EXPECT_FALSE(toolbar->completeButton()->isVisibleTo(toolbar));
    EXPECT_FALSE(toolbar->clearAllButton()->isVisibleTo(toolbar));

    // One point is enough for undo but not for completing; the second point brings the complete
    // button.
    drawings().startLine(lineA[0]);
    EXPECT_TRUE(toolbar->undoButton()->isVisibleTo(toolbar));
    EXPECT_FALSE(toolbar->completeButton()->isVisibleTo(toolbar));
    drawings().addLinePoint(lineA[1]);
    EXPECT_TRUE(toolbar->completeButton()->isVisibleTo(toolbar));
    toolbar->completeButton()->click();
    EXPECT_EQ(drawings().drawings().size(), 1);
    // Clear all was hidden while no drawing existed; the finished line makes it appear although
    // the mode is still on.
    EXPECT_TRUE(toolbar->clearAllButton()->isVisibleTo(toolbar));

    // Undo drops the whole unfinished line, not its last point.
    drawings().startLine(lineB[0]);
    drawings().addLinePoint(lineB[1]);
    toolbar->undoButton()->click();
    EXPECT_TRUE(drawings().currentLinePoints().isEmpty());
    EXPECT_FALSE(toolbar->undoButton()->isVisibleTo(toolbar));

    drawings().setDrawingMode(DrawingMode::rectangle);
    EXPECT_EQ(toolbar->titleLabel()->text(), QStringLiteral("Draw Rectangle"));
    // A rectangle with its first corner set can be undone like a line, yet it never shows the
    // complete button here.
    drawings().startRectangle(lineA[0]);
    EXPECT_TRUE(toolbar->undoButton()->isVisibleTo(toolbar));
    EXPECT_FALSE(toolbar->completeButton()->isVisibleTo(toolbar));

    auto *close = toolbar->panel()->findChild<QAbstractButton *>(QStringLiteral("drawingPanelClose"));
    ASSERT_NE(close, nullptr);
    // Closing in the middle of a rectangle has to do two things: leave the mode and drop the
    // corner already set, so that no half drawing is left over.
    close->click();
    EXPECT_EQ(drawings().drawingMode(), DrawingMode::none);
    EXPECT_EQ(drawings().rectangleStart(), std::nullopt);
    EXPECT_TRUE(toolbar->menuButton()->isVisibleTo(toolbar));
}

TEST_F(DrawingToolbarTest, APaletteTapSelectsThatColourForTheNextDrawings)
{
    drawings().setDrawingMode(DrawingMode::line);
    // Stops the test here if the palette is shorter, since index 7 is read below.
    ASSERT_EQ(toolbar->swatches().size(), 8);
    EXPECT_TRUE(toolbar->swatches()[0]->property("selected").toBool());
    // The selection has to move: the last swatch gains the mark and the first, which had it at the
    // start, loses it.
    toolbar->swatches()[7]->click();
    EXPECT_EQ(drawings().selectedColor(), drawing_test::cyan);
    EXPECT_TRUE(toolbar->swatches()[7]->property("selected").toBool());
    EXPECT_FALSE(toolbar->swatches()[0]->property("selected").toBool());
    EXPECT_EQ(toolbar->swatches()[7]->accessibleName(), QStringLiteral("Cyan"));
}

TEST_F(DrawingToolbarTest, ClearAllAsksWithTheCountAndRemovesHiddenReceivedDrawingsToo)
{
    addLine(lineA);
    addReceived(QStringLiteral("r1"), drawing_test::green, lineB);
    // Two drawings are stored, but hiding received ones leaves one shown. The dialog therefore
    // counts 1, while confirming removes both.
    drawings().toggleReceivedDrawings();
    drawings().setDrawingMode(DrawingMode::line);

    toolbar->clearAllButton()->click();
    flush();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(showsText(dialog(), QStringLiteral("Delete all 1 drawing from the map?")));
    pressDialogAction(QStringLiteral("Clear All"));
    EXPECT_EQ(drawings().getDrawingById(QStringLiteral("r1")), std::nullopt);
    EXPECT_TRUE(drawings().drawings().isEmpty());
}

TEST_F(DrawingToolbarTest, TheMenuListsTheShownDrawingsWithTheirCountsAndMarks)
{
    const MapDrawing own = addLine(lineA);
    // Sharing changes the card in two ways: it gains the "Shared" mark and loses its Share button,
    // so Delete is the sole button left. The received card below has not been shared and keeps
    // both.
    drawings().markDrawingAsShared(own.id);
    DrawingMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(cards(menu).size(), 1);
    EXPECT_TRUE(showsText(menu, QStringLiteral("Your Drawings (1)")));
    EXPECT_EQ(menu->shareAllRow()->subtitle(), QStringLiteral("Broadcast 1 drawing to team"));
    EXPECT_EQ(menu->clearAllRow()->subtitle(), QStringLiteral("Remove all 1 drawing"));
    EXPECT_TRUE(showsText(cards(menu)[0], QStringLiteral("Shared")));
    EXPECT_EQ(buttonTips(cards(menu)[0]), QStringList{"Delete"});

    // A drawing that arrives while the menu is open joins the list.
    addReceived(QStringLiteral("r1"), drawing_test::green, lineB);
    flush();
    // Asserted because index 1 is read next. The received card comes after the user's own.
    ASSERT_EQ(cards(menu).size(), 2);
    EXPECT_EQ(menu->shareAllRow()->subtitle(), QStringLiteral("Broadcast 2 drawings to team"));
    EXPECT_TRUE(showsText(cards(menu)[1], QStringLiteral("Line")));
    EXPECT_TRUE(showsText(cards(menu)[1], QStringLiteral("Green")));
    EXPECT_FALSE(showsText(cards(menu)[1], QStringLiteral("Shared")));
    EXPECT_EQ(buttonTips(cards(menu)[1]), (QStringList{"Share", "Delete"}));

    // The switch hides received drawings: the list follows, the subtitle too.
    auto *received = qobject_cast<QAbstractButton *>(menu->receivedRow()->trailingWidget());
    // The same pointer is read again after the click and the flush, so the menu has to keep this
    // switch and update it, not build a new one, when the list changes.
    ASSERT_NE(received, nullptr);
    EXPECT_TRUE(received->isChecked());
    received->click();
    flush();
    EXPECT_FALSE(drawings().receivedDrawingsVisible());
    EXPECT_FALSE(received->isChecked());
    EXPECT_EQ(menu->receivedRow()->subtitle(), QStringLiteral("Showing only your drawings"));
    EXPECT_EQ(cards(menu).size(), 1);

    // Here the row itself is clicked, not its switch, so a tap anywhere on the row has to toggle
    // the setting.
    menu->sarMarkersRow()->click();
    flush();
    EXPECT_FALSE(drawings().sarMarkersVisible());
    EXPECT_EQ(menu->sarMarkersRow()->subtitle(), QStringLiteral("Hiding SAR markers"));
}

TEST_F(DrawingToolbarTest, WithOnlyHiddenReceivedDrawingsTheMenuHasNoDrawingSection)
{
    addReceived(QStringLiteral("r1"), drawing_test::green, lineB);
    // The one stored drawing is now hidden. The menu then leaves the section out, and
    // drawingSection() is null, not an empty section.
    drawings().toggleReceivedDrawings();
    DrawingMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->drawingSection(), nullptr);
}

TEST_F(DrawingToolbarTest, AModeRowClosesTheMenuAndStartsThatMode)
{
    DrawingMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->rectangleRow()->click();
    flush();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(drawings().drawingMode(), DrawingMode::rectangle);
}

// The menu closes, and only 100 ms later, if the toolbar is still there, the share sheet opens.
TEST_F(DrawingToolbarTest, ShareFromTheMenuOpensTheSheetAfterThePause)
{
    connectRadio();
    addLine(lineA);
    DrawingMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    menu->shareAllRow()->click();
    flush();
    EXPECT_EQ(sheet(), nullptr);
    // Stops one millisecond short of the pause and then adds the last one. Together the two steps
    // pin the delay to exactly menuPauseMs.
    clock.advance(DrawingToolbar::menuPauseMs - 1);
    flush();
    EXPECT_EQ(sheet(), nullptr);
    clock.advance(1);
    flush();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_NE(qobject_cast<DrawingShareSheet *>(sheet()->content()), nullptr);
    // The share sheet has to go before the menu is opened again, because openMenu() reads
    // whichever sheet is current.
    sheet()->closeNow();
    flush();

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // An unshared card lists Share first and Delete last. The tooltip check proves that the right
    // button was taken by position.
    auto *share = cards(menu)[0]->findChildren<bw::ui::IconButton *>().first();
    ASSERT_EQ(share->toolTip(), QStringLiteral("Share"));
    share->click();
    flush();
    // The toolbar is destroyed between the tap and the end of the pause. The waiting step must
    // then come to nothing, without touching the deleted widget.
    delete toolbar.data();
    clock.advance(DrawingToolbar::menuPauseMs);
    flush();
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(DrawingToolbarTest, DeletingOneDrawingFromTheMenuConfirmsFirstAndReports)
{
    const MapDrawing keep = addLine(lineA);
    // Added second, so its card is at index 1 of the menu.
    const MapDrawing drop = addRectangle({46.0, 14.5}, {46.1, 14.6});
    DrawingMenu *menu = openMenu();
    ASSERT_NE(menu, nullptr);
    auto *remove = cards(menu)[1]->findChildren<bw::ui::IconButton *>().last();
    ASSERT_EQ(remove->toolTip(), QStringLiteral("Delete"));
    remove->click();
    flush();
    // The menu is already gone when the question appears, so the dialog does not lie on top of an
    // open sheet.
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(showsText(dialog(), QStringLiteral("Are you sure you want to delete this drawing?")));
    EXPECT_TRUE(showsText(dialog(), QStringLiteral("Rectangle")));
    pressDialogAction(QStringLiteral("Delete"));

    // Checking both ids shows that the tapped card's drawing was removed and not its neighbour.
    EXPECT_EQ(drawings().getDrawingById(drop.id), std::nullopt);
    EXPECT_TRUE(drawings().getDrawingById(keep.id));
    ASSERT_EQ(systemMessages(QStringLiteral("success")).size(), 1);
    EXPECT_EQ(systemMessages(QStringLiteral("success"))[0].text, QStringLiteral("Drawing deleted"));
}

} // namespace
