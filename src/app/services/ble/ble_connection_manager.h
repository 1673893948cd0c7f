#pragma once

#include "ble/ble_central.h"
#include "core/clock.h"
#include "core/completion.h"

#include <QObject>
#include <QString>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The central side of the link: the scan, opening and closing the link, reconnection after a lost
// link and the monitoring of the radio's signal strength.
class BleConnectionManager {
public:
    static constexpr int scanTimeoutMs = 10000;
    // A scan whose central never reports its end is ended this long after its time-out.
    static constexpr int scanGuardMs = 5000;
    static constexpr int maxReconnectionAttempts = 3;
    static constexpr std::array<qint64, maxReconnectionAttempts> reconnectionDelaysMs{2000, 4000, 8000};
    static constexpr qint64 rssiIntervalMs = 10000;

    explicit BleConnectionManager(bw::BleCentral &central);
    ~BleConnectionManager();
    BleConnectionManager(const BleConnectionManager &) = delete;
    BleConnectionManager &operator=(const BleConnectionManager &) = delete;

    QCoro::AsyncGenerator<bw::BleScanResult> scanForDevices();
    QCoro::Task<void> stopScan();
    // Opens the link to the device (connect, service discovery, notifications, then
    // onLinkOpened); throws what failed. onConnectionStateChanged(true) and onConnected follow.
    QCoro::Task<void> connectToDevice(QString deviceId);
    QCoro::Task<void> disconnect();
    void dispose();

    bool isConnected() const { return _isConnected; }
    bool isReconnecting() const { return _isReconnecting; }
    const std::optional<QString> &device() const { return _device; }
    // Why the last scan failed (the central's text); none while it runs and after a good one.
    const std::optional<QString> &lastScanError() const { return _lastScanError; }

    std::function<void(bool connected)> onConnectionStateChanged;
    std::function<void(const QString &message)> onError;
    std::function<void(int attempt, int maxAttempts)> onReconnectionAttempt;
    std::function<void(int rssi)> onRssiUpdate;
    // The facade's part of opening a link (the start of the conversation); throws to refuse it.
    std::function<QCoro::Task<void>()> onLinkOpened;
    // The link is gone or going: commands waiting on it must end.
    std::function<void()> onLinkClosed;
    // The link is up and announced.
    std::function<void()> onConnected;

private:
    QCoro::Task<void> openLink(QString deviceId);
    void linkEstablished(const QString &deviceId);
    void cancelReconnection();
    void startRssiMonitoring();
    void stopRssiMonitoring();
    QCoro::Task<void> readRssi(int generation);
    void handleLinkLost(const QString &reason);
    QCoro::Task<void> reconnect(int generation);

    bw::BleCentral &_central;
    std::optional<QString> _device;
    bool _isConnected = false;
    bool _isReconnecting = false;
    std::unique_ptr<bw::OneShotTimer> _reconnectionTimer;
    std::optional<QString> _reconnectionTarget;
    std::optional<QString> _lastScanError;
    std::unique_ptr<bw::OneShotTimer> _rssiTimer;

    std::optional<bw::Completion<bool>> _reconnectionWake;
    int _reconnectionGeneration = 0;
    int _linkGeneration = 0;
    QObject _signalContext;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
