#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <optional>

// Readers for the argument maps of channel calls. Each gives nothing when the arguments are no
// map, or the entry is missing or of another kind, so a component answers malformed calls with an
// error instead of guessing.
namespace bw::engine {

std::optional<int> intArgument(const QVariant &arguments, const QString &key, int minimum, int maximum);
std::optional<QString> stringArgument(const QVariant &arguments, const QString &key);
std::optional<QStringList> stringListArgument(const QVariant &arguments, const QString &key);
std::optional<QVariantMap> mapArgument(const QVariant &arguments, const QString &key);

// Enumerations cross a channel by name; one table per enumeration gives both directions.
template <class E>
struct NamedValue {
    E value;
    const char *name;
};

template <class E, std::size_t N>
QString nameOf(const NamedValue<E> (&table)[N], E value)
{
    for (const auto &entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    }
    return QString::fromLatin1(table[0].name);
}

template <class E, std::size_t N>
std::optional<E> valueNamed(const NamedValue<E> (&table)[N], const QString &name)
{
    for (const auto &entry : table) {
        if (name == QLatin1String(entry.name))
            return entry.value;
    }
    return std::nullopt;
}

} // namespace bw::engine
