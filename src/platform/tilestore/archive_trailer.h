#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace bw::tiles {

// The 19 bytes that end a tile archive: 0xFF x4, the backend's name (9 ASCII letters), 0xFF x2,
// "QELT". An archive's body is the database file that precedes them.
namespace archive {

inline constexpr char backendName[] = "BwTileSql";
inline constexpr qsizetype trailerSize = 19;

QByteArray trailer();

enum class TrailerCheck {
    ok,
    notQeltStandard,      // the last six bytes are not 0xFF 0xFF "QELT", or no room for a trailer
    notBackendCompatible, // the eleven bytes before them are not 0xFF 0xFF + our backend name
};

// Judges a file by its last bytes: `tail` holds the file's last min(size, 19) bytes, `fileSize`
// its whole length.
TrailerCheck checkTrailer(QByteArrayView tail, qint64 fileSize);

} // namespace archive
} // namespace bw::tiles
