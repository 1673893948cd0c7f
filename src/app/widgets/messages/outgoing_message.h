#pragma once

#include "models/message.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class MessagesProvider;

// A message the pages send, as they hand it to MessagesProvider::addSentMessage before the radio
// command: id = unique epoch milliseconds + `idSuffix`, the first 6 bytes of the radio's own key
// as the sender (none while the radio has not reported it), sent now, status sending, plain text.
// A public channel message (channel 0) without `recipientKey`; with it, a direct or room message
// to that whole key.
Message outgoingMessage(const QString &idSuffix, const QString &text, const std::optional<QByteArray> &ownKey,
                        const QByteArray &recipientKey = {});

// Waits for the radio to take a message that is already listed as sent: a refusal or a failure of
// `sending` marks the message failed, so that it never stays "Sending..." (the failure goes on to
// the caller). True when the radio took it; a channel send is taken once it ends without failure.
QCoro::Task<bool> awaitTaken(QPointer<MessagesProvider> messages, QString messageId, QCoro::Task<bool> sending);
QCoro::Task<bool> awaitTaken(QPointer<MessagesProvider> messages, QString messageId, QCoro::Task<void> sending);
