#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The copy-with rule of the records: a patch field that is not given, or is given empty (empty
// text or bytes, an invalid time), keeps the old value, so a copy can set a field but never clear
// it. A field is cleared only by building a fresh record.
namespace record_patch {

inline bool isEmptyValue(const QString &value) { return value.isEmpty(); }
inline bool isEmptyValue(const QByteArray &value) { return value.isEmpty(); }
inline bool isEmptyValue(const QDateTime &value) { return !value.isValid(); }
template <typename T>
bool isEmptyValue(const T &)
{
    return false;
}

} // namespace record_patch

template <typename Field, typename Value>
void patchField(Field &field, const std::optional<Value> &given)
{
    if (given && !record_patch::isEmptyValue(*given))
        field = *given;
}
