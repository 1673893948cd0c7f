/*
 * Recognises gzip and zlib data by its first two bytes and expands it in memory under a size
 * limit. tileBytes takes data of either sort: it asks looksCompressed, then runs the inflate loop
 * or returns the bytes as given, with the same limit on both paths. A failure comes back as
 * nullopt, with the reason in the error string if the caller passed one.
 */
#include "vectortile/gzip.h"

#include <zlib.h>

#include <limits>

namespace bw::vt {

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool looksCompressed(const QByteArray &data)
{
    if (data.size() < 2)
        return false;
    // The casts matter where char is signed: 0x8b would otherwise be negative and never match.
    const auto b0 = static_cast<unsigned char>(data[0]);
    const auto b1 = static_cast<unsigned char>(data[1]);
    if (b0 == 0x1f && b1 == 0x8b)
        return true;
    // zlib: deflate method, window within range, header check bits. A vector tile starts with
    // field 3 (0x1a), so this never mistakes one for the other.
    return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
}

std::optional<QByteArray> inflate(const QByteArray &data, QString *error, qsizetype maxOutput)
{
    // avail_in is a uInt, so a larger size would be cut short by the cast below.
    if (data.size() > std::numeric_limits<uInt>::max()) {
        fail(error, QStringLiteral("compressed tile too large"));
        return std::nullopt;
    }
    z_stream stream{};
    // 15 + 32: zlib or gzip header, detected by zlib itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        fail(error, QStringLiteral("inflate could not start"));
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());

    QByteArray out;
    char chunk[64 * 1024];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        status = ::inflate(&stream, Z_NO_FLUSH);
        // When the input runs out before the stream ends, zlib can make no progress and reports
        // Z_BUF_ERROR; other codes here count as corruption.
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            fail(error, status == Z_BUF_ERROR ? QStringLiteral("compressed tile is truncated")
                                              : QStringLiteral("compressed tile is corrupt"));
            return std::nullopt;
        }
        const qsizetype produced = qsizetype(sizeof chunk) - stream.avail_out;
        // Checked before the append, so out never grows past maxOutput; output of exactly that
        // size passes.
        if (out.size() + produced > maxOutput) {
            inflateEnd(&stream);
            fail(error, QStringLiteral("inflated tile exceeds %1 bytes").arg(maxOutput));
            return std::nullopt;
        }
        out.append(chunk, produced);
        if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
            inflateEnd(&stream);
            fail(error, QStringLiteral("compressed tile is truncated"));
            return std::nullopt;
        }
    }
    // Input left over after the end of the stream is refused, and that includes a second gzip
    // member.
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (trailing) {
        fail(error, QStringLiteral("compressed tile has trailing bytes"));
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> tileBytes(const QByteArray &data, QString *error, qsizetype maxOutput)
{
    if (looksCompressed(data))
        return inflate(data, error, maxOutput);
    if (data.size() > maxOutput) {
        fail(error, QStringLiteral("tile exceeds %1 bytes").arg(maxOutput));
        return std::nullopt;
    }
    return data;
}

} // namespace bw::vt
