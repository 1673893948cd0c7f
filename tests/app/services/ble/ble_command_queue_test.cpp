/*
 * Checks the lock and the time-outs that let one radio command run at a time. acquire() yields
 * true when the turn comes and false when the wait ends without one; release() passes the turn on.
 * An answer is awaited separately, through expectAnswer() and extendTimeout(), and ends up in the
 * command's result. The tests with time-outs run on a manual clock, so each limit is met to the
 * millisecond.
 */
#include "services/ble/ble_command_queue.h"

#include "support/task_probe.h"

#include <gtest/gtest.h>

using bw::test::probe;

namespace {

BleCommandQueue::CommandPtr command(int sequence, qint64 timeoutMs = 5000)
{
    auto queued = std::make_shared<QueuedCommand>();
    queued->code = radio::cmd::getDeviceTime;
    queued->sequence = sequence;
    queued->timeoutMs = timeoutMs;
    return queued;
}

} // namespace

TEST(BleCommandQueue, OneCommandAtATimeInTheOrderOfArrival)
{
    BleCommandQueue queue;
    EXPECT_TRUE(queue.isFree());
    auto first = probe(queue.acquire(command(1)));
    auto second = probe(queue.acquire(command(2)));
    auto third = probe(queue.acquire(command(3)));
    EXPECT_TRUE(first->succeeded());
    EXPECT_FALSE(second->done);
    EXPECT_EQ(queue.waitingCount(), 2);
    queue.release();
    EXPECT_TRUE(second->succeeded());
    EXPECT_FALSE(third->done);
    queue.release();
    EXPECT_TRUE(third->succeeded());
    // The release before this handed the lock straight to the third command, so the queue is not
    // free although nobody waits any more.
    EXPECT_FALSE(queue.isFree());
    queue.release();
    EXPECT_TRUE(queue.isFree());
}

TEST(BleCommandQueue, NoWaiterOutlivesItsTimeOutOrTheLink)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    BleCommandQueue queue;
    auto active = command(1, 1000);
    ASSERT_TRUE(probe(queue.acquire(active))->succeeded());
    // Registers the command under its sequence without starting its timer; the first
    // extendTimeout() does that. Hence 5000 ms can pass here with a time-out of 1000.
    queue.expectAnswer(active);
    EXPECT_EQ(queue.commandAwaiting(1), active);
    clock.advance(5000);
    EXPECT_FALSE(active->result.isCompleted()) << "the wait starts once the command is written";
    queue.extendTimeout(active);
    clock.advance(999);
    EXPECT_FALSE(active->result.isCompleted());
    queue.extendTimeout(active); // an intermediate answer restarts the wait
    clock.advance(999);
    EXPECT_FALSE(active->result.isCompleted());
    clock.advance(1);
    ASSERT_TRUE(active->result.isCompleted());
    EXPECT_EQ(active->result.value()->error->kind(), radio::RadioError::Kind::timeout);
    EXPECT_FALSE(queue.commandAwaiting(1));
    queue.release();

    auto pending = command(2);
    ASSERT_TRUE(probe(queue.acquire(pending))->succeeded());
    queue.expectAnswer(pending);
    queue.extendTimeout(pending);
    auto waiting = probe(queue.acquire(command(3)));
    // Clearing ends both kinds of wait: the command awaiting its answer gets a linkClosed error,
    // and the one still queued gets false from acquire(). Neither may leave a timer behind.
    queue.clear();
    ASSERT_TRUE(pending->result.isCompleted());
    EXPECT_EQ(pending->result.value()->error->kind(), radio::RadioError::Kind::linkClosed);
    ASSERT_TRUE(waiting->succeeded());
    EXPECT_FALSE(*waiting->value); // ended before its turn
    EXPECT_EQ(clock.pendingTimerCount(), 0);

    // Disposal frees the lock even though its holder never released it.
    queue.dispose();
    EXPECT_TRUE(queue.isFree());
    EXPECT_FALSE(*probe(queue.acquire(command(4)))->value);
}

TEST(BleCommandQueue, AWaitForATurnEndsWhenTheCommandAheadNeverDoes)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    BleCommandQueue queue;
    auto endless = command(1);
    ASSERT_TRUE(probe(queue.acquire(endless))->succeeded());
    queue.expectAnswer(endless);
    auto behind = command(2);
    auto waiting = probe(queue.acquire(behind));
    auto last = probe(queue.acquire(command(3)));
    // The command ahead keeps extending its own wait, as a contact list does with every entry.
    for (qint64 waited = 0; waited + 1000 < BleCommandQueue::maxTurnWaitMs; waited += 1000) {
        queue.extendTimeout(endless);
        clock.advance(1000);
    }
    EXPECT_FALSE(waiting->done);
    clock.advance(1000);
    ASSERT_TRUE(waiting->succeeded());
    EXPECT_FALSE(*waiting->value);
    // The flag tells an expired turn from a cleared queue, since acquire() yields false for both.
    EXPECT_TRUE(behind->turnExpired);
    EXPECT_EQ(queue.waitingCount(), 0);
    ASSERT_TRUE(last->done) << "the next command queued at the same time ends with it";
    EXPECT_FALSE(*last->value);

    // A command that gets its turn in time keeps no timer of its wait.
    queue.finish(endless, CommandResult{});
    auto next = command(4);
    auto granted = probe(queue.acquire(next));
    queue.release();
    ASSERT_TRUE(granted->succeeded());
    EXPECT_TRUE(*granted->value);
    EXPECT_FALSE(next->timer.isActive());
    EXPECT_FALSE(next->turnExpired);
}
