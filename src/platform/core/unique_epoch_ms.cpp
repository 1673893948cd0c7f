#include "core/unique_epoch_ms.h"

#include "core/clock.h"

#include <algorithm>
#include <limits>

namespace bw {

namespace {
// The first value not yet handed out.
qint64 nextFree = std::numeric_limits<qint64>::min();
} // namespace

qint64 uniqueEpochMs(qint64 span)
{
    const qint64 value = std::max(Clock::instance().nowMs(), nextFree);
    nextFree = value + std::max<qint64>(span, 1);
    return value;
}

void resetUniqueEpochMs() { nextFree = std::numeric_limits<qint64>::min(); }

} // namespace bw
