#pragma once

#include "ble/ble_central.h"
#include "core/clock.h"
#include "core/completion.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QHash>
#include <QLowEnergyCharacteristic>
#include <QPointer>

#include <memory>

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

namespace bw {

// The central on top of QtBluetooth. Each step of the link (connect, service discovery, the
// notification subscription, every acknowledged write) waits for QtBluetooth's answer with a
// time-out of its own, so a platform that never answers cannot hold the link.
class QtBleCentral final : public BleCentral {
    Q_OBJECT
public:
    explicit QtBleCentral(QObject *parent = nullptr);
    ~QtBleCentral() override;

    QCoro::Task<void> startScan(QString serviceUuid, int timeoutMs) override;
    QCoro::Task<void> stopScan() override;
    bool isScanning() const override { return m_scanning; }

    QCoro::Task<void> connectToDevice(QString deviceId) override;
    QCoro::Task<void> discoverUartService() override;
    QCoro::Task<void> subscribeToNotifications() override;
    QCoro::Task<void> disconnectFromDevice() override;
    bool isConnected() const override { return m_linkUp; }

    QCoro::Task<void> write(QByteArray data) override;
    int packetSize() const override;
    QCoro::Task<std::optional<int>> readRssi() override;

    static constexpr qint64 stepTimeoutMs = 15000;
    static constexpr qint64 writeTimeoutMs = 5000;

private:
    // One outstanding step at a time: the empty text is success, any other text the error.
    Completion<QString> beginStep(qint64 timeoutMs, const QString &timeoutText);
    void endStep(const QString &error);
    QCoro::Task<void> finishStep(Completion<QString> step);
    void finishScan();
    void dropLink();
    QString controllerError() const;
    QString serviceError(int error) const;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QBluetoothUuid m_scanFilter;
    bool m_scanning = false;
    bool m_startingScan = false;
    QString m_startError;
    OneShotTimer m_scanGuard;
    QHash<QString, QBluetoothDeviceInfo> m_seen;

    QPointer<QLowEnergyController> m_controller;
    QPointer<QLowEnergyService> m_service;
    QLowEnergyCharacteristic m_rx;
    QLowEnergyCharacteristic m_tx;
    bool m_linkUp = false;
    bool m_closing = false;
    std::optional<Completion<QString>> m_step;
    OneShotTimer m_stepTimer;
};

} // namespace bw
