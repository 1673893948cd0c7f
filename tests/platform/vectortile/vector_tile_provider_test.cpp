/*
 * Drives VectorTileProvider with tiles held in memory and checks when, and with what, it answers.
 * A request returns a ticket, a worker thread reads the bytes from FakeSource, and the callback
 * runs once the test lets the Qt event loop turn. FakeSource has a gate that tests shut to hold a
 * read in progress while they cancel requests or destroy the provider. The water tile and the
 * water style belong together: the style's single layer fills the tile's single polygon.
 */
#include "vectortile/vector_tile_provider.h"
#include "vectortile_test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace bw::vt;
using namespace bw::vt::test;
using bw::map::TileCoord;
using bw::map::TileRequest;
using bw::map::TileResult;
using bw::map::TileStatus;

namespace {

// Called from the provider's worker and from the test thread, so the mutex guards all of the
// state. One condition variable serves two waits, for the gate to open and for a read to have
// begun. The gate starts open, so tests that don't touch it never block.
class FakeSource : public bw::map::TileBytesSource {
public:
    std::optional<QByteArray> readTile(const TileCoord &tile) override
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the wait below, so that waitUntilEntered and reads see a read that is
        // still held at the gate.
        m_reads.push_back(tile);
        m_entered = true;
        m_changed.notify_all();
        // Waiting releases the mutex, which lets the test thread call open meanwhile. With the
        // gate open it passes straight through.
        m_changed.wait(lock, [&] { return m_open; });
        // A linear search: if a tile was put twice, the first one is returned.
        for (const auto &[coord, bytes] : m_tiles)
            if (coord == tile)
                return bytes;
        return std::nullopt;
    }

    void put(TileCoord coord, QByteArray bytes)
    {
        std::lock_guard lock(m_mutex);
        m_tiles.emplace_back(coord, std::move(bytes));
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        // Wakes the reads held at the gate; they would sleep on if only the flag changed.
        m_changed.notify_all();
    }
    // Blocks until a read has begun. The flag is never reset, so this tells only of the first read
    // in the source's life.
    void waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    // Returns a copy, which the test can examine without holding the lock.
    std::vector<TileCoord> reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_entered = false;
    std::vector<std::pair<TileCoord, QByteArray>> m_tiles;
    std::vector<TileCoord> m_reads;
};

// An uncompressed tile whose polygon covers the whole 4096 extent, so the middle of the drawn
// image must show the fill colour.
QByteArray waterTile()
{
    std::string bytes;
    writeLayer(bytes, "water", {{.type = 3, .geometry = path({{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}, true)}});
    return QByteArray::fromStdString(bytes);
}

// The source name goes in twice, as the definition and as the layer's reference, and the two must
// agree. The source-layer has to match the layer name written by waterTile.
std::shared_ptr<const Style> waterStyle(const char *source = "openmaptiles")
{
    const QByteArray document = QByteArray(R"({"version": 8, "sources": {")") + source + R"(": {"type": "vector"}},
      "layers": [{"id": "water", "type": "fill", "source": ")" + source + R"(", "source-layer": "water",
                  "paint": {"fill-color": "#0000ff"}}]})";
    StyleReadResult read = readStyle(document);
    EXPECT_TRUE(read.style) << read.error.toStdString();
    return std::make_shared<const Style>(std::move(*read.style));
}

struct Answer {
    bool called = false;
    TileResult result;
};

// One thread makes requests run strictly in order, which the cancelling test relies on. The zoom
// range decides which tiles count as too low (1 in these tests) or are drawn from an ancestor
// (16).
VectorTileProvider::Options options(int minZoom = 2, int maxZoom = 14)
{
    return {.minZoom = minZoom, .maxZoom = maxZoom, .sourceNames = {QStringLiteral("default")}, .threads = 1};
}

} // namespace

TEST(VectorTileProvider, AnswersLaterOnTheEventLoopWithTheDrawnTile)
{
    auto source = std::make_shared<FakeSource>();
    source->put({10, 5, 6}, deflated(waterTile()));
    VectorTileProvider provider(source, waterStyle(), options());
    Answer answer;
    const quint64 ticket = provider.requestTile({.tile = {10, 5, 6}, .devicePixelRatio = 2}, [&](const TileResult &r) {
        answer = {true, r};
    });
    EXPECT_NE(ticket, 0u);
    EXPECT_FALSE(answer.called); // never from inside requestTile
    // The wait runs the event loop, without which the answer would not be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.called; }, 10000));
    ASSERT_EQ(answer.result.status, TileStatus::ok) << answer.result.error.toStdString();
    // The device pixel ratio of 2 gives 512 pixels a side, so (256, 256) below is the middle of
    // the tile.
    EXPECT_EQ(answer.result.image.size(), QSize(512, 512));
    EXPECT_EQ(answer.result.image.pixelColor(256, 256), QColor(Qt::blue));
}

TEST(VectorTileProvider, AnswersNotFoundWhereThereIsNothingToDraw)
{
    auto source = std::make_shared<FakeSource>();
    source->put({10, 1, 1}, QByteArray("\x1a\x05garbage", 9));
    // Ten bytes are just the fixed gzip header, with no compressed data after it.
    source->put({10, 2, 2}, deflated(QByteArray(64, 'x')).left(10));
    VectorTileProvider provider(source, waterStyle(), options());
    struct Case {
        const char *name;
        TileCoord tile;
    };
    // Zoom 1 is below the minimum of 2. At zoom 3 the columns run from 0 to 7, so column 8 does
    // not exist.
    const Case cases[] = {
        {"below the lowest zoom", {1, 0, 0}},
        {"no such tile", {10, 9, 9}},
        {"not a vector tile", {10, 1, 1}},
        {"broken gzip", {10, 2, 2}},
        {"outside the pyramid", {3, 8, 0}},
    };
    for (const Case &c : cases) {
        Answer answer;
        provider.requestTile({.tile = c.tile}, [&](const TileResult &r) { answer = {true, r}; });
        EXPECT_FALSE(answer.called) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.called; }, 10000)) << c.name;
        EXPECT_EQ(answer.result.status, TileStatus::notFound) << c.name;
    }
}

TEST(VectorTileProvider, DrawsTilesAboveTheHighestZoomFromTheirAncestor)
{
    auto source = std::make_shared<FakeSource>();
    source->put({14, 8000, 5000}, waterTile());
    VectorTileProvider provider(source, waterStyle(), options());
    Answer answer;
    // Two zooms above the maximum of 14, so each coordinate is divided by 4 and rounded down:
    // 32003 gives 8000 and 20001 gives 5000.
    provider.requestTile({.tile = {16, 32003, 20001}}, [&](const TileResult &r) { answer = {true, r}; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.called; }, 10000));
    EXPECT_EQ(answer.result.status, TileStatus::ok);
    const auto reads = source->reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0], (TileCoord{14, 8000, 5000}));
}

TEST(VectorTileProvider, CancelledRequestsAreNeverAnswered)
{
    auto source = std::make_shared<FakeSource>();
    source->put({10, 5, 6}, waterTile());
    // Shut before the first request, so that its read cannot finish before the cancel.
    source->close();
    VectorTileProvider provider(source, waterStyle(), options());
    Answer first;
    Answer queued;
    Answer later;
    const quint64 running = provider.requestTile({.tile = {10, 5, 6}}, [&](const TileResult &r) { first = {true, r}; });
    const quint64 waiting = provider.requestTile({.tile = {10, 5, 6}}, [&](const TileResult &r) { queued = {true, r}; });
    // From here the first request is inside its read, while the second still queues behind the
    // only worker. The two cancels thus cover both states.
    source->waitUntilEntered();
    provider.cancel(running);
    provider.cancel(waiting);
    provider.cancel(987654); // unknown tickets are ignored
    source->open();
    provider.requestTile({.tile = {10, 5, 6}}, [&](const TileResult &r) { later = {true, r}; });
    // One worker takes the requests in order: once the last is answered the others are through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.called; }, 10000));
    // Gives any stray answer a last chance to arrive before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.called);
    EXPECT_FALSE(queued.called);

    // An answer already on its way when the request is cancelled is dropped too.
    Answer posted;
    // Zoom 1 is below the minimum, so this answer does not depend on a read.
    const quint64 ticket = provider.requestTile({.tile = {1, 0, 0}}, [&](const TileResult &r) { posted = {true, r}; });
    provider.cancel(ticket);
    QCoreApplication::processEvents();
    EXPECT_FALSE(posted.called);
}

TEST(VectorTileProvider, ADestroyedProviderNeverCallsBack)
{
    auto source = std::make_shared<FakeSource>();
    source->put({10, 5, 6}, waterTile());
    source->close();
    // Declared outside the block so that a late callback would still write to a living variable
    // and be noticed.
    bool called = false;
    {
        VectorTileProvider provider(source, waterStyle(), options());
        provider.requestTile({.tile = {10, 5, 6}}, [&](const TileResult &) { called = true; });
        provider.requestTile({.tile = {1, 0, 0}}, [&](const TileResult &) { called = true; }); // answered at once
        source->waitUntilEntered();
        // Has to come before the block ends: nothing later opens the gate, and the worker would
        // stay blocked in its read.
        source->open();
    }
    QCoreApplication::processEvents();
    // Leaves time for an answer from a worker that was still busy when the provider went.
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST(VectorTileProvider, ServesTheStyleSourceTheLayerNames)
{
    auto source = std::make_shared<FakeSource>();
    struct Case {
        QStringList names;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {{QStringLiteral("default")}, {"openmaptiles"}}, // no such source in the style: the style's own
        {{QStringLiteral("openmaptiles"), QStringLiteral("x")}, {"openmaptiles"}},
        {{}, {"openmaptiles"}},
    };
    for (const Case &c : cases) {
        VectorTileProvider provider(source, waterStyle(), {.sourceNames = c.names});
        EXPECT_EQ(provider.drawnSources(), c.drawn) << c.names.join(QLatin1Char(',')).toStdString();
    }
}
