/*
 * Decides whether and when a message is sent again, and keeps the attempt number and time per
 * message id. The decision reads the message's own retryAttempt, not the counts stored by
 * trackRetry().
 */
#include "providers/helpers/message_retry_manager.h"

#include "core/clock.h"

bool MessageRetryManager::hasDirectRoute(const Contact &contact)
{
    // Both ends are included: 0 and 64 pass, -1 and 65 do not.
    return contact.outPathLen >= minDirectPathLen && contact.outPathLen <= maxDirectPathLen;
}

bool MessageRetryManager::canRetry(const Message &message, const Contact &contact) const
{
    // With maxRetries at 3, attempts 0, 1 and 2 may go on and 3 is refused.
    return message.retryAttempt < maxRetries && hasDirectRoute(contact);
}

int MessageRetryManager::getTimeoutForAttempt(int attempt) const
{
    switch (attempt) {
    case 0:
        return 4000;
    case 1:
        return 8000;
    default:
        return 12000;
    }
}

void MessageRetryManager::trackRetry(const QString &messageId, int attempt)
{
    _retryCounts.insert(messageId, attempt);
    _lastRetryTimes.insert(messageId, bw::Clock::instance().now());
}

void MessageRetryManager::clearRetry(const QString &messageId)
{
    _retryCounts.remove(messageId);
    _lastRetryTimes.remove(messageId);
}

void MessageRetryManager::clearAll()
{
    _retryCounts.clear();
    _lastRetryTimes.clear();
}
