#pragma once

#include "mapview/tile_provider.h"
#include "vectortile/style.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <memory>

namespace bw::vt {

// Draws the tiles of a vector map (MVT bytes, gzip-compressed or not) with a style, on a thread
// pool of its own. A tile above the data's highest zoom is drawn from its ancestor at that zoom;
// below the lowest zoom there is nothing to draw (notFound). Answers are queued to the thread that
// made the provider (the event loop), never delivered inside requestTile; after cancel(), or once
// the provider is gone, a callback is never called.
class VectorTileProvider final : public bw::map::TileProvider {
public:
    struct Options {
        int minZoom = 0;
        int maxZoom = 16;
        // The style sources the data stands for. When none of them is a vector source of the
        // style (an MBTiles layer keyed "default" beside a style naming its source
        // "openmaptiles"), the data serves every vector source of the style.
        QStringList sourceNames;
        int threads = 2;
        int tileSize = 256;
    };

    VectorTileProvider(std::shared_ptr<bw::map::TileBytesSource> source, std::shared_ptr<const Style> style,
                       Options options);
    ~VectorTileProvider() override;

    quint64 requestTile(const bw::map::TileRequest &request, Callback done) override;
    void cancel(quint64 ticket) override;

    int minZoom() const { return m_options.minZoom; }
    int maxZoom() const { return m_options.maxZoom; }
    // The style sources this provider draws (after the fallback described above).
    const std::vector<std::string> &drawnSources() const { return m_sources; }

private:
    struct Shared;

    std::shared_ptr<bw::map::TileBytesSource> m_source;
    std::shared_ptr<const Style> m_style;
    Options m_options;
    std::vector<std::string> m_sources;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_receiver; // answers are queued to it; deleting it drops them
    QThreadPool m_pool;
    quint64 m_nextTicket = 1;
};

} // namespace bw::vt
