#pragma once

#include <QDateTime>
#include <QString>

// How long ago a time was, in the whole units that message, marker and contact ages show: counted
// against the process clock and truncated toward zero. Under one whole minute, and any time in the
// future, is "just now".
struct RecordAge {
    enum class Unit { justNow, minutes, hours, days };

    Unit unit = Unit::justNow;
    int count = 0; // 0 for justNow

    static RecordAge since(const QDateTime &time);
    // Whole minutes from `time` to now; negative for a time in the future.
    static qint64 wholeMinutesSince(const QDateTime &time);

    // "Just now", or the count followed by "m ago", "h ago" or "d ago".
    QString englishAgo() const;
};
