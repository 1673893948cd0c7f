#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace bw {

// The Nordic UART service that the companion radio offers: the central writes to RX and receives
// notifications from TX.
inline constexpr const char *uartServiceUuid = "6E400001-B5A3-F393-E0A9-E50E24DCCA9E";
inline constexpr const char *uartRxCharacteristicUuid = "6E400002-B5A3-F393-E0A9-E50E24DCCA9E";
inline constexpr const char *uartTxCharacteristicUuid = "6E400003-B5A3-F393-E0A9-E50E24DCCA9E";

struct BleScanResult {
    QString deviceId; // what connectToDevice takes: the device address, or the platform's identifier
    QString name;     // advertised name; may be empty
    std::optional<int> rssi;

    friend bool operator==(const BleScanResult &, const BleScanResult &) = default;
};

// A failure of the central, carrying the platform's error text.
class BleError : public std::runtime_error {
public:
    explicit BleError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The Bluetooth LE central as the radio link needs it: one scan at a time, one connected device at
// a time. Operations that fail throw BleError to the awaiting coroutine; signals report what the
// device or the platform does on its own. (Parameters are taken by value: the operations are
// coroutines, and a reference would dangle across a suspension.)
class BleCentral : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts a scan for devices advertising `serviceUuid` that ends by itself after `timeoutMs`.
    // Completes once the scan runs; throws when it cannot start (no adapter, Bluetooth off). Then
    // scanResults brings batches until scanFinished, or scanFailed ends the scan with an error.
    virtual QCoro::Task<void> startScan(QString serviceUuid, int timeoutMs) = 0;
    // Ends a running scan (scanFinished follows); does nothing when none runs.
    virtual QCoro::Task<void> stopScan() = 0;
    virtual bool isScanning() const = 0;

    // The three steps of opening the link; each throws on failure. A device the last scan did not
    // report may still be tried by its address.
    virtual QCoro::Task<void> connectToDevice(QString deviceId) = 0;
    virtual QCoro::Task<void> discoverUartService() = 0;
    virtual QCoro::Task<void> subscribeToNotifications() = 0;
    // Closes the link (no linkLost follows); does nothing without one.
    virtual QCoro::Task<void> disconnectFromDevice() = 0;
    virtual bool isConnected() const = 0;

    // Writes `data` to the RX characteristic in packets of at most packetSize() bytes, in order.
    virtual QCoro::Task<void> write(QByteArray data) = 0;
    // Largest write the link carries in one packet (the negotiated ATT MTU minus 3, at least 20).
    virtual int packetSize() const = 0;
    // The connected device's signal strength in dBm; nullopt where the platform cannot read it.
    virtual QCoro::Task<std::optional<int>> readRssi() = 0;

signals:
    void scanResults(const QList<bw::BleScanResult> &batch);
    void scanFinished();
    void scanFailed(const QString &error);
    // One notification packet from the TX characteristic.
    void notificationReceived(const QByteArray &packet);
    // The device went away without disconnectFromDevice.
    void linkLost(const QString &reason);
};

} // namespace bw

Q_DECLARE_METATYPE(bw::BleScanResult)
