/*
 * Exercises three small helpers directly, without a provider or a radio: the queue that pairs sent
 * messages with their ids, the table of outstanding pings, and the record of room logins. Ping
 * timeouts and login times run on a clock moved by hand, so a limit can be checked to the
 * millisecond. The login test also installs its own preference store, because the saved-password
 * check is a static call that finds its store through the global instance.
 */
#include "core/clock.h"
#include "core/logging.h"
#include "prefs/preference_store.h"
#include "providers/helpers/message_delivery_tracker.h"
#include "providers/helpers/ping_tracker.h"
#include "providers/helpers/room_login_manager.h"
#include "support/qt_printers.h"
#include "support/task_probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::test::probe;

namespace {

const QByteArray prefix = QByteArray::fromHex("0a1b2c3d4e5f");

// A preference store of its own for the length of a test.
class ScopedStore {
public:
    ScopedStore() : store(dir.filePath("prefs.json")) { bw::PreferenceStore::setInstance(&store); }
    ~ScopedStore() { bw::PreferenceStore::setInstance(nullptr); }
    // The directory has to be declared before the store: members are built in this order, and the
    // store's path is taken from the directory.
    QTemporaryDir dir;
    bw::PreferenceStore store;
};

} // namespace

TEST(MessageDeliveryTracker, PairsOldestFirstAndLetsFailedSendsLeave)
{
    MessageDeliveryTracker tracker;
    EXPECT_FALSE(tracker.popPendingMessageId());
    tracker.pushPendingMessageId("a");
    tracker.pushPendingMessageId("b");
    tracker.pushPendingMessageId("c");
    // An id can leave from the middle of the queue without disturbing its neighbours: after "b"
    // goes, "a" and "c" still come out in order.
    EXPECT_TRUE(tracker.removePendingMessageId("b"));
    EXPECT_FALSE(tracker.removePendingMessageId("b"));
    EXPECT_EQ(tracker.popPendingMessageId(), QStringLiteral("a"));
    EXPECT_EQ(tracker.popPendingMessageId(), QStringLiteral("c"));
    EXPECT_FALSE(tracker.popPendingMessageId());

    tracker.pushPendingMessageId("d");
    tracker.clearPendingMessageIds();
    EXPECT_TRUE(tracker.pendingMessageIds().isEmpty());

    tracker.mapAckTagToMessageId(255, "a");
    // Mapping a tag a second time replaces the id, so 255 now gives "c".
    tracker.mapAckTagToMessageId(255, "c");
    EXPECT_EQ(tracker.messageIdForAckTag(255), QStringLiteral("c"));
    EXPECT_FALSE(tracker.messageIdForAckTag(1));
}

TEST(PingTracker, EveryPingEndsAnsweredTimedOutReplacedOrCleared)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    PingTracker tracker;

    auto answered = tracker.registerPing(prefix, 1000);
    EXPECT_TRUE(tracker.isPending(QByteArray::fromHex("0a1b2c3d4e5f")));
    tracker.markPingSuccessful(prefix);
    EXPECT_EQ(answered.value(), true);
    tracker.markPingSuccessful(prefix); // a second answer finds nothing
    EXPECT_EQ(tracker.pendingCount(), 0);

    auto timedOut = tracker.registerPing(prefix, 1000);
    // One millisecond short of the 1000 ms limit the ping is still open; the next one completes it
    // with false.
    clock.advance(999);
    EXPECT_FALSE(timedOut.isCompleted());
    clock.advance(1);
    EXPECT_EQ(timedOut.value(), false);
    EXPECT_EQ(tracker.pendingCount(), 0);

    auto replaced = tracker.registerPing(prefix, 1000);
    // Registering the same prefix again ends the earlier ping with false, so its waiter is not
    // left hanging.
    auto replacing = tracker.registerPing(prefix, 1000);
    EXPECT_EQ(replaced.value(), false);
    EXPECT_FALSE(replacing.isCompleted());
    clock.advance(500);
    auto other = tracker.registerPing(QByteArray::fromHex("ffeeddccbbaa"), 5000);
    tracker.clearAll();
    EXPECT_EQ(replacing.value(), false);
    EXPECT_EQ(other.value(), false);
    // Clearing must cancel the timers too, not just complete the two pings.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    tracker.clearAll(); // nothing pending: nothing happens
}

TEST(RoomLoginManager, KeysStatesAndTheSavedPasswordTest)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    ScopedStore prefs;
    EXPECT_EQ(RoomLoginManager::_publicKeyPrefixToHex(prefix), "0a:1b:2c:3d:4e:5f");

    RoomLoginManager manager;
    EXPECT_FALSE(manager.getRoomLoginState(prefix));
    // A failed login creates an entry for a room that had none, so the state can be dereferenced
    // below.
    manager.handleLoginFail(prefix);
    EXPECT_FALSE(manager.getRoomLoginState(prefix)->isLoggedIn);

    ASSERT_TRUE(probe(manager.handleLoginSuccess(true, 3, prefix))->succeeded());
    auto state = manager.getRoomLoginState(prefix);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->isLoggedIn);
    EXPECT_TRUE(state->isAdmin);
    EXPECT_EQ(state->permissions, 3);
    EXPECT_EQ(state->loginTime, clock.now());
    EXPECT_FALSE(state->hasPassword);

    // Only an entry for a whole key that begins with the prefix counts; its value is not read.
    prefs.store.setString("room_password_0a1b2c3d4e5f", "too short a key");
    // The 12 prefix digits and 52 more make 64, a whole 32-byte key, so this entry fails on its
    // first two bytes alone.
    prefs.store.setString("room_password_ffff2c3d4e5f" + QString(52, '0'), "other room");
    EXPECT_FALSE(*probe(RoomLoginManager::_hasPasswordForRoom(prefix))->value);
    prefs.store.setString("room_password_0a1b2c3d4e5f" + QString(52, 'a'), "sealed");
    EXPECT_TRUE(*probe(RoomLoginManager::_hasPasswordForRoom(prefix))->value);
    ASSERT_TRUE(probe(manager.handleLoginSuccess(false, 1, prefix))->succeeded());
    EXPECT_TRUE(manager.getRoomLoginState(prefix)->hasPassword);

    bw::LogCapture logs;
    // A store that cannot be read counts as "no password": the check logs the error and still
    // completes with a value.
    prefs.store.setFailing(true);
    EXPECT_FALSE(*probe(RoomLoginManager::_hasPasswordForRoom(prefix))->value);
    EXPECT_TRUE(logs.containsPrefix("Error checking password for room: "));
    prefs.store.setFailing(false);

    manager.clearAll();
    EXPECT_FALSE(manager.getRoomLoginState(prefix));
}
