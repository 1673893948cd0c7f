/*
 * Reads typed entries from a channel call's arguments without converting them: the stored type has
 * to match, so the string "5" is no integer. The readers share one lookup and then check the type
 * of what it found.
 */
#include "engine/channel_arguments.h"

namespace bw::engine {

namespace {

// An entry that exists but holds an invalid QVariant is returned as found; the type checks of the
// callers then refuse it.
std::optional<QVariant> entry(const QVariant &arguments, const QString &key)
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = arguments.toMap();
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

std::optional<int> intArgument(const QVariant &arguments, const QString &key, int minimum, int maximum)
{
    const auto value = entry(arguments, key);
    if (!value || (value->typeId() != QMetaType::Int && value->typeId() != QMetaType::LongLong))
        return std::nullopt;
    // Compared as 64 bits before narrowing, so 5000000000 is refused instead of wrapping into the
    // range. Both limits are inclusive.
    const qlonglong number = value->toLongLong();
    if (number < minimum || number > maximum)
        return std::nullopt;
    return static_cast<int>(number);
}

std::optional<QString> stringArgument(const QVariant &arguments, const QString &key)
{
    const auto value = entry(arguments, key);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<QStringList> stringListArgument(const QVariant &arguments, const QString &key)
{
    const auto value = entry(arguments, key);
    if (!value)
        return std::nullopt;
    if (value->typeId() == QMetaType::QStringList)
        return value->toStringList();
    // A generic list counts only if every item is a string: "a" followed by 1 gives nothing, while
    // an empty list gives an empty result.
    if (value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant &item : value->toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

std::optional<QVariantMap> mapArgument(const QVariant &arguments, const QString &key)
{
    const auto value = entry(arguments, key);
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

} // namespace bw::engine
