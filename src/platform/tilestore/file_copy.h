#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace bw::tiles {

// Copies a file on a pool thread, so a map of gigabytes does not stop the event loop; the target
// is written whole or not at all (a partial copy is removed). Throws std::runtime_error with the
// reason. Resumes on the calling thread, which must run an event loop.
QCoro::Task<void> copyFileInBackground(const QString &from, const QString &to);

} // namespace bw::tiles
