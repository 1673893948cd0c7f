#pragma once

#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The destination the message composer remembers: a type ("channel", "contact" or "room") under
// "message_destination_type" and, except for the public channel, the 64 hex digits of the
// recipient's key under "message_recipient_public_key". Stored values are not checked, and nothing
// is caught: a failure of the preference store reaches the caller.
class MessageDestinationPreferences {
public:
    static const QString typeKey;      // "message_destination_type"
    static const QString publicKeyKey; // "message_recipient_public_key"

    // Stores the type, then the key, or removes the stored key when `publicKey` is none.
    static QCoro::Task<> setDestination(QString type, std::optional<QString> publicKey);
    // None when no type is stored; otherwise {"type": type} and, when a key is stored, "publicKey".
    static QCoro::Task<std::optional<QMap<QString, QString>>> getDestination();
    static QCoro::Task<> clearDestination();
};
