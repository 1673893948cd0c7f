#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A direct message that the radio frame layer has handed to the radio and whose delivery
// confirmation it is waiting for. Only the frame layer makes and reads these.
struct SentMessageTracker {
    QString messageId;
    qint64 ackTag = 0; // the tag the radio gave; its confirmation carries the same one
    QDateTime sentAt;
    int timeoutMs = 0; // how long to wait for the confirmation
    QByteArray recipientPublicKey;
};
