#pragma once

#include "core/dependency_scope.h"

#include <QObject>

namespace bw {

// Pages find the dependency scope above them the way they find their window: by walking up the
// object tree to the object that carries it (the root component).
void attachScope(QObject *owner, DependencyScope *scope);
// The nearest scope at `from` or above it; nullptr when there is none.
DependencyScope *findScope(const QObject *from);

} // namespace bw
