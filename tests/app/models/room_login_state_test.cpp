/*
 * Checks a room's login record, which is built by a logged-in or logged-out factory or field by
 * field, and then asked how long the login has lasted. The answer is worked out when it is asked
 * for, from the login time and the clock in force. A manual clock is put in place for each test,
 * so time moves when a test advances it and the expected ages are exact to the millisecond.
 */
#include "models/room_login_state.h"

#include "core/clock.h"

#include <gtest/gtest.h>

namespace {

const QByteArray prefix = QByteArray::fromHex("0a1b2c3d4e5f");

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 hour = 60 * minute;

class RoomLoginStateTest : public ::testing::Test {
protected:
    bw::ManualClock clock;
    // Built from the clock above, so the clock must be declared first. Members end in reverse
    // order, which ends this one while the clock still exists.
    bw::ScopedClock scoped{clock};
};

} // namespace

TEST_F(RoomLoginStateTest, LoggedInTakesTheLoginTimeFromTheClock)
{
    const RoomLoginState state = RoomLoginState::loggedIn(prefix, true, 3, true);
    EXPECT_EQ(state, (RoomLoginState{.publicKeyPrefix = prefix,
                                     .isLoggedIn = true,
                                     .isAdmin = true,
                                     .permissions = 3,
                                     .loginTime = clock.now(),
                                     .hasPassword = true}));
    clock.advance(90 * second);
    // Ninety seconds pass after the record is made, so a duration fixed at creation would give 0
    // instead of 90000 ms.
    EXPECT_EQ(state.loginDuration(), std::chrono::milliseconds(90 * second));
}

TEST_F(RoomLoginStateTest, LoggedOutHasNothing)
{
    const RoomLoginState state = RoomLoginState::loggedOut(prefix);
    EXPECT_EQ(state, RoomLoginState{.publicKeyPrefix = prefix});
    EXPECT_EQ(state.loginDuration(), std::nullopt);
    EXPECT_EQ(state.loginDurationFormatted(), std::nullopt);
}

TEST_F(RoomLoginStateTest, NoDurationWithoutBothLoginAndLoginTime)
{
    EXPECT_EQ((RoomLoginState{.isLoggedIn = true}).loginDuration(), std::nullopt);
    EXPECT_EQ((RoomLoginState{.isLoggedIn = false, .loginTime = clock.now()}).loginDurationFormatted(), std::nullopt);
}

TEST_F(RoomLoginStateTest, DurationTextCountsWholeUnits)
{
    struct Case {
        qint64 agoMs;
        const char *text;
    };
    // Units are cut off, not rounded: 59999 ms is still under one minute, and 2 h 59 s has no
    // whole minute to show. From one day on the hours are dropped, so 25 h reads "1d ago".
    const Case cases[] = {
        {0, "just now"},
        {30 * second, "just now"},
        {59 * second + 999, "just now"},
        {minute, "1m ago"},
        {59 * minute + 59 * second, "59m ago"},
        {hour, "1h ago"},
        {2 * hour, "2h ago"},
        {2 * hour + 59 * second, "2h ago"},
        {2 * hour + 5 * minute, "2h 5m ago"},
        {23 * hour + 59 * minute, "23h 59m ago"},
        {24 * hour, "1d ago"},
        {25 * hour, "1d ago"},
        {49 * hour, "2d ago"},
        {-5 * minute, "just now"}, // a login time in the future
    };
    for (const Case &c : cases) {
        const RoomLoginState state{.publicKeyPrefix = prefix,
                                   .isLoggedIn = true,
                                   .loginTime = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - c.agoMs)};
        EXPECT_EQ(state.loginDurationFormatted(), QString::fromLatin1(c.text)) << c.agoMs;
    }
}

TEST_F(RoomLoginStateTest, TextFormShowsPrefixAndFlags)
{
    EXPECT_EQ(RoomLoginState::loggedIn(prefix, false, 1, true).toString(),
              QStringLiteral("RoomLoginState(prefix: 0a:1b:2c:3d:4e:5f, loggedIn: true, admin: false, hasPassword: true)"));
    EXPECT_EQ(RoomLoginState::loggedOut(prefix).toString(),
              QStringLiteral("RoomLoginState(prefix: 0a:1b:2c:3d:4e:5f, loggedIn: false, admin: false, hasPassword: false)"));
}
