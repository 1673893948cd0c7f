/*
 * Checks how the navigator keeps its stack of pages and what happens to results, overlays and bars
 * when pages leave it. Pages are pushed on top of the fixture's root, which counts towards
 * depth(), and removed by pop, replace, reset or plain deletion. The stack changes at once,
 * whereas results and the deletion of popped pages wait for the event loop, so the tests check the
 * stack first and the rest after flush(). Sheets and dialogs belong to the page they were opened
 * from, and the back action reaches them before the pages.
 */
#include "ui_fixture.h"

#include "ui/bottom_sheet.h"
#include "ui/dialogs.h"
#include "ui/transient_bar.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace bw::ui;
using bw::ui::test::capture;
using bw::ui::test::flush;
using bw::ui::test::Outcome;

class NavigatorTest : public bw::ui::test::UiTest {};

TEST_F(NavigatorTest, PopDeliversTheResultAfterThePageHasLeftAndDeletesItLater)
{
    auto *page = new QLabel(QStringLiteral("details"));
    // QPointer turns null when the page is destroyed, so it can be asked about the page's life
    // without touching freed memory.
    QPointer<QWidget> alive(page);
    std::optional<QVariant> received;
    navigator->push(page, [&](const QVariant &result) { received = result; });
    EXPECT_EQ(navigator->currentPage(), page);
    EXPECT_EQ(navigator->depth(), 2);

    EXPECT_TRUE(navigator->pop(42));
    EXPECT_FALSE(received) << "the result must not arrive inside the call that popped";
    EXPECT_EQ(navigator->currentPage(), root);
    EXPECT_FALSE(page->isVisible());
    ASSERT_TRUE(alive) << "a popped page is deleted later, not at once";
    flush();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->toInt(), 42);
    EXPECT_FALSE(alive);
}

TEST_F(NavigatorTest, APageThatPopsItselfSurvivesItsOwnHandler)
{
    auto *page = new QWidget;
    auto *button = new QPushButton(QStringLiteral("Done"), page);
    QPointer<QWidget> alive(page);
    bool handlerFinished = false;
    // The pop happens inside the click handler of a button on the popped page. Deleting the page
    // at once would destroy the button while its signal is still being delivered, and the
    // setText() call after the pop would use freed memory.
    QObject::connect(button, &QPushButton::clicked, button, [&, button] {
        EXPECT_TRUE(Navigator::popPageOf(button, QStringLiteral("saved")));
        button->setText(QStringLiteral("still here"));
        EXPECT_TRUE(alive);
        handlerFinished = true;
    });
    Outcome<QVariant> outcome;
    capture(navigator->pushAndWait(page), outcome);
    flush();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(handlerFinished);
    flush();
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ(outcome.value.toString(), QStringLiteral("saved"));
    EXPECT_FALSE(alive);
}

TEST_F(NavigatorTest, APageDestroyedBehindTheStacksBackCompletesWithNoResult)
{
    auto *page = new QWidget;
    Outcome<QVariant> outcome;
    capture(navigator->pushAndWait(page), outcome);
    // The page is deleted directly, without a pop. The navigator has to notice this, drop the page
    // from its stack and still complete the wait, or the waiting caller would never go on.
    delete page;
    flush();
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.value.isValid());
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentPage(), root);
}

TEST_F(NavigatorTest, TheRootIsNeverPoppedAndReplaceAndPopUntilFirstDeliverTheirResults)
{
    // Both calls must refuse and leave the depth at 1, so there is always a page to show.
    EXPECT_FALSE(navigator->pop(1));
    EXPECT_FALSE(navigator->removePage(root));
    EXPECT_EQ(navigator->depth(), 1);

    // The optionals tell a callback that never ran from one that ran with an invalid QVariant.
    std::optional<QVariant> first, second, third;
    auto *a = new QWidget;
    navigator->push(a, [&](const QVariant &r) { first = r; });
    auto *b = new QWidget;
    // The callback belongs to the new page `b`, while the last argument is the result for the page
    // being replaced. "replaced" therefore reaches `first`, and the depth stays at 2.
    navigator->replace(b, [&](const QVariant &r) { second = r; }, QStringLiteral("replaced"));
    EXPECT_EQ(navigator->currentPage(), b);
    EXPECT_EQ(navigator->depth(), 2);
    navigator->push(new QWidget, [&](const QVariant &r) { third = r; });
    EXPECT_EQ(navigator->depth(), 3);

    // Two pages go in one call, `b` and the one above it, and the callback of each still gets a
    // result, an invalid one.
    navigator->popUntilFirst();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentPage(), root);
    flush();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->toString(), QStringLiteral("replaced"));
    EXPECT_FALSE(second->isValid());
    EXPECT_FALSE(third->isValid());
}

TEST_F(NavigatorTest, ResetRootTakesAwayEveryPageSheetDialogAndBar)
{
    auto *settings = new QWidget;
    Outcome<QVariant> page, sheet;
    Outcome<std::optional<bool>> dialog;
    capture(navigator->pushAndWait(settings), page);
    capture(BottomSheet::openAndWait(settings, new QLabel(QStringLiteral("sheet"))), sheet);
    capture(confirm(settings, {.title = QStringLiteral("Sure?"), .confirmText = QStringLiteral("Yes"),
                               .cancelText = QStringLiteral("No")}),
            dialog);
    showBar(settings, QStringLiteral("saved"), BarKind::success);
    QPointer<QWidget> oldRoot(root);

    auto *home = new QWidget;
    // A page, a sheet, a dialog and a bar are all open at this point. The reset must clear them
    // from the stack and the lookups before it returns; the waiting callers are answered during
    // the flush() below.
    navigator->resetRoot(home);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->currentPage(), home);
    EXPECT_EQ(TransientBar::current(navigator), nullptr);
    EXPECT_TRUE(Overlay::openOn(navigator).isEmpty());
    flush();
    EXPECT_TRUE(page.done && sheet.done && dialog.done);
    EXPECT_FALSE(page.value.isValid());
    EXPECT_FALSE(sheet.value.isValid());
    EXPECT_FALSE(dialog.value.has_value());
    // The former root page has been deleted by now, so `home` is used from here on.
    EXPECT_FALSE(oldRoot);
    EXPECT_TRUE(home->isVisible());
}

TEST_F(NavigatorTest, TheBackActionClosesTheTopOverlayFirstAndANonDismissibleOneSwallowsIt)
{
    auto *page = new QWidget;
    navigator->push(page);
    BottomSheet::open(page, new QLabel(QStringLiteral("sheet")));
    Dialog *locked = Dialog::open(page, {.title = QStringLiteral("Wait"), .dismissible = false});

    // back() returns true although nothing closed: the locked dialog uses up the action, so
    // neither the sheet nor the page below it is affected.
    EXPECT_TRUE(navigator->back());
    EXPECT_FALSE(locked->isClosing());
    EXPECT_EQ(navigator->depth(), 2);

    locked->closeNow();
    // There is no flush() after closeNow(), so this also shows that a closed dialog stops blocking
    // the back action at once.
    EXPECT_TRUE(navigator->back()) << "closes the sheet";
    EXPECT_EQ(BottomSheet::current(page), nullptr);
    EXPECT_EQ(navigator->depth(), 2);
    flush();

    QTest::keyClick(navigator->currentPage(), Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1) << "with nothing over it, Escape pops the page";
}

TEST_F(NavigatorTest, SheetsAndDialogsOfAPageCloseWithIt)
{
    auto *page = new QWidget;
    navigator->push(page);
    Outcome<QVariant> sheet;
    capture(BottomSheet::openAndWait(page, new QLabel(QStringLiteral("sheet"))), sheet);
    // This dialog is opened from the root while another page is on top, so it belongs to the root
    // and must outlive the pop of `page`.
    Dialog *rootDialog = Dialog::open(root, {.title = QStringLiteral("from the root")});
    QPointer<Dialog> rootDialogAlive(rootDialog);

    navigator->pop();
    flush();
    EXPECT_TRUE(sheet.done);
    EXPECT_FALSE(sheet.value.isValid());
    EXPECT_TRUE(rootDialogAlive) << "an overlay of another page stays";
    EXPECT_FALSE(rootDialog->isClosing());
}
