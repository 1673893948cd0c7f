#include "share/share_channel.h"

#include "engine/channel_arguments.h"

namespace bw::share_channel {

namespace {
// The first entry is what an unknown value is called.
constexpr engine::NamedValue<ShareStatus> statusNames[] = {
    {ShareStatus::unavailable, "unavailable"},
    {ShareStatus::success, "success"},
    {ShareStatus::dismissed, "dismissed"},
};
} // namespace

QString statusName(ShareStatus status) { return engine::nameOf(statusNames, status); }

std::optional<ShareStatus> statusFromName(const QString &name) { return engine::valueNamed(statusNames, name); }

} // namespace bw::share_channel
