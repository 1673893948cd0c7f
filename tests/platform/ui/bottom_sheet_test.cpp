/*
 * Checks how a bottom sheet opens, closes, stacks, drags and sizes itself, using simulated mouse
 * input and direct calls. A test opens a sheet from a page, looks it up with BottomSheet::current,
 * and closes it by a click, a drag or a call; where the result matters, capture() records it in an
 * Outcome. Closing shows at once in the lookups, but the result comes through the event loop, so
 * flush() has to run between the close and the check of the result. An invalid QVariant stands for
 * a sheet that closed without a value.
 */
#include "ui_fixture.h"

#include "ui/bottom_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace bw::ui;
using bw::ui::test::capture;
using bw::ui::test::flush;
using bw::ui::test::Outcome;
using bw::ui::test::waitUntil;

namespace {

// Content with a button that closes the sheet with a value.
QWidget *pickerContent(const QString &value, QPushButton **button)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    *button = new QPushButton(value, content);
    layout->addWidget(*button);
    // The sheet is looked up when the click happens, because this content has not been put into a
    // sheet yet when the connection is made. The button pointer is copied into the lambda, since
    // the caller's variable behind `button` may be gone by then.
    QObject::connect(*button, &QPushButton::clicked, *button, [b = *button, value] {
        BottomSheet::of(b)->closeWith(value);
    });
    content->setMinimumHeight(200);
    return content;
}

// A finger pressed on the panel and moved straight down by `dy`: the panel follows the finger, so
// each position is taken from the same point on the screen.
void drag(QWidget *panel, int dy, int stepDelayMs)
{
    // The press lands 10 pixels below the panel's top edge, halfway across. The point is fixed in
    // screen coordinates before anything moves, so later positions do not depend on where the
    // panel has got to.
    const QPoint startGlobal = panel->mapToGlobal(QPoint(panel->width() / 2, 10));
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, panel->mapFromGlobal(startGlobal));
    const int steps = 4;
    // Multiplying before dividing makes the last step land exactly on dy: a dy of 100 gives 25,
    // 50, 75 and 100, and a dy of 30 gives 7, 15, 22 and 30.
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(panel, panel->mapFromGlobal(startGlobal + QPoint(0, dy * i / steps)), stepDelayMs);
    // The release waits as long as a move does, so with a delay of 30 ms the whole drag takes at
    // least 150 ms and does not end in a quick flick.
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, panel->mapFromGlobal(startGlobal + QPoint(0, dy)),
                        stepDelayMs);
}

} // namespace

class BottomSheetTest : public bw::ui::test::UiTest {};

TEST_F(BottomSheetTest, TheResultArrivesAfterTheSheetHasClosed)
{
    QPushButton *button = nullptr;
    Outcome<QVariant> outcome;
    capture(BottomSheet::openAndWait(root, pickerContent(QStringLiteral("fire"), &button)), outcome);
    BottomSheet *sheet = BottomSheet::current(root);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->panel()->isVisible());
    // QRect::bottom() is top + height - 1, so a panel that touches the lower edge reports one less
    // than the sheet's height.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), sheet->height() - 1) << "the panel sits on the bottom edge";

    QTest::mouseClick(button, Qt::LeftButton);
    // The sheet stops being the current one inside the click, while its result is still held back
    // until events are processed.
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(BottomSheet::current(root), nullptr);
    flush();
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.value.toString(), QStringLiteral("fire"));
}

TEST_F(BottomSheetTest, ATapOnTheScrimDismissesUnlessTheSheetIsNotDismissible)
{
    for (bool dismissible : {true, false}) {
        Outcome<QVariant> outcome;
        capture(BottomSheet::openAndWait(root, new QLabel(QStringLiteral("content")), {.dismissible = dismissible}),
                outcome);
        BottomSheet *sheet = BottomSheet::current(root);
        ASSERT_NE(sheet, nullptr);
        // A point 20 pixels from the top lies on the scrim, above the short panel that hugs a
        // single label.
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(sheet->width() / 2, 20));
        flush();
        EXPECT_EQ(outcome.done, dismissible) << dismissible;
        // This holds in both rounds: a dismissed sheet delivers an invalid value, and a sheet that
        // stayed open has delivered nothing.
        EXPECT_FALSE(outcome.value.isValid());
        // The sheet that ignored the tap is still open and its result is still awaited, so it is
        // closed and flushed before `outcome` goes out of scope at the end of the round.
        if (!dismissible)
            sheet->closeNow();
        flush();
    }
}

TEST_F(BottomSheetTest, OpeningASecondSheetClosesTheFirstWithNoResult)
{
    Outcome<QVariant> first;
    capture(BottomSheet::openAndWait(root, new QLabel(QStringLiteral("one"))), first);
    BottomSheet *firstSheet = BottomSheet::current(root);
    BottomSheet *second = BottomSheet::open(root, new QLabel(QStringLiteral("two")));
    // The first sheet is inspected before flush(), while it is closing but its pointer can still
    // be used. The overlay list has already dropped it, which is why one entry is expected and not
    // two.
    EXPECT_TRUE(firstSheet->isClosing());
    EXPECT_EQ(BottomSheet::current(root), second);
    EXPECT_EQ(Overlay::openOn(navigator).size(), 1);
    flush();
    EXPECT_TRUE(first.done);
    EXPECT_FALSE(first.value.isValid());
}

TEST_F(BottomSheetTest, AStackedSheetOpensAboveTheOpenOneAndLeavesItOpen)
{
    Outcome<QVariant> first;
    capture(BottomSheet::openAndWait(root, new QLabel(QStringLiteral("one"))), first);
    BottomSheet *lower = BottomSheet::current(root);
    QPushButton *button = nullptr;
    // The upper sheet is opened from inside the lower one's content. Without stackOnOpenSheet the
    // open sheet would be closed, as in the test above.
    BottomSheet *upper = BottomSheet::open(lower->content(), pickerContent(QStringLiteral("x"), &button),
                                           {.stackOnOpenSheet = true});
    EXPECT_FALSE(lower->isClosing());
    EXPECT_EQ(BottomSheet::current(root), upper);
    EXPECT_EQ(Overlay::topmost(navigator), upper);

    QTest::mouseClick(button, Qt::LeftButton);
    flush();
    // Closing the upper sheet makes the lower one current again, and the lower one's result stays
    // pending until it is closed itself.
    EXPECT_EQ(BottomSheet::current(root), lower);
    EXPECT_FALSE(first.done);
    lower->closeNow();
    flush();
    EXPECT_TRUE(first.done);
}

TEST_F(BottomSheetTest, DraggingPastHalfTheHeightDismissesAndAShortSlowDragSettlesBack)
{
    Outcome<QVariant> outcome;
    capture(BottomSheet::openAndWait(root, new QLabel(QStringLiteral("drag me")), {.heightFraction = 0.5}), outcome);
    BottomSheet *sheet = BottomSheet::current(root);
    QWidget *panel = sheet->panel();
    const int height = panel->height();
    const int restingTop = panel->y();

    // A fifth of the height stays well short of the halfway mark, and the 30 ms steps keep it
    // slow. For a panel 400 high this is 80 against a limit of 200.
    drag(panel, height / 5, 30);
    flush();
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(sheet->dragOffset(), 0);
    EXPECT_EQ(panel->y(), restingTop);

    // Three fifths is past the halfway mark, 240 of 400 in the same example, so distance alone is
    // enough to dismiss the sheet.
    drag(panel, height * 3 / 5, 30);
    flush();
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.value.isValid());
}

TEST_F(BottomSheetTest, DragDoesNothingWhenDisabled)
{
    BottomSheet *sheet =
        BottomSheet::open(root, new QLabel(QStringLiteral("fixed")), {.enableDrag = false, .heightFraction = 0.5});
    // Dragging by the full height would dismiss a sheet that can be dragged, so the sheet staying
    // open shows the option at work.
    drag(sheet->panel(), sheet->panel()->height(), 30);
    flush();
    EXPECT_EQ(BottomSheet::current(root), sheet);
    EXPECT_FALSE(sheet->isClosing());
}

TEST_F(BottomSheetTest, PanelHeightFollowsTheOptions)
{
    auto *tall = new QWidget;
    tall->setMinimumHeight(2000);
    BottomSheet *capped = BottomSheet::open(root, tall);
    // Content that asks for 2000 pixels is cut to 9/16 of the navigator's height, for example 450
    // when the navigator is 800 high.
    EXPECT_EQ(capped->panel()->height(), qRound(navigator->height() * 9.0 / 16.0));
    BottomSheet *fixed = BottomSheet::open(root, new QLabel(QStringLiteral("scan")), {.heightFraction = 0.9});
    EXPECT_EQ(fixed->panel()->height(), qRound(navigator->height() * 0.9));
    auto *small = new QWidget;
    small->setFixedHeight(120);
    // With the drag handle left out, the panel adds nothing to the content's height and matches
    // its 120 pixels exactly.
    BottomSheet *hugging = BottomSheet::open(root, small, {.showDragHandle = false});
    EXPECT_EQ(hugging->panel()->height(), 120);
    EXPECT_LE(hugging->panel()->width(), 640);
}

TEST_F(BottomSheetTest, WithAnimationsTheResultWaitsForTheSlideDown)
{
    setAnimationsEnabled(true);
    Outcome<QVariant> outcome;
    capture(BottomSheet::openAndWait(root, new QLabel(QStringLiteral("animated"))), outcome);
    BottomSheet *sheet = BottomSheet::current(root);
    // The slide up takes time here, so the test polls until the panel rests on the bottom edge
    // before it starts the close.
    EXPECT_TRUE(waitUntil([&] { return sheet->panel()->geometry().bottom() == sheet->height() - 1; }));
    sheet->closeWith(7);
    // One flush is enough to deliver a result without animations. Here it must not be, because the
    // sheet is still on its way down.
    flush();
    EXPECT_FALSE(outcome.done) << "still sliding down";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(waitUntil([&] { return outcome.done; }));
    EXPECT_EQ(outcome.value.toInt(), 7);
}
