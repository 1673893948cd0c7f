#pragma once

#include "models/contact.h"
#include "models/message.h"

#include <QDateTime>
#include <QHash>
#include <QString>

// The resend policy of direct messages and the bookkeeping of the resends scheduled so far. Only
// MessagesProvider uses it; it holds no timers.
class MessageRetryManager {
public:
    static constexpr int maxRetries = 3;
    // Route lengths that count as a direct route; below or above means the radio floods.
    static constexpr int minDirectPathLen = 0;
    static constexpr int maxDirectPathLen = 64;

    // Fewer than maxRetries resends so far and the contact has a direct route.
    bool canRetry(const Message &message, const Contact &contact) const;
    // Delay before the next resend, chosen by the number of resends made so far: 0 gives 4000 ms,
    // 1 gives 8000 ms, anything else 12000 ms.
    int getTimeoutForAttempt(int attempt) const;
    void trackRetry(const QString &messageId, int attempt);
    void clearRetry(const QString &messageId);
    void clearAll();

    static bool hasDirectRoute(const Contact &contact);

    const QHash<QString, int> &retryCounts() const { return _retryCounts; }
    const QHash<QString, QDateTime> &lastRetryTimes() const { return _lastRetryTimes; }

private:
    QHash<QString, int> _retryCounts;
    QHash<QString, QDateTime> _lastRetryTimes;
};
