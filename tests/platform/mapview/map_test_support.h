#pragma once

#include "mapview/map_view.h"
#include "mapview/tile_provider.h"
#include "support/local_http_server.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace bw::map::test {

// A tile image drawn here: one colour per zoom level, so a test can tell which level is shown.
inline QColor tileColor(int z) { return QColor::fromHsv((z * 67) % 360, 200, 220); }

inline QByteArray tilePng(const TileCoord &tile)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(tileColor(tile.z));
    QPainter painter(&image);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawRect(0, 0, 255, 255);
    painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter,
                     QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// "/tiles/z/x/y.png" → the tile, or nullopt for other paths.
inline std::optional<TileCoord> tileOfPath(const QByteArray &path)
{
    static const QRegularExpression pattern(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(path));
    if (!match.hasMatch())
        return std::nullopt;
    return TileCoord{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

// The tile as a PNG answer; `hold`: kept waiting until the server's releaseHeld().
inline bw::test::LocalHttpServer::Response tileAnswer(const TileCoord &tile, bool hold = false)
{
    return bw::test::LocalHttpServer::Response{.body = tilePng(tile), .contentType = "image/png", .hold = hold};
}

// A local tile server whose answers a test can shape per request.
struct TileServer {
    bw::test::LocalHttpServer http;
    std::function<bw::test::LocalHttpServer::Response(const TileCoord &)> answer = [](const TileCoord &tile) {
        return tileAnswer(tile);
    };

    TileServer()
    {
        http.setHandler([this](const bw::test::LocalHttpServer::Request &request) {
            const std::optional<TileCoord> tile = tileOfPath(request.path);
            if (!tile)
                return bw::test::LocalHttpServer::Response{.status = 404};
            return answer(*tile);
        });
    }
    bool start() { return http.start(); }
    QString urlTemplate() const { return http.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png"); }
    static QByteArray path(int z, int x, int y) { return "/tiles/" + QByteArray::number(z) + '/' + QByteArray::number(x) + '/' + QByteArray::number(y) + ".png"; }
};

// A shown view of the given size, drawn once, with its disk cache in a folder of the test's own.
struct ShownView {
    QTemporaryDir cache;
    MapView view;

    explicit ShownView(MapOptions options = {}, QSize size = QSize(512, 512))
        : view(nullptr, withCache(options, cache.path()))
    {
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(size);
        view.show();
        view.grab();
    }
    static MapOptions withCache(MapOptions options, const QString &folder)
    {
        options.tileCacheDirectory = folder + QStringLiteral("/tiles");
        return options;
    }
    QImage image() { return view.grab().toImage(); }
    bool waitForTiles(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return view.pendingTileCount() == 0; }, timeoutMs);
    }
};

inline bool sameColor(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace bw::map::test
