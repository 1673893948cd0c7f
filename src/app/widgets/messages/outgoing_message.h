#pragma once

#include "models/message.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A message the pages send, as they hand it to MessagesProvider::addSentMessage before the radio
// command: id = unique epoch milliseconds + `idSuffix`, the first 6 bytes of the radio's own key
// as the sender (none while the radio has not reported it), sent now, status sending, plain text.
// A public channel message (channel 0) without `recipientKey`; with it, a direct or room message
// to that whole key.
Message outgoingMessage(const QString &idSuffix, const QString &text, const std::optional<QByteArray> &ownKey,
                        const QByteArray &recipientKey = {});
