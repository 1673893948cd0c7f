/*
 * Checks how a device record is built up from partial updates and how battery charge is derived
 * from voltage. A patch is laid over a record with copyWith: values it gives replace the old ones,
 * and whatever it leaves out or gives as empty keeps its old value. One template produces the same
 * set of values as a patch and as a finished record, so both sides of the full-copy test come from
 * a single list.
 */
#include "models/device_info.h"

#include "core/clock.h"

#include <gtest/gtest.h>

namespace {

// Every one of the 25 fields with a distinct value, as a patch or as the record it should give
// (both types name their fields alike).
template <typename Record>
Record withEveryField()
{
    // Designated initializers must follow declaration order, so this compiles only while the patch
    // and the record declare these fields in the same order. A new field belongs here too, or the
    // copy test will not cover it.
    return Record{.connectionState = ConnectionState::connected,
                  .batteryMilliVolts = 3900,
                  .storageUsedKb = 120,
                  .storageTotalKb = 4096,
                  .signalRssi = -65,
                  .lastUpdate = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000),
                  .deviceType = 1,
                  .txPower = 20,
                  .maxTxPower = 22,
                  .publicKey = QByteArray(32, '\x5a'),
                  .advLat = 46'056'946,
                  .advLon = 14'505'751,
                  .manualAddContacts = true,
                  .radioFreq = 869'525,
                  .radioBw = 7,
                  .radioSf = 10,
                  .radioCr = 5,
                  .selfName = QStringLiteral("Base Alpha"),
                  .maxContacts = 350,
                  .maxChannels = 8,
                  .blePin = 123456,
                  .firmwareVersion = 3,
                  .firmwareBuildDate = QStringLiteral("19 Feb 2025"),
                  .manufacturerModel = QStringLiteral("Brimwave T1"),
                  .semanticVersion = QStringLiteral("v1.2.3")};
}

} // namespace

TEST(DeviceInfo, InitialRecordIsDisconnectedWithEveryFieldEmpty)
{
    const DeviceInfo initial;
    EXPECT_EQ(initial.connectionState, ConnectionState::disconnected);
    EXPECT_EQ(initial.selfName, std::nullopt);
    EXPECT_EQ(initial.publicKey, std::nullopt);
    EXPECT_EQ(initial.blePin, std::nullopt);
    // An unknown voltage gives no percentage at all, which keeps it distinct from an empty battery
    // at 0.
    EXPECT_EQ(initial.batteryPercentage(), std::nullopt);
}

TEST(DeviceInfo, CopyOfTheInitialRecordSetsOnlyTheGivenFields)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    const QDateTime now = clock.now();
    const DeviceInfo copy = DeviceInfo{}.copyWith({.signalRssi = -72, .lastUpdate = now});
    // Comparing whole records also catches a field that was set without being asked for.
    EXPECT_EQ(copy, (DeviceInfo{.signalRssi = -72, .lastUpdate = now}));
    EXPECT_EQ(copy.connectionState, ConnectionState::disconnected);
}

TEST(DeviceInfo, CopyReplacesEachOfTheTwentyFiveFields)
{
    // Starting from an empty record means a field that copyWith fails to carry over stays at its
    // default and breaks the equality.
    EXPECT_EQ(DeviceInfo{}.copyWith(withEveryField<DeviceInfoPatch>()), withEveryField<DeviceInfo>());
}

TEST(DeviceInfo, CopyNeverClearsAField)
{
    const DeviceInfo full = withEveryField<DeviceInfo>();
    EXPECT_EQ(full.copyWith({}), full);

    // Empty texts, bytes and an invalid time count as not given.
    const DeviceInfo copy = full.copyWith({.lastUpdate = QDateTime(),
                                           .publicKey = QByteArray(),
                                           .selfName = QString(),
                                           .firmwareBuildDate = QStringLiteral(""),
                                           .manufacturerModel = QString(),
                                           .semanticVersion = QString()});
    // Both null and empty-but-not-null strings were in the patch, and neither may erase the stored
    // text.
    EXPECT_EQ(copy, full);
    EXPECT_EQ(copy.selfName, QStringLiteral("Base Alpha"));

    // A fresh record is the only way back to empty.
    EXPECT_EQ(full.copyWith({.connectionState = ConnectionState::disconnected}).selfName, QStringLiteral("Base Alpha"));
}

TEST(DeviceInfo, CopyCanChangeTheConnectionStateAndReplaceValues)
{
    const DeviceInfo copy = withEveryField<DeviceInfo>().copyWith(
        {.connectionState = ConnectionState::error, .signalRssi = -90, .selfName = QStringLiteral("Base Bravo")});
    EXPECT_EQ(copy.connectionState, ConnectionState::error);
    EXPECT_EQ(copy.signalRssi, -90);
    EXPECT_EQ(copy.selfName, QStringLiteral("Base Bravo"));
    // The PIN was not in the patch, so it must survive a change to the error state.
    EXPECT_EQ(copy.blePin, 123456);
}

TEST(DeviceInfo, BatteryPercentageFollowsTheVoltage)
{
    struct Case {
        int milliVolts;
        double percent;
    };
    // The scale is linear from 3000 to 4200 mV and clamped at both ends. 3300 mV gives 300 / 1200
    // = 25 %, while 2500 stays at 0 and 4300 at 100.
    const Case cases[] = {{2500, 0}, {3000, 0}, {3300, 25}, {3600, 50}, {4200, 100}, {4300, 100}};
    for (const Case &c : cases) {
        const auto percent = DeviceInfo{.batteryMilliVolts = c.milliVolts}.batteryPercentage();
        ASSERT_TRUE(percent.has_value()) << c.milliVolts;
        EXPECT_DOUBLE_EQ(*percent, c.percent) << c.milliVolts;
    }
}
