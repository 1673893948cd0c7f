#pragma once

#include "share/share_service.h"

#include <optional>

// What the host's share component and the application's side of it say to each other.
namespace bw::share_channel {

inline const QString methods = QStringLiteral("brimwave/share");
// Arguments {text: string, subject: string}; answers a status name.
inline const QString shareText = QStringLiteral("shareText");
// Arguments {paths: list of strings, text, subject, origin: {x, y, width, height}}; answers a status name.
inline const QString shareFiles = QStringLiteral("shareFiles");

QString statusName(ShareStatus status);
std::optional<ShareStatus> statusFromName(const QString &name);

} // namespace bw::share_channel
