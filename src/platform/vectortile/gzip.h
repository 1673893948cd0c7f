#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw::vt {

// Largest tile we inflate or decode: real tiles stay far below it, a gzip bomb does not.
inline constexpr qsizetype kMaxTileBytes = 8 * 1024 * 1024;

// True when the bytes start like a gzip member or a zlib stream rather than a protocol buffer.
bool looksCompressed(const QByteArray &data);

// Inflates a gzip or zlib stream (detected from its header). Refuses output beyond `maxOutput`,
// truncated or corrupt input and trailing garbage; `error` says why.
std::optional<QByteArray> inflate(const QByteArray &data, QString *error = nullptr,
                                  qsizetype maxOutput = kMaxTileBytes);

// The tile's protocol-buffer bytes: inflated when compressed, as given otherwise.
std::optional<QByteArray> tileBytes(const QByteArray &data, QString *error = nullptr,
                                    qsizetype maxOutput = kMaxTileBytes);

} // namespace bw::vt
