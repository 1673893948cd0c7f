#include "ble/qt_ble_central.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "support/task_probe.h"

// This machine has no Bluetooth adapter: the real QtBluetooth back end must fail at once, and
// nothing may wait for an answer that never comes.

namespace {

QCoro::Task<QString> scanError(bw::BleCentral &central)
{
    const QString serviceUuid = QString::fromLatin1(bw::uartServiceUuid);
    try {
        co_await central.startScan(serviceUuid, 10000);
    } catch (const bw::BleError &error) {
        co_return error.message();
    }
    co_return QString();
}

QCoro::Task<QString> connectError(bw::BleCentral &central, QString address)
{
    try {
        co_await central.connectToDevice(address);
    } catch (const bw::BleError &error) {
        co_return error.message();
    }
    co_return QString();
}

} // namespace

TEST(QtBleCentralWithoutAdapter, ScanStartFailsAtOnce)
{
    bw::QtBleCentral central;
    QSignalSpy finished(&central, &bw::BleCentral::scanFinished);
    auto task = scanError(central);
    ASSERT_TRUE(task.isReady()); // failed inside the call, no event loop turn needed
    const QString error = QCoro::waitFor(std::move(task));
    EXPECT_FALSE(error.isEmpty()) << "no error text";
    EXPECT_FALSE(central.isScanning());
    EXPECT_EQ(finished.count(), 0);
    // A second try fails the same way.
    EXPECT_FALSE(QCoro::waitFor(scanError(central)).isEmpty());
}

TEST(QtBleCentralWithoutAdapter, ConnectFailsAtOnceAndLeavesNoLink)
{
    bw::QtBleCentral central;
    auto task = connectError(central, QStringLiteral("00:11:22:33:44:55"));
    ASSERT_TRUE(task.isReady());
    EXPECT_FALSE(QCoro::waitFor(std::move(task)).isEmpty());
    EXPECT_FALSE(central.isConnected());
    EXPECT_EQ(central.packetSize(), 20);
    // Nothing to close, nothing to write to.
    EXPECT_TRUE(bw::test::probe(central.disconnectFromDevice())->succeeded());
    const auto write = bw::test::probe(central.write("x"));
    EXPECT_TRUE(write->done);
    EXPECT_TRUE(write->error);
}
