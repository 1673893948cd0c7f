/*
 * Keeps two separate records: a first-in, first-out queue of message ids waiting for an answer,
 * and a table from ACK tag to message id. Nothing here moves an id from one to the other; the
 * caller pops an id and maps it to its tag.
 */
#include "providers/helpers/message_delivery_tracker.h"

void MessageDeliveryTracker::pushPendingMessageId(const QString &messageId) { _pendingIds.append(messageId); }

std::optional<QString> MessageDeliveryTracker::popPendingMessageId()
{
    if (_pendingIds.isEmpty())
        return std::nullopt;
    return _pendingIds.takeFirst();
}

bool MessageDeliveryTracker::removePendingMessageId(const QString &messageId)
{
    // Ids are appended at the end, so the first match is the oldest; a later duplicate stays
    // queued.
    const qsizetype index = _pendingIds.indexOf(messageId);
    if (index < 0)
        return false;
    _pendingIds.removeAt(index);
    return true;
}

void MessageDeliveryTracker::clearPendingMessageIds() { _pendingIds.clear(); }

void MessageDeliveryTracker::mapAckTagToMessageId(qint64 ackTag, const QString &messageId)
{
    _ackTable[ackTag] = messageId;
}

std::optional<QString> MessageDeliveryTracker::messageIdForAckTag(qint64 ackTag) const
{
    const auto it = _ackTable.find(ackTag);
    if (it == _ackTable.end())
        return std::nullopt;
    return it->second;
}
