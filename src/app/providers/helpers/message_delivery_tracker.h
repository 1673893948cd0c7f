#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// Pairs the radio's SENT answers with the messages handed to it, oldest first, and remembers which
// ACK tag the radio gave which message.
class MessageDeliveryTracker {
public:
    // A message about to be handed to the radio; its SENT answer will take the oldest id.
    void pushPendingMessageId(const QString &messageId);
    // Removes and gives the oldest pending id; nothing when none waits.
    std::optional<QString> popPendingMessageId();
    // A send that got no SENT answer (refused, timed out, link gone) leaves the queue, so later
    // answers are not paired with it. Removes the oldest entry with that id; false when none.
    bool removePendingMessageId(const QString &messageId);
    // The link is gone: no answer can come for any pending send.
    void clearPendingMessageIds();
    QStringList pendingMessageIds() const { return _pendingIds; }

    // A later pair with the same tag replaces the earlier one.
    void mapAckTagToMessageId(qint64 ackTag, const QString &messageId);
    std::optional<QString> messageIdForAckTag(qint64 ackTag) const;

private:
    std::map<qint64, QString> _ackTable;
    QStringList _pendingIds;
};
