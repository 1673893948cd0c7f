/*
 * Checks the life of a TransientBar: when it goes, what replaces it, and where it sits over pages,
 * tabs and buttons. Tests call showBar with some widget of the window and then ask
 * TransientBar::current which bar stands. Time moves by clock.advance, so durations are checked to
 * the millisecond without waiting. A bar that has been hidden is no longer current at once, but
 * its object and the room it took in a page go with the event loop, which is why flush comes
 * before those checks.
 */
#include "ui_fixture.h"

#include "core/clock.h"
#include "ui/bottom_nav_bar.h"
#include "ui/colors.h"
#include "ui/scaffold.h"
#include "ui/transient_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

using namespace bw::ui;
using bw::ui::test::flush;

class TransientBarTest : public bw::ui::test::UiTest {
protected:
    // The order of these two members matters: scoped refers to clock, so it is built after it and
    // destroyed before it. The fixture's TearDown deletes the window while both still exist.
    bw::ManualClock clock;
    bw::ScopedClock scoped{clock};
};

TEST_F(TransientBarTest, ABarHidesAfterItsDuration)
{
    for (qint64 duration : {qint64(2000), TransientBar::kDefaultDurationMs, qint64(7000)}) {
        // A QPointer turns null when its object is deleted, so the test can see both the hiding
        // and the later deletion.
        QPointer<TransientBar> bar = showBar(root, QStringLiteral("SAR marker sent to room"), BarKind::success, duration);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->durationMs(), duration);
        // One millisecond short of the duration the bar still stands: at 1999 of 2000 it is
        // current, at 2000 it is gone.
        clock.advance(duration - 1);
        EXPECT_EQ(TransientBar::current(root), bar) << duration;
        clock.advance(1);
        EXPECT_EQ(TransientBar::current(root), nullptr) << duration;
        flush();
        EXPECT_FALSE(bar);
    }
    EXPECT_EQ(TransientBar::kDefaultDurationMs, 4000);
}

TEST_F(TransientBarTest, ANewBarReplacesTheOneShownAndKeepsItsOwnDuration)
{
    QPointer<TransientBar> first = showBar(root, QStringLiteral("first"), BarKind::info, 2000);
    // The first bar is due at 2000. The second is shown at 1500 and so is due at 3500; the checks
    // below fall at 2500 and 3500.
    clock.advance(1500);
    TransientBar *second = showBar(root, QStringLiteral("second"), BarKind::error, 2000);
    // The replaced bar may be deleted already or just marked as dismissed; both count as replaced.
    EXPECT_TRUE(!first || first->isDismissed());
    EXPECT_EQ(TransientBar::current(root), second);
    clock.advance(1000);
    EXPECT_EQ(TransientBar::current(root), second) << "the first bar's timer must not hide the second";
    clock.advance(1000);
    EXPECT_EQ(TransientBar::current(root), nullptr);
}

TEST_F(TransientBarTest, TheActionHidesTheBarThenRuns)
{
    // Starts false, so an action that does not run at all fails the test as well.
    bool barGoneWhenRun = false;
    TransientBar *bar = showBar(root, QStringLiteral("Message deleted"), BarKind::neutral, 4000,
                                BarAction{.text = QStringLiteral("Undo"), .onPressed = [&] {
                                              barGoneWhenRun = TransientBar::current(root) == nullptr;
                                          }});
    ASSERT_NE(bar->actionButton(), nullptr);
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(barGoneWhenRun);
}

TEST_F(TransientBarTest, KindsHaveTheirFixedColours)
{
    struct Case {
        BarKind kind;
        QColor background;
        QColor text;
        const char *styleName;
    };
    // Warning is the one kind here with black text. Each showBar call replaces the bar of the
    // previous round.
    for (const Case &c : {Case{BarKind::error, QColor(0xD3, 0x2F, 0x2F), Qt::white, "red"},
                          Case{BarKind::success, QColor(0x2E, 0x7D, 0x32), Qt::white, "green"},
                          Case{BarKind::warning, QColor(0xF5, 0x7C, 0x00), Qt::black, "orange"},
                          Case{BarKind::info, QColor(0x15, 0x65, 0xC0), Qt::white, "blue"}}) {
        EXPECT_EQ(TransientBar::backgroundColor(c.kind), c.background);
        EXPECT_EQ(TransientBar::textColor(c.kind), c.text);
        TransientBar *bar = showBar(root, QStringLiteral("text"), c.kind);
        EXPECT_EQ(bar->property("transientBar").toString(), QLatin1String(c.styleName));
    }
    // Neutral has no fixed colours: it follows the current scheme, so it is compared with that.
    EXPECT_EQ(TransientBar::backgroundColor(BarKind::neutral), scheme().inverseSurface);
    EXPECT_EQ(TransientBar::textColor(BarKind::neutral), scheme().onInverseSurface);
}

TEST_F(TransientBarTest, ABarOutlivesThePageThatShowedItAndSitsAboveTheBottomBar)
{
    auto *page = new Scaffold;
    auto *tabs = new BottomNavBar;
    tabs->addTab(QStringLiteral("message"), QStringLiteral("Messages"));
    page->setBottomBar(tabs);
    page->setBody(new QLabel(QStringLiteral("body")));
    navigator->push(page);
    flush();
    TransientBar *bar = showBar(page, QStringLiteral("Export failed"), BarKind::error);
    // geometry() is in the coordinates of the bar's parent, so this comparison takes the bar to
    // lie directly in the navigator.
    EXPECT_LE(bar->geometry().bottom(), tabs->mapTo(navigator, QPoint(0, 0)).y());

    navigator->pop();
    flush();
    EXPECT_EQ(TransientBar::current(root), bar);
    // Popping a page leaves the bar, but replacing the root removes it. The last lookup goes
    // through the navigator because root has been replaced by then.
    navigator->resetRoot(new QWidget);
    EXPECT_EQ(TransientBar::current(navigator), nullptr);
}

// The result bar of an action at the end of a list leaves the action's buttons in sight, and its
// room below the list goes with it.
TEST_F(TransientBarTest, ABarKeepsTheButtonsItAnswersInSightAboveIt)
{
    auto *page = new Scaffold;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    for (int i = 0; i < 30; ++i)
        column->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
    auto *button = new QPushButton(QStringLiteral("Load Sample Data"));
    column->addWidget(button);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    page->setBody(scroll);
    navigator->push(page);
    flush();
    // The maximum is known once the flush above has laid out the rows, and the new position needs
    // another flush to take effect.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    flush();
    const QMargins before = body->contentsMargins();

    TransientBar *bar = showBar(button, QStringLiteral("Loaded 5 team members"), BarKind::success);
    // Computed anew at each call, because keepClear moves the button.
    const auto buttonBottom = [&] { return button->mapTo(navigator, QPoint(0, button->height())).y(); };
    ASSERT_GT(buttonBottom(), bar->geometry().top()) << "the fixture must start with the bar over the button";
    bar->keepClear(button);
    flush();
    EXPECT_LE(buttonBottom(), bar->geometry().top());

    // Another bar brings room of its own, not more.
    TransientBar *next = showBar(button, QStringLiteral("All data cleared"), BarKind::warning);
    next->keepClear(button);
    flush();
    EXPECT_LE(buttonBottom(), next->geometry().top());
    // The room may reach from the bar's top to the navigator's bottom, plus 12. With a navigator
    // 700 high and a bar top at 640 that is 72 at most; room left over from the first bar would
    // push it past this.
    EXPECT_LE(body->contentsMargins().bottom() - before.bottom(), navigator->height() - next->geometry().top() + 12);
    // Dismissing has to give the room back, so the margins end exactly as they were before the
    // first bar.
    next->dismiss();
    flush();
    EXPECT_EQ(body->contentsMargins(), before);
}
