/*
 * Keeps a scope pointer in a dynamic property of a QObject, so that a descendant can find it by
 * walking up its parents.
 */
#include "core/scope_lookup.h"

#include <QVariant>

namespace bw {

namespace {
constexpr const char *scopeProperty = "bwDependencyScope";
}

void attachScope(QObject *owner, DependencyScope *scope)
{
    // The variant holds a bare pointer, so the scope must outlive the lookups that can reach it.
    owner->setProperty(scopeProperty, QVariant::fromValue(static_cast<void *>(scope)));
}

DependencyScope *findScope(const QObject *from)
{
    for (const QObject *object = from; object; object = object->parent()) {
        const QVariant value = object->property(scopeProperty);
        if (value.isValid())
            return static_cast<DependencyScope *>(value.value<void *>());
    }
    return nullptr;
}

} // namespace bw
