#include "share/share_channel.h"

namespace bw::share_channel {

namespace {
struct StatusNameEntry {
    ShareStatus status;
    const char *name;
};
constexpr StatusNameEntry statusNames[] = {
    {ShareStatus::success, "success"},
    {ShareStatus::dismissed, "dismissed"},
    {ShareStatus::unavailable, "unavailable"},
};
} // namespace

QString statusName(ShareStatus status)
{
    for (const auto &entry : statusNames) {
        if (entry.status == status)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("unavailable");
}

std::optional<ShareStatus> statusFromName(const QString &name)
{
    for (const auto &entry : statusNames) {
        if (name == QLatin1String(entry.name))
            return entry.status;
    }
    return std::nullopt;
}

} // namespace bw::share_channel
