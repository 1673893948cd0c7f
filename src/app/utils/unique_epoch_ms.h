#pragma once

#include <QtGlobal>

// Epoch milliseconds of the process clock for ids and keys that must never repeat: a call in the
// same millisecond as an earlier one (or after the clock went back) gets the next value nobody has
// had. `span` reserves that many consecutive values, [result, result + span), for ids built as
// result + offset. Event-loop thread only.
qint64 uniqueEpochMs(qint64 span = 1);
