#pragma once

#include "ble/ble_central.h"

#include <memory>

namespace bw {

class ProgramModule;

// The module that holds the QtBluetooth central (qt_ble_central.h), and its factory: the central,
// owned by `parent`.
inline constexpr const char *qtBleCentralModule = "qt_ble_central";
inline constexpr const char *qtBleCentralFactory = "bw_create_qt_ble_central";
using QtBleCentralFactory = BleCentral *(*)(QObject *parent);

// The platform's central as the application uses it: QtBluetooth's, made from its program module
// at the first operation that needs the radio, so that a start that never scans does not load
// QtBluetooth (and the network and Kerberos libraries it brings). Until then there is no scan and
// no link. A module that cannot be loaded fails that operation with its reason, as a missing
// adapter does, and the next operation tries again.
class PlatformBleCentral final : public BleCentral {
    Q_OBJECT
public:
    // `modulePath`: the module's file; empty: the one in the program's folder.
    explicit PlatformBleCentral(QObject *parent = nullptr, QString modulePath = QString());
    ~PlatformBleCentral() override;

    QCoro::Task<void> startScan(QString serviceUuid, int timeoutMs) override;
    QCoro::Task<void> stopScan() override;
    bool isScanning() const override { return m_central && m_central->isScanning(); }

    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<void> discoverUartService() override;
    QCoro::Task<void> subscribeToNotifications() override;
    QCoro::Task<void> disconnectFromDevice() override;
    bool isConnected() const override { return m_central && m_central->isConnected(); }

    QCoro::Task<void> write(QByteArray data) override;
    int packetSize() const override;
    QCoro::Task<std::optional<int>> readRssi() override;

    // The module's central once made; nullptr before.
    BleCentral *loaded() const { return m_central; }

private:
    // Makes the module's central at the first call; nullptr with `error` set when it cannot.
    BleCentral *central(QString *error);

    std::unique_ptr<ProgramModule> m_module;
    BleCentral *m_central = nullptr;
};

} // namespace bw
