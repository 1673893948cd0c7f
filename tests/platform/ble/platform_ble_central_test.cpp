#include "ble/platform_ble_central.h"

#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using bw::test::awaitTask;

namespace {

// Runs the task to its end and returns the message of a BleError, or an empty string if none was
// thrown. Other exceptions pass through to the test.
QString failure(QCoro::Task<void> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const bw::BleError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

TEST(PlatformBleCentral, UntilTheFirstOperationNothingIsLoadedAndThereIsNoScanOrLink)
{
    bw::PlatformBleCentral central(nullptr, QStringLiteral(BW_STAND_IN_BLE_MODULE));
    EXPECT_FALSE(central.isScanning());
    EXPECT_FALSE(central.isConnected());
    EXPECT_EQ(central.packetSize(), 20);
    EXPECT_EQ(awaitTask(central.readRssi()), std::nullopt);
    // With no scan and no link there is nothing to end, so these two succeed without loading the
    // module.
    awaitTask(central.stopScan());
    awaitTask(central.disconnectFromDevice());
    EXPECT_EQ(central.loaded(), nullptr);
}

// The module's central comes from a library of its own, with its own copy of the interface's
// meta-object and error type: its signals and errors must still reach the application.
TEST(PlatformBleCentral, TheModulesCentralIsMadeOnceAndPassesItsResultsSignalsAndErrorsOn)
{
    bw::PlatformBleCentral central(nullptr, QStringLiteral(BW_STAND_IN_BLE_MODULE));
    // The spies watch the outer central, so each count shows that a signal of the module's object
    // was passed on.
    QSignalSpy results(&central, &bw::BleCentral::scanResults);
    QSignalSpy finished(&central, &bw::BleCentral::scanFinished);
    QSignalSpy failed(&central, &bw::BleCentral::scanFailed);
    QSignalSpy notifications(&central, &bw::BleCentral::notificationReceived);
    QSignalSpy lost(&central, &bw::BleCentral::linkLost);

    awaitTask(central.startScan(QStringLiteral("uuid"), 1000));
    // Kept so that the end of the test can show that the same object served every operation.
    bw::BleCentral *loaded = central.loaded();
    ASSERT_NE(loaded, nullptr);
    // As a child of the outer central it is deleted along with it.
    EXPECT_EQ(loaded->parent(), &central);
    EXPECT_TRUE(central.isScanning());
    ASSERT_EQ(results.count(), 1);
    const auto batch = results.at(0).at(0).value<QList<bw::BleScanResult>>();
    EXPECT_EQ(batch, (QList<bw::BleScanResult>{{QStringLiteral("AA:BB"), QStringLiteral("Radio"), -40}}));
    awaitTask(central.stopScan());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(central.isScanning());
    EXPECT_EQ(failure(central.startScan(QStringLiteral("refuse"), 1000)), QStringLiteral("Stand-in refuses to scan"));
    // Here the start itself succeeds and the failure arrives as a signal, while "refuse" above
    // throws from the call.
    awaitTask(central.startScan(QStringLiteral("fail"), 1000));
    EXPECT_EQ(failed.count(), 1);

    awaitTask(central.connectToDevice(QStringLiteral("AA:BB")));
    awaitTask(central.discoverUartService());
    awaitTask(central.subscribeToNotifications());
    EXPECT_TRUE(central.isConnected());
    EXPECT_EQ(central.packetSize(), 99);
    EXPECT_EQ(awaitTask(central.readRssi()), -42);
    awaitTask(central.write("hello"));
    ASSERT_EQ(notifications.count(), 1);
    EXPECT_EQ(notifications.at(0).at(0).toByteArray(), QByteArray("hello"));
    awaitTask(central.write("lose"));
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(0).toString(), QStringLiteral("Stand-in link lost"));
    EXPECT_FALSE(central.isConnected());
    EXPECT_EQ(central.loaded(), loaded);
}

TEST(PlatformBleCentral, AModuleThatCannotBeLoadedFailsEachOperationWithTheReason)
{
    const QString missing = QStringLiteral("/nonexistent/qt_ble_central.so");
    bw::PlatformBleCentral central(nullptr, missing);
    // Each operation must fail with this full text, path included, not just the first one that
    // tries to load.
    const QString reason = QStringLiteral("Program module not found: ") + missing;
    EXPECT_EQ(failure(central.startScan(QString::fromLatin1(bw::uartServiceUuid), 1000)), reason);
    EXPECT_EQ(failure(central.connectToDevice(QStringLiteral("AA:BB"))), reason);
    EXPECT_EQ(failure(central.write("x")), reason);
    EXPECT_EQ(central.loaded(), nullptr);
    EXPECT_FALSE(central.isScanning());
}
