#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace bw::tiles {

// A gzip or zlib stream inflated, nullopt when it is broken or would inflate past `maxOutput`
// bytes (a small file must not become gigabytes in memory).
std::optional<QByteArray> inflateCapped(QByteArrayView compressed, qsizetype maxOutput);

// True when the bytes begin like a gzip or zlib stream.
bool looksCompressed(QByteArrayView bytes);

} // namespace bw::tiles
