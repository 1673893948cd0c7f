/*
 * Runs Bluetooth scans and a single UART link, turning QtBluetooth's signals into awaitable tasks.
 * A link operation opens a step with beginStep, calls QtBluetooth, and waits in finishStep until a
 * signal handler or the timer calls endStep. The calls build on each other: connectToDevice
 * creates m_controller, discoverUartService fills m_service, m_rx and m_tx, and only then can
 * subscribeToNotifications and write work. dropLink clears all of that again. Since waiters resume
 * inside endStep and may even delete this object, coroutines hold a copy of m_alive and test state
 * again after waiting.
 */
#include "ble/qt_ble_central.h"

#include "ble/frame_codec.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QMetaEnum>

#include <algorithm>

namespace bw {

namespace {

template <class Enum>
QString enumName(Enum value)
{
    // The key is null for a value the enum does not declare, such as one reported by a newer
    // library.
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
    return key ? QString::fromLatin1(key) : QStringLiteral("UnknownError");
}

BleScanResult toScanResult(const QBluetoothDeviceInfo &info)
{
    // Some platforms, macOS among them, hide the hardware address and give a device UUID instead,
    // so that serves as the id there.
    const QString id = info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces)
                                               : info.address().toString();
    std::optional<int> rssi;
    // Zero is taken as no reading, so listeners get an empty value rather than a seemingly very
    // strong signal.
    if (info.rssi() != 0)
        rssi = info.rssi();
    return BleScanResult{.deviceId = id, .name = info.name(), .rssi = rssi};
}

} // namespace

QtBleCentral::QtBleCentral(QObject *parent) : BleCentral(parent) {}

QtBleCentral::~QtBleCentral()
{
    // Waiters resume inside endStep and must see that the central is gone.
    *m_alive = false;
    endStep(QStringLiteral("Bluetooth central closed"));
    if (m_agent)
        m_agent->disconnect(this);
    if (m_controller)
        m_controller->disconnect(this);
    if (m_service)
        m_service->disconnect(this);
}

QCoro::Task<void> QtBleCentral::startScan(QString serviceUuid, int timeoutMs)
{
    // The agent is made once and reused, so these connections are not doubled by later scans.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo &info) {
                    // Results that arrive when no scan is running, for instance after stopScan,
                    // are dropped here.
                    if (!m_scanning || !(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                        return;
                    if (!info.serviceUuids().contains(m_scanFilter))
                        return;
                    const BleScanResult result = toScanResult(info);
                    // The full device info is kept because connectToDevice later receives just the
                    // id.
                    m_seen.insert(result.deviceId, info);
                    emit scanResults({result});
                });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error error) {
                    QString text = m_agent->errorString();
                    if (text.isEmpty())
                        text = enumName(error);
                    // An error raised while start() is still on the stack is stored, so that
                    // startScan throws it. Emitting scanFailed as well would report one failure
                    // twice.
                    if (m_startingScan) {
                        m_startError = text;
                        return;
                    }
                    if (!m_scanning)
                        return;
                    // The state is cleared before the signal, so a listener sees isScanning()
                    // false and a finished or canceled signal that follows does nothing.
                    m_scanning = false;
                    m_scanGuard.cancel();
                    emit scanFailed(text);
                });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &QtBleCentral::finishScan);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &QtBleCentral::finishScan);
    }
    // A running scan is reported as finished before the agent is stopped; the canceled signal from
    // stop() then finds m_scanning false and adds no second scanFinished.
    if (m_scanning)
        finishScan();
    if (m_agent->isActive())
        m_agent->stop();
    m_scanFilter = QBluetoothUuid(serviceUuid);
    // At least 1, because QtBluetooth takes 0 as a scan without end.
    m_agent->setLowEnergyDiscoveryTimeout(std::max(timeoutMs, 1));
    m_startError.clear();
    m_startingScan = true;
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    m_startingScan = false;
    if (!m_startError.isEmpty())
        throw BleError(m_startError);
    if (!m_agent->isActive())
        throw BleError(m_agent->errorString().isEmpty() ? QStringLiteral("Bluetooth scan did not start")
                                                        : m_agent->errorString());
    m_scanning = true;
    // Some back ends never report the end of a timed scan; the guard ends it for them.
    m_scanGuard.start(timeoutMs + 2000, [this] {
        if (m_agent && m_agent->isActive())
            m_agent->stop();
        finishScan();
    });
    co_return;
}

QCoro::Task<void> QtBleCentral::stopScan()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
    finishScan();
    co_return;
}

// Reached from the agent's signals, the guard and stopScan, often more than once for one scan; the
// flag makes the first call emit and the others return.
void QtBleCentral::finishScan()
{
    if (!m_scanning)
        return;
    m_scanning = false;
    m_scanGuard.cancel();
    emit scanFinished();
}

// Must be called before the QtBluetooth request it covers, since an answer given inside that
// request would otherwise find no step to end. A step still open is failed first, so its waiter is
// not left hanging.
Completion<QString> QtBleCentral::beginStep(qint64 timeoutMs, const QString &timeoutText)
{
    endStep(QStringLiteral("Superseded by another Bluetooth operation"));
    Completion<QString> step;
    m_step = step;
    m_stepTimer.start(timeoutMs, [this, timeoutText] { endStep(timeoutText); });
    return step;
}

void QtBleCentral::endStep(const QString &error)
{
    if (!m_step)
        return;
    // The step is taken out of m_step and its timer cancelled before completing, because the
    // resumed waiter may begin the next step at once. Resetting afterwards would wipe out that new
    // step.
    auto step = *m_step;
    m_step.reset();
    m_stepTimer.cancel();
    step.complete(error);
}

// Turns the step's text into a result: empty returns normally, anything else is thrown as
// BleError.
QCoro::Task<void> QtBleCentral::finishStep(Completion<QString> step)
{
    // The copied pointer keeps the flag readable after the central has been destroyed; m_alive
    // itself would be gone with it.
    auto alive = m_alive;
    const QString error = co_await step;
    if (!*alive)
        throw BleError(QStringLiteral("Bluetooth central closed"));
    if (!error.isEmpty())
        throw BleError(error);
}

QString QtBleCentral::controllerError() const
{
    if (!m_controller)
        return QStringLiteral("No Bluetooth connection");
    const QString text = m_controller->errorString();
    return text.isEmpty() ? enumName(m_controller->error()) : text;
}

QString QtBleCentral::serviceError(int error) const
{
    return enumName(static_cast<QLowEnergyService::ServiceError>(error));
}

QCoro::Task<void> QtBleCentral::connectToDevice(QString deviceId)
{
    auto alive = m_alive;
    dropLink();
    // An id that was not seen in a scan yields an invalid info, and the id is then read as a
    // Bluetooth address, so a known device can be reached without scanning.
    QBluetoothDeviceInfo info = m_seen.value(deviceId);
    if (!info.isValid()) {
        info = QBluetoothDeviceInfo(QBluetoothAddress(deviceId), QString(), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    }
    m_controller = QLowEnergyController::createCentral(info, this);
    m_closing = false;
    auto *controller = m_controller.data();
    // These handlers end whichever step is open and do not check which one it is. That works
    // because one step is outstanding at a time.
    connect(controller, &QLowEnergyController::connected, this, [this] { endStep(QString()); });
    connect(controller, &QLowEnergyController::discoveryFinished, this, [this] { endStep(QString()); });
    connect(controller, &QLowEnergyController::errorOccurred, this,
            [this](QLowEnergyController::Error) { endStep(controllerError()); });
    connect(controller, &QLowEnergyController::disconnected, this, [this] {
        // Both flags are read before endStep, since a waiter that resumes there may call dropLink
        // or start another connection and change them.
        const bool wasUp = m_linkUp;
        const bool closing = m_closing;
        endStep(QStringLiteral("Device disconnected"));
        if (wasUp && !closing) {
            // The link is dropped before the signal, so listeners find isConnected() false and may
            // reconnect from their handler. During the connection attempt wasUp is false, and
            // connectToDevice reports the failure by throwing instead.
            dropLink();
            emit linkLost(QStringLiteral("Device disconnected"));
        }
    });

    auto step = beginStep(stepTimeoutMs, QStringLiteral("Connection timed out"));
    controller->connectToDevice();
    // Without an adapter the controller fails inside connectToDevice (or already at creation).
    if (controller->error() != QLowEnergyController::NoError)
        endStep(controllerError());
    try {
        co_await finishStep(step);
    } catch (const BleError &) {
        // After destruction the members must not be touched; the exception alone passes on.
        if (*alive)
            dropLink();
        throw;
    }
    // Set once the step has succeeded, so a disconnect before this point does not count as a lost
    // link.
    m_linkUp = true;
}

QCoro::Task<void> QtBleCentral::discoverUartService()
{
    if (!m_controller || !m_linkUp)
        throw BleError(QStringLiteral("No Bluetooth connection"));
    auto alive = m_alive;
    auto step = beginStep(stepTimeoutMs, QStringLiteral("Service discovery timed out"));
    m_controller->discoverServices();
    co_await finishStep(step);
    const QBluetoothUuid uart(QString::fromLatin1(uartServiceUuid));
    // The controller is tested again because the link may have been dropped during the wait.
    if (!m_controller || !m_controller->services().contains(uart))
        throw BleError(QStringLiteral("Nordic UART service not found"));
    m_service = m_controller->createServiceObject(uart, this);
    if (!m_service)
        throw BleError(QStringLiteral("Nordic UART service not available"));
    auto *service = m_service.data();
    // The state passes through others on the way; just the completed discovery ends the step.
    connect(service, &QLowEnergyService::stateChanged, this, [this](QLowEnergyService::ServiceState state) {
        if (state == QLowEnergyService::RemoteServiceDiscovered)
            endStep(QString());
    });
    connect(service, &QLowEnergyService::errorOccurred, this,
            [this](QLowEnergyService::ServiceError error) { endStep(serviceError(error)); });
    connect(service, &QLowEnergyService::characteristicWritten, this, [this] { endStep(QString()); });
    connect(service, &QLowEnergyService::descriptorWritten, this, [this] { endStep(QString()); });
    connect(service, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic &characteristic, const QByteArray &value) {
                // Changes of other characteristics are ignored. Until discovery has filled m_tx,
                // no real characteristic matches it.
                if (characteristic.uuid() == m_tx.uuid())
                    emit notificationReceived(value);
            });
    // A second step: the first found which services exist, this one reads the characteristics and
    // descriptors of the UART service.
    auto details = beginStep(stepTimeoutMs, QStringLiteral("Service discovery timed out"));
    service->discoverDetails();
    co_await finishStep(details);
    if (!*alive || !m_service)
        throw BleError(QStringLiteral("No Bluetooth connection"));
    m_rx = m_service->characteristic(QBluetoothUuid(QString::fromLatin1(uartRxCharacteristicUuid)));
    m_tx = m_service->characteristic(QBluetoothUuid(QString::fromLatin1(uartTxCharacteristicUuid)));
    if (!m_rx.isValid() || !m_tx.isValid())
        throw BleError(QStringLiteral("Nordic UART characteristics not found"));
}

QCoro::Task<void> QtBleCentral::subscribeToNotifications()
{
    if (!m_service || !m_tx.isValid())
        throw BleError(QStringLiteral("Nordic UART service not discovered"));
    // The device sends notifications after this descriptor has been written, so a characteristic
    // without it cannot be subscribed to.
    const QLowEnergyDescriptor config =
        m_tx.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    if (!config.isValid())
        throw BleError(QStringLiteral("Notifications not supported by the device"));
    auto step = beginStep(stepTimeoutMs, QStringLiteral("Notification subscription timed out"));
    m_service->writeDescriptor(config, QLowEnergyCharacteristic::CCCDEnableNotification);
    co_await finishStep(step);
}

QCoro::Task<void> QtBleCentral::disconnectFromDevice()
{
    if (!m_controller)
        co_return;
    auto alive = m_alive;
    // Set before the request, so the disconnected handler treats the end of the link as wanted and
    // does not emit linkLost.
    m_closing = true;
    if (m_controller->state() != QLowEnergyController::UnconnectedState) {
        // The time-out text is empty and the step is awaited directly, not through finishStep, so
        // neither a time-out nor an error makes the disconnection throw.
        auto step = beginStep(writeTimeoutMs, QString());
        m_controller->disconnectFromDevice();
        // Whatever the platform answers, the link counts as closed afterwards.
        co_await step;
    }
    if (*alive)
        dropLink();
}

void QtBleCentral::dropLink()
{
    m_linkUp = false;
    m_rx = {};
    m_tx = {};
    // The signals are cut before deleteLater, because the objects live on until the event loop
    // runs and a late signal could end a step of the next connection.
    if (m_service) {
        m_service->disconnect(this);
        m_service->deleteLater();
    }
    if (m_controller) {
        m_controller->disconnect(this);
        m_controller->deleteLater();
    }
    m_service = nullptr;
    m_controller = nullptr;
}

QCoro::Task<void> QtBleCentral::write(QByteArray data)
{
    if (!m_linkUp || !m_service || !m_rx.isValid())
        throw BleError(QStringLiteral("No Bluetooth connection"));
    // Acknowledged writes pace the packets; a device without them gets unacknowledged ones.
    const bool acknowledged = m_rx.properties() & QLowEnergyCharacteristic::Write;
    const auto mode = acknowledged ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse;
    // Packets are cut once, with the size known at the start. At an MTU of 247 they hold 244
    // bytes, so 500 bytes go out as 244, 244 and 12.
    for (const QByteArray &packet : frame::splitIntoPackets(data, packetSize())) {
        // Checked for each packet, as the link can go down while the previous one waits for its
        // answer; the packets before it have then already been sent.
        if (!m_linkUp || !m_service)
            throw BleError(QStringLiteral("No Bluetooth connection"));
        if (!acknowledged) {
            m_service->writeCharacteristic(m_rx, packet, mode);
            continue;
        }
        auto step = beginStep(writeTimeoutMs, QStringLiteral("Write timed out"));
        m_service->writeCharacteristic(m_rx, packet, mode);
        co_await finishStep(step);
    }
}

int QtBleCentral::packetSize() const
{
    // Three bytes of each ATT write are header: an MTU of 23 leaves 20. With no controller, 0 - 3
    // is negative and the minimum applies.
    const int mtu = m_controller ? m_controller->mtu() : 0;
    return std::max(frame::minPacketSize, mtu - 3);
}

QCoro::Task<std::optional<int>> QtBleCentral::readRssi()
{
    // QtBluetooth 6.4 offers no RSSI reading of a connected device.
    co_return std::nullopt;
}

} // namespace bw
