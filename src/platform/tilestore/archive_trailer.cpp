#include "tilestore/archive_trailer.h"

#include <cstring>

namespace bw::tiles::archive {

static_assert(sizeof(backendName) - 1 == 9, "the trailer holds a backend name of nine letters");

QByteArray trailer()
{
    QByteArray bytes(4, char(0xFF));
    bytes += backendName;
    bytes += QByteArray(2, char(0xFF));
    bytes += "QELT";
    return bytes;
}

TrailerCheck checkTrailer(QByteArrayView tail, qint64 fileSize)
{
    // Read from the end backwards, as the format is defined: the mark first, then the backend.
    if (fileSize < 6 || tail.size() < 6 || tail.size() > fileSize)
        return TrailerCheck::notQeltStandard;
    const QByteArrayView mark = tail.last(6);
    if (std::memcmp(mark.data(), "\xFF\xFFQELT", 6) != 0)
        return TrailerCheck::notQeltStandard;
    // A file with the mark but too short for a whole trailer holds no database at all.
    if (fileSize < trailerSize || tail.size() < 17)
        return TrailerCheck::notQeltStandard;
    const QByteArrayView backend = tail.sliced(tail.size() - 17, 11);
    if (std::memcmp(backend.data(), "\xFF\xFF", 2) != 0 || std::memcmp(backend.data() + 2, backendName, 9) != 0)
        return TrailerCheck::notBackendCompatible;
    return TrailerCheck::ok;
}

} // namespace bw::tiles::archive
