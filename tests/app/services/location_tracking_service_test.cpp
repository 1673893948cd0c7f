/*
 * Drives the location tracking service with a scripted position source, a radio link that records
 * what it is asked to send, a temporary preference store and a clock moved by hand. A typical test
 * initialises the service with the link, starts tracking, emits fixes through the fake source and
 * then compares the link's record, the callback results, the stored settings and the log lines.
 * Initialising has to come before starting, and a failed or refused start must leave no stream
 * behind. The last tests put the background service on top of the same tracking service and check
 * that both share one run.
 */
#include "services/location_tracking_service.h"

#include "core/clock.h"
#include "core/logging.h"
#include "models/lat_lng.h"
#include "services/background_location_service.h"
#include "support/await_task.h"
#include "support/fake_location_service.h"
#include "support/fake_position_link.h"
#include "support/task_probe.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using bw::Position;
using bw::test::awaitTask;
using bw::test::FakeLocationService;
using bw::test::FakePositionLink;
using bw::test::probe;

namespace {

const LatLng origin{46.0, 14.0};

// Members are constructed in the order they are declared, so the clock and the fake source exist
// before the scoped objects that take them, and the service comes after all of these. It is also
// destroyed before them. Keep that order when adding members.
class LocationTrackingTest : public ::testing::Test {
protected:
    // The callbacks are set here and not in startTracking(), so tests that call the service before
    // initialize() also collect their errors and state changes. Broadcasts are reduced to their
    // coordinates so that whole lists can be compared.
    LocationTrackingTest()
    {
        service.onTrackingError.set([this](const QString &text) { errors.append(text); });
        service.onPositionBroadcast.set([this](const Position &p) { broadcasts.append({p.latitude, p.longitude}); });
        service.onTrackingStateChanged.set([this](bool started) { states.append(started); });
    }

    // Initialised with a connected radio and tracking; the initial single fix answers at once.
    void startTracking(LocationTrackingService::StartOptions options = {})
    {
        // A failed ASSERT in this helper returns only from the helper. The calling test goes on
        // and will probably fail again at its next check, so look at the first failure.
        ASSERT_TRUE(awaitTask(service.initialize(link)));
        // The answer is queued before the start because the start itself asks for a single fix.
        // That fix is not sent to the radio: tests that emit one position afterwards find exactly
        // one entry in link->sent.
        location.currentPositionAnswers.push_back(FakeLocationService::at(origin.latitude, origin.longitude));
        ASSERT_TRUE(awaitTask(service.startTracking(options)));
    }

    void emitAt(const LatLng &position) { location.emitPosition(FakeLocationService::at(position.latitude, position.longitude)); }

    // The smallest latitude north of `from` that the location service puts at least `metres` away.
    LatLng northOf(const LatLng &from, double metres) const
    {
        // Distances come from the location source itself, so the boundary found here is not
        // shifted by a second formula with different rounding.
        const auto distance = [&](double latitude) {
            return location.distanceBetween(from.latitude, from.longitude, latitude, from.longitude);
        };
        constexpr double inf = std::numeric_limits<double>::infinity();
        // A first guess from arc length over radius, turned into degrees: 100 m gives about
        // 0.000898 degrees. Rounding can leave it slightly short or slightly long, which the two
        // loops correct one representable double at a time.
        double latitude = from.latitude + metres / 6'378'137.0 * 180.0 / std::numbers::pi;
        while (distance(latitude) < metres)
            latitude = std::nextafter(latitude, inf);
        // Takes back any excess while the next lower value still reaches the distance. Without
        // this step a case such as "exactly the maximum distance" could pass by overshooting and
        // would not test the boundary.
        while (distance(std::nextafter(latitude, -inf)) >= metres)
            latitude = std::nextafter(latitude, -inf);
        return {latitude, from.longitude};
    }

    // The optional keeps "never stored" apart from "stored false": an empty result compares
    // unequal to both true and false, so checks against false also prove that something was
    // written.
    std::optional<bool> storedTrackingFlag() { return prefs->getBool(QStringLiteral("background_tracking_enabled")); }

    bw::test::TempPreferenceStore prefs;
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    FakeLocationService location;
    bw::test::ScopedLocationService scopedLocation{location};
    bw::LogCapture log;
    // Shared with the service, so a test can change `connected` or `answers` here and the service
    // meets the change at its next use of the link.
    std::shared_ptr<FakePositionLink> link = std::make_shared<FakePositionLink>();
    LocationTrackingService service;
    QStringList errors;
    QList<LatLng> broadcasts;
    QList<bool> states;
};

// A fix goes out when it is at least the maximum distance from the last broadcast, whatever the
// time, or when it is at least the minimum distance away and the interval has passed. With the
// defaults that means 100 m, or 5 m together with 30 s.
TEST_F(LocationTrackingTest, TheBroadcastRule)
{
    struct Case {
        const char *name;
        double metres;
        qint64 afterMs;
        bool broadcasts;
    };
    // The rows sit on both sides of each limit. 99.9 m after 29 s misses both the maximum distance
    // and the interval, so it is held; 50 m is held at 29'999 ms and goes at 30'000 ms; 4.99 m is
    // held although the interval is met.
    const Case cases[] = {
        {"far moves go at once", 120, 0, true},
        {"exactly the maximum distance", 100, 0, true},
        {"just under the maximum", 99.9, 29'000, false},
        {"a medium move waits for the interval", 50, 29'999, false},
        {"a medium move after the interval", 50, 30'000, true},
        {"exactly the minimum distance and interval", 5, 30'000, true},
        {"just under the minimum distance", 4.99, 30'000, false},
        {"a tiny move never goes", 3, 3'600'000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own service, but the preference store is shared, so later cases load
        // the last position an earlier one stored. The check on the first fix shows that this does
        // not hold it back.
        LocationTrackingService fresh;
        int sent = 0;
        fresh.onPositionBroadcast.set([&](const Position &) { ++sent; });
        ASSERT_TRUE(awaitTask(fresh.initialize(link)));
        location.currentPositionAnswers.push_back(FakeLocationService::at(origin.latitude, origin.longitude));
        ASSERT_TRUE(awaitTask(fresh.startTracking()));

        // Fixes the reference for the case: distance now counts from origin and time from the
        // present reading of the clock.
        emitAt(origin);
        ASSERT_EQ(sent, 1) << "the first fix of a run is sent";
        clock.advance(c.afterMs);
        const LatLng next = northOf(origin, c.metres);
        emitAt(next);
        EXPECT_EQ(sent, c.broadcasts ? 2 : 1);
        // The current position follows each fix here, including those that are not broadcast.
        EXPECT_EQ(fresh.currentPosition()->latitude, next.latitude);
        // Ends the stream while `fresh` and the counter its callback refers to still exist; both
        // are gone after this pass of the loop.
        awaitTask(fresh.stopTracking());
    }
}

TEST_F(LocationTrackingTest, ABroadcastIsRememberedAndStored)
{
    startTracking();
    emitAt(origin);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent.front(), std::make_pair(origin.latitude, origin.longitude));
    EXPECT_EQ(broadcasts, QList<LatLng>{origin});
    EXPECT_EQ(service.lastBroadcastTime(), clock.now());
    EXPECT_EQ(prefs->getDouble(QStringLiteral("background_last_lat")), origin.latitude);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("background_last_lon")), origin.longitude);

    // 20 m is above the minimum of 5 m, but 10 s is short of the 30 s interval and 20 m is short
    // of 100 m, so the fix is held. The log must show both measured values and the decision.
    clock.advance(10'000);
    emitAt(northOf(origin, 20));
    EXPECT_TRUE(log.contains(QStringLiteral("   Distance from last broadcast: 20.0m")));
    EXPECT_TRUE(log.contains(QStringLiteral("   Time since last broadcast: 10s")));
    EXPECT_TRUE(log.contains(QStringLiteral("   ⏸️ Not broadcasting: thresholds not met")));
    EXPECT_EQ(link->sent.size(), 1u);
}

// Only the position survives in the store, not the time of its broadcast. The service must
// therefore cope with a last position that has no age.
TEST_F(LocationTrackingTest, ALoadedLastPositionWithoutTimeDoesNotHoldBackTheNextBroadcast)
{
    prefs->setDouble(QStringLiteral("background_last_lat"), origin.latitude);
    prefs->setDouble(QStringLiteral("background_last_lon"), origin.longitude);
    link->answers = {false}; // the radio refuses the initial position
    startTracking();
    ASSERT_TRUE(service.lastBroadcastPosition());
    EXPECT_EQ(service.lastBroadcastPosition()->latitude, origin.latitude);
    EXPECT_FALSE(service.lastBroadcastTime());

    // The link records this attempt although it refuses it, so link->sent counts tries while
    // `broadcasts` counts successes. A refused try must not set a broadcast time either, or the
    // next fix, one metre away, would be held back.
    emitAt(origin);
    EXPECT_TRUE(broadcasts.isEmpty());
    log.clear();
    // One metre from the loaded position, at once: no thresholds apply without a broadcast time.
    emitAt(northOf(origin, 1));
    EXPECT_EQ(link->sent.size(), 2u);
    EXPECT_EQ(broadcasts.size(), 1);
    // The missing distance line shows that the thresholds were not evaluated at all, rather than
    // evaluated and met. The log was cleared before the fix, so older lines cannot interfere.
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("   Distance from last broadcast")));
}

TEST_F(LocationTrackingTest, WithoutARadioEveryFixOnlyWarns)
{
    // Set before the start, because the notice about disabled broadcasts is logged while tracking
    // starts.
    link->connected = false;
    startTracking();
    EXPECT_TRUE(log.contains(
        QStringLiteral("ℹ️ [LocationTracking] Starting GPS tracking without BLE connection (broadcasts disabled)")));
    int updates = 0;
    service.onPositionUpdate.set([&](const Position &) { ++updates; });
    emitAt(origin);
    // 500 m is far beyond the maximum distance, so only the missing connection can keep this fix
    // from being sent. Listeners for position updates still get both fixes, which lets a map
    // follow the user without a radio.
    emitAt(northOf(origin, 500));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(log.lines().count(QStringLiteral("⚠️ [LocationTracking] Cannot set initial position: BLE not connected")), 2);
    EXPECT_TRUE(link->sent.empty());
    EXPECT_FALSE(service.lastBroadcastPosition());
}

// The position source takes its filter as an int, while the threshold is a double. The fraction is
// dropped only for the stream; the service, the store and the log keep 10.9.
TEST_F(LocationTrackingTest, TheStreamFilterIsTheThresholdInWholeMetres)
{
    startTracking({.distanceThreshold = 10.9});
    ASSERT_EQ(location.streamFilters.size(), 1u);
    EXPECT_EQ(location.streamFilters.back(), 10);
    EXPECT_EQ(service.distanceThreshold, 10.9);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("map_gps_update_distance")), 10.9);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [LocationTracking] Tracking started with 10.9m threshold")));

    // Converting a NaN or an out-of-range double to int is undefined behaviour in C++, so the
    // helper has to limit the value first: -3 and NaN become 0, and 1e30 becomes the largest int.
    EXPECT_EQ(LocationTrackingService::streamDistanceFilter(-3), 0);
    EXPECT_EQ(LocationTrackingService::streamDistanceFilter(std::nan("")), 0);
    EXPECT_EQ(LocationTrackingService::streamDistanceFilter(1e30), std::numeric_limits<int>::max());
}

// The stored flag records what the user wants, not whether a stream is running, so the two may
// differ. Of the stops tried here, only the user's writes false.
TEST_F(LocationTrackingTest, TheStoredFlagIsTheUsersChoice)
{
    // A start stores true (also from the stopped state), the user's stop false.
    startTracking();
    EXPECT_TRUE(service.isTracking());
    EXPECT_EQ(storedTrackingFlag(), true);
    EXPECT_EQ(states, QList<bool>{true});

    // A second start replaces the stream: one runs.
    ASSERT_TRUE(awaitTask(service.startTracking()));
    EXPECT_EQ(location.activeStreams(), 1);
    EXPECT_EQ(storedTrackingFlag(), true);

    // A lost link stops the stream but keeps the choice, also through a save meanwhile.
    awaitTask(service.stopTracking(TrackingStopReason::linkLost));
    EXPECT_FALSE(service.isTracking());
    // The pause is a state of its own: tracking is off, yet the service remembers that the link
    // caused it. The user's stop further down clears it.
    EXPECT_TRUE(service.isPausedByLink());
    EXPECT_EQ(location.activeStreams(), 0);
    awaitTask(service.saveSettings());
    EXPECT_EQ(storedTrackingFlag(), true);

    awaitTask(service.stopTracking());
    EXPECT_FALSE(service.isPausedByLink());
    EXPECT_EQ(storedTrackingFlag(), false);
    // The second start reports true again with no false in between. The lost link and the user's
    // stop each report false, the latter although the stream had already ended.
    EXPECT_EQ(states, (QList<bool>{true, true, false, false}));

    // A start that fails leaves the choice as it was.
    location.streamStartError = QStringLiteral("No location source available");
    EXPECT_FALSE(awaitTask(service.startTracking()));
    EXPECT_EQ(storedTrackingFlag(), false);
}

TEST_F(LocationTrackingTest, EveryRunSendsItsFirstFixAtOnce)
{
    startTracking();
    emitAt(origin);
    ASSERT_EQ(link->sent.size(), 1u);
    awaitTask(service.stopTracking());
    emitAt(origin);
    EXPECT_EQ(link->sent.size(), 1u) << "a stopped run sends nothing";

    // The next run's first fix goes at once, though it is next to the last broadcast.
    for (const TrackingStopReason reason : {TrackingStopReason::user, TrackingStopReason::linkLost}) {
        ASSERT_TRUE(awaitTask(service.startTracking()));
        // The link's record grows across runs, so each pass counts from its present size.
        const std::size_t before = link->sent.size();
        // One metre from origin with the clock standing still would fail both thresholds. It goes
        // out only because it is the first fix of its run; the next one, a metre further, is held.
        emitAt(northOf(origin, 1));
        EXPECT_EQ(link->sent.size(), before + 1);
        emitAt(northOf(origin, 2));
        EXPECT_EQ(link->sent.size(), before + 1) << "later fixes go through the rule";
        awaitTask(service.stopTracking(reason));
    }
}

// A start can fail in two ways. If the stream never opens, no state change is reported; if it
// opens and is refused later, listeners see true and then false. Both ways give the user the same
// error text.
TEST_F(LocationTrackingTest, TrackingThatGetsNoPositionsIsNotReportedAsStarted)
{
    ASSERT_TRUE(awaitTask(service.initialize(link)));
    location.streamStartError = QStringLiteral("Location access denied");
    EXPECT_FALSE(awaitTask(service.startTracking()));
    EXPECT_FALSE(service.isTracking());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Failed to start GPS tracking: Location access denied")});
    EXPECT_TRUE(states.isEmpty());

    // Refused after the start: the stream has ended, so tracking has too; the choice stays.
    location.streamStartError.reset();
    errors.clear();
    ASSERT_TRUE(awaitTask(service.startTracking()));
    // This ends the stream with an error, unlike emitStreamError(), which reports an error and
    // leaves the stream running. Here the service must drop out of tracking by itself.
    location.endStreams(QStringLiteral("Location access denied"));
    EXPECT_FALSE(service.isTracking());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Failed to start GPS tracking: Location access denied")});
    EXPECT_EQ(states, (QList<bool>{true, false}));
    EXPECT_EQ(storedTrackingFlag(), true);
    ASSERT_TRUE(awaitTask(service.startTracking())) << "a later start may succeed";
    EXPECT_EQ(location.activeStreams(), 1);
}

// The flag may be left over from an earlier run of the program, so a stop has to write false and
// report the state even if this service never started and was never initialised.
TEST_F(LocationTrackingTest, StopWritesFalseEvenWhenNothingRan)
{
    prefs->setBool(QStringLiteral("background_tracking_enabled"), true);
    awaitTask(service.stopTracking());
    EXPECT_EQ(storedTrackingFlag(), false);
    EXPECT_EQ(states, QList<bool>{false});
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [LocationTracking] Tracking stopped")));
}

TEST_F(LocationTrackingTest, StartBeforeInitializeIsRefused)
{
    EXPECT_FALSE(awaitTask(service.startTracking()));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Location tracking service not initialized")});
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [LocationTracking] Service not initialized")));
    // The refusal comes before the position source is touched: no stream was requested.
    EXPECT_TRUE(location.streamFilters.empty());
    EXPECT_FALSE(service.isTracking());
}

TEST_F(LocationTrackingTest, Permissions)
{
    using P = bw::LocationPermission;
    struct Case {
        bool serviceEnabled;
        P before;
        P afterRequest;
        bool granted;
        int requests;
        QString error;
    };
    // The switch for location services is checked first, so the first row fails despite a valid
    // permission. Only `denied` leads to a request. With `deniedForever` no request is made, which
    // is why the last row stays refused although a request would have been granted.
    const Case cases[] = {
        {false, P::whileInUse, P::whileInUse, false, 0, QStringLiteral("Location services are disabled")},
        {true, P::whileInUse, P::whileInUse, true, 0, {}},
        {true, P::always, P::always, true, 0, {}},
        {true, P::denied, P::whileInUse, true, 1, {}},
        {true, P::denied, P::denied, false, 1, QStringLiteral("Location permission denied")},
        {true, P::denied, P::deniedForever, false, 1,
         QStringLiteral("Location permission permanently denied. Please enable in settings.")},
        {true, P::deniedForever, P::whileInUse, false, 0,
         QStringLiteral("Location permission permanently denied. Please enable in settings.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString() + " requests " + std::to_string(c.requests));
        location.serviceEnabled = c.serviceEnabled;
        location.permission = c.before;
        location.permissionAfterRequest = c.afterRequest;
        // The fake is shared by all rows, so its counter has to start from zero in each.
        location.permissionRequests = 0;
        errors.clear();
        log.clear();
        EXPECT_EQ(awaitTask(service.requestPermissions()), c.granted);
        EXPECT_EQ(location.permissionRequests, c.requests);
        EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_EQ(log.contains(QStringLiteral("✅ [LocationTracking] Location permissions granted")), c.granted);
    }

    location.serviceEnabled = true;
    // An exception from the position source must turn into a false result and an error message
    // instead of escaping to the caller.
    location.throwOnCheckPermission = true;
    errors.clear();
    EXPECT_FALSE(awaitTask(service.requestPermissions()));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Failed to start GPS tracking: Location service unavailable")});

    // A refused permission refuses the start.
    location.throwOnCheckPermission = false;
    location.permission = P::deniedForever;
    // Without this call the start would be refused for not being initialised, and the test would
    // say nothing about the permission.
    awaitTask(service.initialize(link));
    EXPECT_FALSE(awaitTask(service.startTracking()));
    EXPECT_TRUE(location.streamFilters.empty());
}

TEST_F(LocationTrackingTest, ASingleFixRetriesAfterTwoAndFourSeconds)
{
    // probe() lets the task run without waiting for it, so the test can move the clock while the
    // fix is still pending. No answers are queued, so each attempt fails. The attempts start at 0,
    // 2'000 and 6'000 ms.
    auto fix = probe(service.getCurrentPosition());
    EXPECT_EQ(location.currentPositionTimeLimits, std::vector<int>{15'000});
    // Stopping one millisecond short and then taking the last step pins each delay exactly.
    clock.advance(1'999);
    EXPECT_EQ(location.currentPositionTimeLimits.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(location.currentPositionTimeLimits.size(), 2u);
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 [LocationTracking] Retry attempt 1/2")));
    clock.advance(3'999);
    EXPECT_EQ(location.currentPositionTimeLimits.size(), 2u);
    EXPECT_TRUE(errors.isEmpty());
    clock.advance(1);
    ASSERT_TRUE(fix->succeeded());
    // Running out of retries is a normal result without a position, not an exception. The user
    // sees one message at the end and none for the attempts before it.
    EXPECT_FALSE(*fix->value);
    EXPECT_EQ(location.currentPositionTimeLimits.size(), 3u);
    EXPECT_EQ(errors, QStringList{QStringLiteral("GPS signal weak. Position stream will continue trying...")});
    EXPECT_TRUE(log.containsPrefix(
        QStringLiteral("❌ [LocationTracking] Failed to get position after 2 retries: TimeoutException")));
}

// One retry means two attempts, both with the caller's time limit. A failure that is not a
// time-out gets a message about device settings instead of one about a weak signal.
TEST_F(LocationTrackingTest, OneRetryAndAnErrorThatIsNoTimeOut)
{
    location.currentPositionAnswers = {QStringLiteral("Provider gone"), QStringLiteral("Provider gone")};
    auto fix = probe(service.getCurrentPosition({.retryCount = 1, .timeLimitMs = 10'000}));
    clock.advance(2'000);
    ASSERT_TRUE(fix->done);
    EXPECT_EQ(location.currentPositionTimeLimits, (std::vector<int>{10'000, 10'000}));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Failed to get GPS position. Check device settings.")});
    // No retry timer may stay behind after the final attempt.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(LocationTrackingTest, ASingleFixAfterARetryIsKept)
{
    location.currentPositionAnswers = {QStringLiteral("TimeoutException: none yet"), FakeLocationService::at(46.5, 14.5)};
    auto fix = probe(service.getCurrentPosition());
    clock.advance(2'000);
    // `done` is tested first because the value is read only after that; the second test asks
    // whether the finished task really holds a position.
    ASSERT_TRUE(fix->done && *fix->value);
    EXPECT_EQ((*fix->value)->latitude, 46.5);
    EXPECT_EQ(service.currentPosition()->latitude, 46.5);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [LocationTracking] Position acquired after 1 retries")));
    EXPECT_TRUE(errors.isEmpty());
}

// A single error on the stream is not the end of it: tracking stays on and the next fix is still
// broadcast.
TEST_F(LocationTrackingTest, StreamErrorsAreReportedAndTheStreamGoesOn)
{
    startTracking();
    location.emitStreamError(QStringLiteral("fix lost"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("GPS stream error. Retrying...")});
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [LocationTracking] Position stream error: fix lost")));
    EXPECT_TRUE(service.isTracking());
    emitAt(origin);
    EXPECT_EQ(link->sent.size(), 1u);
}

TEST_F(LocationTrackingTest, AThresholdChangeRestartsARunningStream)
{
    startTracking();
    awaitTask(service.updateDistanceThreshold(25));
    // The 10 comes from the default start options, the 25 from the change. The running stream is
    // replaced, not joined by a second one, and listeners see this as a stop followed by a start.
    EXPECT_EQ(location.streamFilters, (std::vector<int>{10, 25}));
    EXPECT_EQ(location.activeStreams(), 1);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("map_gps_update_distance")), 25.0);
    EXPECT_EQ(states, (QList<bool>{true, false, true}));

    awaitTask(service.stopTracking());
    // With tracking stopped, a new threshold must not open a stream, so the count of filters stays
    // at two.
    awaitTask(service.updateDistanceThreshold(7));
    EXPECT_EQ(location.streamFilters.size(), 2u);
    EXPECT_FALSE(service.isTracking());
}

TEST_F(LocationTrackingTest, StoredThresholdsAreReadAndBadOnesFallBack)
{
    prefs->setDouble(QStringLiteral("map_gps_min_distance"), 12.0);
    prefs->setDouble(QStringLiteral("map_gps_max_distance"), 250.0);
    prefs->setInt(QStringLiteral("map_gps_min_time_interval"), 90);
    prefs->setDouble(QStringLiteral("map_gps_update_distance"), 3.0);
    awaitTask(service.initialize(link));
    EXPECT_EQ(service.minDistance, 12.0);
    EXPECT_EQ(service.maxDistance, 250.0);
    EXPECT_EQ(service.minTimeInterval, 90);
    EXPECT_EQ(service.distanceThreshold, 3.0);
    EXPECT_TRUE(log.contains(QStringLiteral("    Min time interval: 90s")));

    // Wrong types and values out of range: the defaults, each with a line.
    prefs->setString(QStringLiteral("map_gps_min_distance"), QStringLiteral("five"));
    prefs->setDouble(QStringLiteral("map_gps_max_distance"), -1.0);
    // The interval is a whole number of seconds. Cutting 30.5 down would also give the default of
    // 30, so the value alone cannot show that it was rejected; the number of warnings below does.
    prefs->setDouble(QStringLiteral("map_gps_min_time_interval"), 30.5);
    prefs->setDouble(QStringLiteral("map_gps_update_distance"), 1e12);
    prefs->setString(QStringLiteral("background_last_lat"), QStringLiteral("46"));
    prefs->setDouble(QStringLiteral("background_last_lon"), 14.0);
    log.clear();
    // Initialising again reads the store afresh. The service still holds 12, 250, 90 and 3 from
    // the first read, so a rejected setting has to be reset to its default, not just skipped.
    awaitTask(service.initialize(link));
    EXPECT_EQ(service.minDistance, 5.0);
    EXPECT_EQ(service.maxDistance, 100.0);
    EXPECT_EQ(service.minTimeInterval, 30);
    EXPECT_EQ(service.distanceThreshold, 10.0);
    EXPECT_FALSE(service.lastBroadcastPosition());
    // Four settings and the latitude of the last position are bad, which makes five lines. The
    // longitude is valid, but without a latitude no position is loaded.
    EXPECT_EQ(log.lines().filter(QStringLiteral("⚠️ [LocationTracking] Ignoring stored")).size(), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [LocationTracking] Service initialized")));

    // An unusable store: defaults too, and tracking still starts.
    prefs->setFailing(true);
    awaitTask(service.initialize(link));
    EXPECT_EQ(service.minDistance, 5.0);
    EXPECT_TRUE(awaitTask(service.startTracking()));
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [LocationTracking] Error saving settings: ")));
}

TEST_F(LocationTrackingTest, SavedSettingsReadBack)
{
    awaitTask(service.initialize(link));
    // Each value differs from its default, so the second service can match only by reading what
    // was saved.
    service.minDistance = 12;
    service.maxDistance = 40;
    service.minTimeInterval = 600;
    service.distanceThreshold = 12;
    awaitTask(service.saveSettings());

    LocationTrackingService restarted;
    awaitTask(restarted.loadSettings());
    EXPECT_EQ(restarted.minDistance, 12.0);
    EXPECT_EQ(restarted.maxDistance, 40.0);
    EXPECT_EQ(restarted.minTimeInterval, 600);
    EXPECT_EQ(restarted.distanceThreshold, 12.0);
}

// set() returns a token for the callback it installs, and clear() works only with the token of the
// callback now in place. A screen that closes late therefore cannot remove the callback of its
// successor.
TEST_F(LocationTrackingTest, OnlyTheOwnerOfACallbackClearsIt)
{
    QStringList calls;
    service.onPositionUpdate.set([&](const Position &) { calls.append(QStringLiteral("app")); });
    // Two map tabs in turn wrap what they find; the older one goes first.
    const auto wrap = [&](const QString &name) {
        const auto previous = service.onPositionUpdate.get();
        // `previous` and `name` are captured by value because both end with the call to wrap(),
        // while the callback lives on. Calling `previous` first gives the order app, older tab,
        // newer tab.
        return service.onPositionUpdate.set([&, previous, name](const Position &p) {
            if (previous)
                previous(p);
            calls.append(name);
        });
    };
    const auto older = wrap(QStringLiteral("older tab"));
    const auto newer = wrap(QStringLiteral("newer tab"));
    EXPECT_FALSE(service.onPositionUpdate.clear(older));

    startTracking();
    emitAt(origin);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("app"), QStringLiteral("older tab"), QStringLiteral("newer tab")}));

    EXPECT_TRUE(service.onPositionUpdate.clear(newer));
    // Clearing empties the slot; it does not bring back the callback that was wrapped. After this
    // not even the app's own callback runs.
    EXPECT_FALSE(service.onPositionUpdate);
    EXPECT_FALSE(service.onPositionUpdate.clear(newer));
    calls.clear();
    emitAt(origin);
    EXPECT_TRUE(calls.isEmpty());
}

// --- The background broadcaster ---------------------------------------------------------------

TEST_F(LocationTrackingTest, BackgroundTrackingNeedsALinkAndARadio)
{
    // The background service works through a pointer to the fixture's service, so whatever it
    // starts or refuses is visible there.
    BackgroundLocationService background(&service);
    EXPECT_FALSE(awaitTask(background.startTracking()));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [BackgroundLocation] Service not initialized or BLE service null")));

    background.initialize(std::shared_ptr<PositionLink>());
    EXPECT_FALSE(awaitTask(background.startTracking()));

    // Unlike tracking started directly on the service, which runs without a radio and only warns,
    // background tracking refuses to start when the link is not connected.
    link->connected = false;
    background.initialize(link);
    EXPECT_FALSE(awaitTask(background.startTracking()));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [BackgroundLocation] BLE not connected")));
    EXPECT_FALSE(service.isTracking());
}

TEST_F(LocationTrackingTest, BackgroundTrackingRunsTheSharedTracking)
{
    link->connected = true;
    BackgroundLocationService background(&service);
    background.initialize(link);
    location.currentPositionAnswers.push_back(FakeLocationService::at(origin.latitude, origin.longitude));
    EXPECT_TRUE(awaitTask(background.startTracking()));
    // Only the background service was initialised here, so its start has to initialise the shared
    // service as well.
    EXPECT_TRUE(service.isInitialized());
    EXPECT_TRUE(service.isTracking());
    emitAt(origin);
    EXPECT_EQ(link->sent.size(), 1u);

    // Already running: nothing starts twice.
    EXPECT_TRUE(awaitTask(background.startTracking()));
    // One filter means one stream was opened. Calling startTracking() on the shared service
    // directly would have replaced the stream and added a second entry.
    EXPECT_EQ(location.streamFilters.size(), 1u);

    // It ends with the shared tracking.
    awaitTask(service.stopTracking());
    // 500 m would go out at once under the distance rule, so the silence proves that the stream
    // has ended.
    emitAt(northOf(origin, 500));
    EXPECT_EQ(link->sent.size(), 1u);
}

} // namespace
