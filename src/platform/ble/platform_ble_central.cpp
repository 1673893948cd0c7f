/*
 * Stands in for the real Bluetooth central and forwards operations to it, creating it on demand
 * through central(). Operations that need the radio go through central() and turn a failed load
 * into a failed task. Stopping, disconnecting and the state queries look at m_central directly, so
 * they give an idle answer instead of loading the module. Signals of the real central are
 * re-emitted as this object's own, so listeners can connect before it exists.
 */
#include "ble/platform_ble_central.h"

#include "ble/frame_codec.h"
#include "core/program_module.h"

namespace bw {

namespace {

// Delivers the error when the task is awaited, like a failure of the real central. The text is
// taken by value because the coroutine keeps its own copy, while the caller's string is a local
// that soon goes.
QCoro::Task<void> failed(QString error)
{
    throw BleError(error);
    // Never reached, but its presence makes the function a coroutine; without it the throw would
    // leave the call directly.
    co_return;
}

QCoro::Task<void> nothing() { co_return; }

QCoro::Task<std::optional<int>> noRssi() { co_return std::nullopt; }

} // namespace

PlatformBleCentral::PlatformBleCentral(QObject *parent, QString modulePath)
    : BleCentral(parent),
      m_module(ProgramModule::named(qtBleCentralModule, qtBleCentralFactory, std::move(modulePath)))
{
}

// The module's central is a child and goes with this one; the module stays loaded.
PlatformBleCentral::~PlatformBleCentral() = default;

BleCentral *PlatformBleCentral::central(QString *error)
{
    if (m_central)
        return m_central;
    BleCentral *made = m_module->make<QtBleCentralFactory>(error, QStringLiteral("The Bluetooth module made no central"), this);
    // m_central stays null here, which is what lets the next operation try again.
    if (!made)
        return nullptr;
    m_central = made;
    // Connected once, right after creation; the early return above keeps later calls from
    // connecting again and doubling each signal.
    connect(made, &BleCentral::scanResults, this, &BleCentral::scanResults);
    connect(made, &BleCentral::scanFinished, this, &BleCentral::scanFinished);
    connect(made, &BleCentral::scanFailed, this, &BleCentral::scanFailed);
    connect(made, &BleCentral::notificationReceived, this, &BleCentral::notificationReceived);
    connect(made, &BleCentral::linkLost, this, &BleCentral::linkLost);
    return made;
}

// The module's tasks are handed on as they are: they run, and fail, exactly as the module's
// central makes them.
QCoro::Task<void> PlatformBleCentral::startScan(QString serviceUuid, int timeoutMs)
{
    QString error;
    BleCentral *real = central(&error);
    return real ? real->startScan(std::move(serviceUuid), timeoutMs) : failed(error);
}

// With no central there is no scan to stop, so the call succeeds without loading anything.
QCoro::Task<void> PlatformBleCentral::stopScan() { return m_central ? m_central->stopScan() : nothing(); }

QCoro::Task<void> PlatformBleCentral::connectToDevice(QString deviceId)
{
    QString error;
    BleCentral *real = central(&error);
    return real ? real->connectToDevice(std::move(deviceId)) : failed(error);
}

QCoro::Task<void> PlatformBleCentral::discoverUartService()
{
    QString error;
    BleCentral *real = central(&error);
    return real ? real->discoverUartService() : failed(error);
}

QCoro::Task<void> PlatformBleCentral::subscribeToNotifications()
{
    QString error;
    BleCentral *real = central(&error);
    return real ? real->subscribeToNotifications() : failed(error);
}

QCoro::Task<void> PlatformBleCentral::disconnectFromDevice()
{
    return m_central ? m_central->disconnectFromDevice() : nothing();
}

QCoro::Task<void> PlatformBleCentral::write(QByteArray data)
{
    QString error;
    BleCentral *real = central(&error);
    return real ? real->write(std::move(data)) : failed(error);
}

// Before the central exists, the answer is the size that fits the smallest link, 20 bytes.
int PlatformBleCentral::packetSize() const { return m_central ? m_central->packetSize() : frame::minPacketSize; }

QCoro::Task<std::optional<int>> PlatformBleCentral::readRssi() { return m_central ? m_central->readRssi() : noRssi(); }

} // namespace bw
