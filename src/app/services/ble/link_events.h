#pragma once

#include "models/contact.h"
#include "models/message.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

// Calls a link-event callback as it is at this moment: a copy, so that a callback replacing itself
// (or its neighbour) while it runs is safe; an unset callback does nothing.
template <class Callback, class... Args>
void raiseLinkEvent(const Callback &callback, Args &&...args)
{
    const Callback copy = callback;
    if (copy)
        copy(std::forward<Args>(args)...);
}

// The 26 link events, in slot order; each callback is read when its event occurs. The radio-link
// facade is one, and hands itself to the parts below it (the response handler raises the events
// of the radio's frames), so that no part needs the facade.
struct LinkEvents {
    std::function<void(bool connected)> onConnectionStateChanged;
    std::function<void(int attempt, int maxAttempts)> onReconnectionAttempt;
    std::function<void(int rssi)> onRssiUpdate;
    std::function<void(const Contact &contact)> onContactReceived;
    std::function<void(const QList<Contact> &contacts)> onContactsComplete;
    std::function<void(const Message &message)> onMessageReceived;
    std::function<void(const QByteArray &keyPrefix, const QByteArray &data)> onTelemetryReceived;
    std::function<void(const QVariantMap &selfInfo)> onSelfInfoReceived;
    std::function<void(const QVariantMap &deviceInfo)> onDeviceInfoReceived;
    std::function<void()> onNoMoreMessages;
    std::function<void()> onMessageWaiting;
    std::function<void(const QByteArray &keyPrefix, int permissions, bool isAdmin, qint64 tag)> onLoginSuccess;
    std::function<void(const QByteArray &keyPrefix)> onLoginFail;
    std::function<void(const QByteArray &publicKey)> onAdvertReceived;
    std::function<void(const QByteArray &publicKey)> onPathUpdated;
    // The third value tells whether the radio sends the message by flood; no receiver needs it.
    std::function<void(qint64 ackTag, int timeoutMs, int flood)> onMessageSent;
    std::function<void(qint64 ackCode, int roundTripMs)> onMessageDelivered;
    std::function<void(const QString &messageId, int echoCount, int snr, int rssi)> onMessageEcho;
    std::function<void(const QByteArray &keyPrefix, const QByteArray &data)> onStatusResponse;
    std::function<void(const QByteArray &keyPrefix, qint64 tag, const QByteArray &data)> onBinaryResponse;
    std::function<void(int milliVolts, std::optional<int> usedKb, std::optional<int> totalKb)> onBatteryAndStorage;
    std::function<void(const QString &message, std::optional<int> errorCode)> onError;
    std::function<void(const std::optional<QByteArray> &publicKey)> onContactNotFound;
    std::function<void(int index, const QString &name)> onChannelInfoReceived;
    std::function<void()> onRxPacket;
    std::function<void()> onTxPacket;


    // Raises onError (link errors of the frame layer and of the parts).
    void raiseError(const QString &message, std::optional<int> errorCode = std::nullopt) const
    {
        raiseLinkEvent(onError, message, errorCode);
    }
};
