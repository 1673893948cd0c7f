#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Readers for the argument maps of channel calls. Each gives nothing when the arguments are no
// map, or the entry is missing or of another kind, so a component answers malformed calls with an
// error instead of guessing.
namespace bw::engine {

std::optional<int> intArgument(const QVariant &arguments, const QString &key, int minimum, int maximum);
std::optional<QString> stringArgument(const QVariant &arguments, const QString &key);
std::optional<QStringList> stringListArgument(const QVariant &arguments, const QString &key);
std::optional<QVariantMap> mapArgument(const QVariant &arguments, const QString &key);

} // namespace bw::engine
