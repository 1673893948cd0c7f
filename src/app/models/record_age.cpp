/*
 * Measures the time elapsed since a moment against the process clock and reduces it to one count
 * in the largest fitting unit.
 */
#include "models/record_age.h"

#include "core/clock.h"

#include <algorithm>
#include <limits>

namespace {

qint64 millisecondsSince(const QDateTime &time)
{
    // Both values are epoch milliseconds, so the time zone of the given time does not matter.
    return bw::Clock::instance().nowMs() - time.toMSecsSinceEpoch();
}

int clampedCount(qint64 count)
{
    // The limit is applied in 64 bits, before narrowing could wrap the count.
    return static_cast<int>(std::min<qint64>(count, std::numeric_limits<int>::max()));
}

} // namespace

qint64 RecordAge::wholeMinutesSince(const QDateTime &time)
{
    // Integer division truncates toward zero, as the ages require.
    return millisecondsSince(time) / 60'000;
}

RecordAge RecordAge::since(const QDateTime &time)
{
    const qint64 minutes = wholeMinutesSince(time);
    // Covers 59,999 ms, which truncates to 0, and negative ages.
    if (minutes < 1)
        return {};
    if (minutes < 60)
        return {Unit::minutes, clampedCount(minutes)};
    const qint64 hours = minutes / 60;
    // 1439 minutes are 23 hours; 1440 make 24 and become 1 day.
    if (hours <= 23)
        return {Unit::hours, clampedCount(hours)};
    return {Unit::days, clampedCount(hours / 24)};
}

QString RecordAge::englishAgo() const
{
    switch (unit) {
    case Unit::justNow:
        return QStringLiteral("Just now");
    case Unit::minutes:
        return QString::number(count) + QStringLiteral("m ago");
    case Unit::hours:
        return QString::number(count) + QStringLiteral("h ago");
    case Unit::days:
        return QString::number(count) + QStringLiteral("d ago");
    }
    return {};
}
