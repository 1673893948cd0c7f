/*
 * Tests timers and delays on a ManualClock, whose time moves only in advance, so that exact due
 * times can be checked without waiting. ScopedClock makes such a clock the one that
 * Clock::instance() returns, which OneShotTimer and delay use without being handed a clock. The
 * last test runs the system clock on the real event loop.
 */
#include "core/clock.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using bw::ManualClock;
using bw::OneShotTimer;
using bw::ScopedClock;

TEST(ManualClock, FiresTimersInDueOrderWithClockAtDueTime)
{
    ManualClock clock(1000);
    std::vector<std::pair<int, qint64>> fired;
    // Started in another order than they fall due, so that order of starting cannot pass for order
    // of firing.
    clock.startTimer(300, nullptr, [&] { fired.push_back({3, clock.nowMs()}); });
    clock.startTimer(100, nullptr, [&] { fired.push_back({1, clock.nowMs()}); });
    clock.startTimer(200, nullptr, [&] {
        fired.push_back({2, clock.nowMs()});
        // A timer started from a callback fires in the same advance when it falls due in range.
        clock.startTimer(50, nullptr, [&] { fired.push_back({4, clock.nowMs()}); });
    });
    // Moves to 1299, one short of the timer due at 1300. The one started at 1200 is due at 1250
    // and so still fires in this call.
    clock.advance(299);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(1, qint64(1100)));
    EXPECT_EQ(fired[1], std::make_pair(2, qint64(1200)));
    EXPECT_EQ(fired[2], std::make_pair(4, qint64(1250)));
    EXPECT_EQ(clock.nowMs(), 1299);
    clock.advance(1);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(ManualClock, CancelledTimerAndDeadContextNeverFire)
{
    ManualClock clock;
    int calls = 0;
    auto id = clock.startTimer(10, nullptr, [&] { ++calls; });
    clock.cancelTimer(id);
    auto context = std::make_unique<QObject>();
    clock.startTimer(10, context.get(), [&] { ++calls; });
    // The context is destroyed before the timer is due, which must silence the callback.
    context.reset();
    clock.advance(100);
    EXPECT_EQ(calls, 0);
}

TEST(OneShotTimer, DiesWithItsOwnerAndCanBeRestarted)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    int calls = 0;
    {
        // Destroyed at time 0, long before it is due at 100.
        OneShotTimer timer(100, [&] { ++calls; });
        EXPECT_TRUE(timer.isActive());
    }
    clock.advance(200);
    EXPECT_EQ(calls, 0);

    OneShotTimer timer;
    timer.start(100, [&] { calls += 1; });
    timer.start(300, [&] { calls += 10; }); // replaces the first
    // The time is now 350. The replaced timer would have fired at 300; the second, started at 200,
    // is due at 500.
    clock.advance(150);
    EXPECT_EQ(calls, 0);
    clock.advance(200);
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(timer.isActive());
}

namespace {
// The vector is held by reference across both waits, so it must outlive the coroutine.
QCoro::Task<int> waitTwice(std::vector<qint64> &seen)
{
    co_await bw::delay(100);
    seen.push_back(bw::Clock::instance().nowMs());
    co_await bw::delay(250);
    seen.push_back(bw::Clock::instance().nowMs());
    co_return 7;
}
} // namespace

TEST(Delay, ResumesOnVirtualTime)
{
    ManualClock clock(0);
    ScopedClock scoped(clock);
    std::vector<qint64> seen;
    int result = 0;
    bool done = false;
    QCoro::connect(waitTwice(seen), qApp, [&](int value) {
        result = value;
        done = true;
    });
    clock.advance(99);
    EXPECT_TRUE(seen.empty());
    clock.advance(1);
    EXPECT_EQ(seen, (std::vector<qint64>{100}));
    // Goes on to 1100, well past the second wait's end at 350; seeing 350 shows that the coroutine
    // resumes at its due time and not at the end of the advance.
    clock.advance(1000);
    // Lets anything still queued in the event loop run before the result is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<qint64>{100, 350}));
    EXPECT_TRUE(done);
    EXPECT_EQ(result, 7);
}

TEST(SystemClock, TimerFiresOnTheEventLoop)
{
    bw::SystemClock clock;
    bool fired = false;
    clock.startTimer(5, nullptr, [&] { fired = true; });
    // The callback needs a turn of the event loop, so it cannot have run inside startTimer.
    EXPECT_FALSE(fired);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
}
