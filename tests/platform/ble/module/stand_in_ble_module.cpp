// A Bluetooth module for the platform central's tests: its central carries its own copy of the
// central's interface, as the real module does, and answers without a radio.
#include "ble/platform_ble_central.h"
#include "core/program_module.h"

namespace {

class StandInCentral final : public bw::BleCentral {
    Q_OBJECT
public:
    using BleCentral::BleCentral;

    // "refuse": the start fails; "fail": the scan starts, then fails.
    QCoro::Task<void> startScan(QString serviceUuid, int) override
    {
        if (serviceUuid == QLatin1String("refuse"))
            throw bw::BleError(QStringLiteral("Stand-in refuses to scan"));
        m_scanning = true;
        if (serviceUuid == QLatin1String("fail")) {
            m_scanning = false;
            emit scanFailed(QStringLiteral("Stand-in scan failed"));
            co_return;
        }
        emit scanResults({bw::BleScanResult{.deviceId = QStringLiteral("AA:BB"), .name = QStringLiteral("Radio"), .rssi = -40}});
    }
    QCoro::Task<void> stopScan() override
    {
        m_scanning = false;
        emit scanFinished();
        co_return;
    }
    bool isScanning() const override { return m_scanning; }
    QCoro::Task<void> connectToDevice(QString) override
    {
        m_connected = true;
        co_return;
    }
    QCoro::Task<void> discoverUartService() override { co_return; }
    QCoro::Task<void> subscribeToNotifications() override { co_return; }
    QCoro::Task<void> disconnectFromDevice() override
    {
        m_connected = false;
        co_return;
    }
    bool isConnected() const override { return m_connected; }
    // Echoes what it is sent; "lose" loses the link.
    QCoro::Task<void> write(QByteArray data) override
    {
        if (data == "lose") {
            m_connected = false;
            emit linkLost(QStringLiteral("Stand-in link lost"));
        } else {
            emit notificationReceived(data);
        }
        co_return;
    }
    int packetSize() const override { return 99; }
    QCoro::Task<std::optional<int>> readRssi() override { co_return -42; }

private:
    bool m_scanning = false;
    bool m_connected = false;
};

} // namespace

BW_MODULE_EXPORT bw::BleCentral *bw_create_qt_ble_central(QObject *parent) { return new StandInCentral(parent); }

#include "stand_in_ble_module.moc"
