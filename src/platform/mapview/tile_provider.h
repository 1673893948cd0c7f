#pragma once

#include "core/logging.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace bw::map {

// One tile of the Web-Mercator tile pyramid (XYZ numbering: y counts from the north).
struct TileCoord {
    int z = 0;
    int x = 0;
    int y = 0;

    friend bool operator==(const TileCoord &, const TileCoord &) = default;
};

enum class TileStatus {
    ok,       // `image` holds the tile
    notFound, // the source has no such tile: draw the background, do not ask again
    failed,   // could not be had now (network, busy file): ask again later
};

struct TileResult {
    TileStatus status = TileStatus::failed;
    QImage image;
    QString error;
};

// What the layer asking for a tile tells the provider about the request.
struct TileRequest {
    TileCoord tile;
    QString urlTemplate;  // "{z}", "{x}", "{y}" placeholders; empty for providers that need none
    QByteArray userAgent; // empty: the provider's own
    qreal devicePixelRatio = 1.0;
};

// An asynchronous source of decoded tiles for one map layer: the network, the offline tile store,
// an MBTiles vector map. Answers arrive on the thread that asked (the event loop), never from
// inside requestTile itself, and a provider may be asked for zooms beyond its own data (it then
// draws from a coarser tile or answers notFound).
class TileProvider {
public:
    using Callback = std::function<void(const TileResult &)>;

    virtual ~TileProvider() = default;

    // Starts loading one tile and returns a ticket for it (never 0).
    virtual quint64 requestTile(const TileRequest &request, Callback done) = 0;
    // The callback of `ticket` is never called after this; unknown tickets are ignored.
    virtual void cancel(quint64 ticket) = 0;

    // Told with the reason when tiles stop being kept on disk for offline use (a full disk, a
    // folder gone): once, until a tile is kept again. A provider that keeps nothing never calls it.
    void setNotKeptHandler(std::function<void(const QString &reason)> handler) { m_notKept = std::move(handler); }

protected:
    // What became of a tile the provider meant to keep on disk. The first failure of a run is
    // logged (`logLine`) and reported; a tile kept ends the run.
    void noteKept() { m_notKeptRun = false; }
    void noteNotKept(const QString &reason, const QString &logLine)
    {
        if (std::exchange(m_notKeptRun, true))
            return;
        logDebug(logLine);
        if (const auto handler = m_notKept)
            handler(reason);
    }

private:
    std::function<void(const QString &)> m_notKept;
    bool m_notKeptRun = false;
};

// A blocking source of encoded tile bytes, such as the rows of an MBTiles file, read from worker
// threads. Implementations serialise access to their storage themselves.
class TileBytesSource {
public:
    virtual ~TileBytesSource() = default;

    // The stored bytes of the tile (already decompressed where the source knows how), nullopt when
    // the source holds no such tile. Throws nothing.
    virtual std::optional<QByteArray> readTile(const TileCoord &tile) = 0;
};

} // namespace bw::map
