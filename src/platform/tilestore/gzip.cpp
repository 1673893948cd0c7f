/*
 * Recognises gzip and zlib data by its first two bytes and inflates it in memory in steps of up to
 * 64 KiB under a size cap.
 */
#include "tilestore/gzip.h"

#include <zlib.h>

#include <limits>

namespace bw::tiles {

bool looksCompressed(QByteArrayView bytes)
{
    if (bytes.size() < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0x1f && b1 == 0x8b)
        return true;
    // A zlib header: method 8 (deflate), window at most 32 KiB, and a two-byte number divisible by
    // 31. For 0x78 0x9c that is 30876 = 31 * 996.
    return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && (b0 * 256 + b1) % 31 == 0;
}

std::optional<QByteArray> inflateCapped(QByteArrayView compressed, qsizetype maxOutput)
{
    if (compressed.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream stream{};
    // 32 added to the window bits: zlib detects gzip or zlib framing itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    constexpr qsizetype chunk = 64 * 1024;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (out.size() >= maxOutput) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        // The last step shrinks to what the cap leaves: with a cap of 100 KiB the steps are 64 and
        // 36.
        const qsizetype room = std::min(chunk, maxOutput - out.size());
        const qsizetype before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(room);
        rc = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + (room - qsizetype(stream.avail_out)));
        if (rc == Z_STREAM_END)
            break;
        // Input used up with output room left means the stream is cut off; with no room left, more
        // output may be pending and the loop goes on.
        if (rc != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            // Broken data, or input that ends before its stream does.
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace bw::tiles
