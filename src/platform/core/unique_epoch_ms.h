#pragma once

#include <QtGlobal>

namespace bw {

// Epoch milliseconds of the process clock for ids and keys that must never repeat: a call in the
// same millisecond as an earlier one (or after the clock went back) gets the next value nobody has
// had. `span` reserves that many consecutive values, [result, result + span), for ids built as
// result + offset. Event-loop thread only.
qint64 uniqueEpochMs(qint64 span = 1);

// Forgets every value handed out, so a test starts from the clock it installed whatever the tests
// before it took.
void resetUniqueEpochMs();

} // namespace bw
