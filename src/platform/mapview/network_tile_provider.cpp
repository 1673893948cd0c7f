#include "mapview/network_tile_provider.h"

#include "net/network_module.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace bw::map {

namespace {
constexpr qint64 diskCacheBytes = 256ll * 1024 * 1024;

TileResult decodeTile(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > NetworkTileProvider::maxTileSide || size.height() > NetworkTileProvider::maxTileSide))
        return {.status = TileStatus::failed, .error = QStringLiteral("Tile image too large")};
    QImage image = reader.read();
    if (image.isNull())
        return {.status = TileStatus::failed, .error = QStringLiteral("Tile image could not be read: ") + reader.errorString()};
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return {.status = TileStatus::ok, .image = std::move(image)};
}
} // namespace

NetworkTileProvider::NetworkTileProvider(const QString &cacheDirectory, QObject *parent)
    : QObject(parent)
{
    m_cacheDirectory = cacheDirectory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map_tiles")
        : cacheDirectory;
    net::HttpClientOptions options;
    if (QDir().mkpath(m_cacheDirectory)) {
        options = {.diskCacheDirectory = m_cacheDirectory, .diskCacheBytes = diskCacheBytes};
    } else {
        m_diskCacheError = QStringLiteral("Could not create the tile cache folder ") + m_cacheDirectory;
    }
    m_network = new net::PlatformHttpClient(options, this);
}

// Requests in flight go with the client, unanswered.
NetworkTileProvider::~NetworkTileProvider() { m_pending.clear(); }

QString NetworkTileProvider::tileUrl(const QString &urlTemplate, const TileCoord &tile)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(tile.x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    const QUrl parsed(url);
    if (!net::isWebUrl(parsed))
        return {};
    return url;
}

quint64 NetworkTileProvider::requestTile(const TileRequest &request, Callback done)
{
    const quint64 ticket = m_nextTicket++;
    m_pending.insert(ticket, Pending{.done = std::move(done)});
    const QString url = tileUrl(request.urlTemplate, request.tile);
    if (url.isEmpty()) {
        answerLater(ticket, {.status = TileStatus::notFound, .error = QStringLiteral("Not an http(s) tile address")});
        return ticket;
    }
    // A tile on disk is good enough for a map, however old: it keeps the map drawing without a
    // network, and tile servers ask clients not to fetch what they have. (A client without a
    // disk cache has nothing cached, keeps nothing and forgets nothing.)
    if (const std::optional<QByteArray> bytes = m_network->cached(QUrl(url), maxTileBytes)) {
        if (bytes->size() <= maxTileBytes) {
            decodeLater(ticket, url, *bytes);
            return ticket;
        }
    }
    const net::HttpRequest fetch{.url = QUrl(url), .userAgent = request.userAgent, .maxBodyBytes = maxTileBytes,
                                 .abortAboveCap = true};
    m_pending[ticket].fetch =
        m_network->get(fetch, [this, ticket](const net::HttpAnswer &reply) { replyFinished(ticket, reply); });
    return ticket;
}

void NetworkTileProvider::cancel(quint64 ticket)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    const quint64 fetch = found->fetch;
    m_pending.erase(found);
    if (fetch)
        m_network->cancel(fetch);
}

void NetworkTileProvider::answerLater(quint64 ticket, TileResult result)
{
    QMetaObject::invokeMethod(
        this, [this, ticket, result = std::move(result)] { answer(ticket, result); }, Qt::QueuedConnection);
}

void NetworkTileProvider::answer(quint64 ticket, const TileResult &result)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    Callback done = std::move(found->done);
    m_pending.erase(found);
    done(result);
}

void NetworkTileProvider::replyFinished(quint64 ticket, const net::HttpAnswer &reply)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    found->fetch = 0;
    const int status = reply.status;
    const QString url = reply.url.toString();
    if (status == 404 || status == 204 || status == 410) {
        answerLater(ticket, {.status = TileStatus::notFound, .error = QStringLiteral("HTTP ") + QString::number(status)});
        return;
    }
    if (!reply.error.isEmpty() || status != 200) {
        answerLater(ticket, {.status = TileStatus::failed, .error = reply.error});
        return;
    }
    const QByteArray &bytes = reply.body;
    if (bytes.size() > maxTileBytes) {
        answerLater(ticket, {.status = TileStatus::failed, .error = QStringLiteral("Tile too large")});
        return;
    }
    // Kept whatever the server says about freshness: a map tile on disk beats none in the field.
    noteKept(m_network->keep(reply.url, bytes));
    decodeLater(ticket, url, bytes);
}

// A tile the disk cache could not take (a full disk, a folder gone) is still shown, but it will not
// be there without the network: the reason stands until a tile is kept again, logged and reported
// once.
void NetworkTileProvider::noteKept(bool kept)
{
    if (kept) {
        m_diskCacheError.clear();
        TileProvider::noteKept();
        return;
    }
    if (m_diskCacheError.isEmpty())
        m_diskCacheError = QStringLiteral("Could not keep map tiles in ") + m_cacheDirectory;
    noteNotKept(m_diskCacheError, QStringLiteral("⚠️ [Map] ") + m_diskCacheError);
}

void NetworkTileProvider::decodeLater(quint64 ticket, const QString &url, const QByteArray &bytes)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    found->decoding = true;
    auto *watcher = new QFutureWatcher<TileResult>(this);
    connect(watcher, &QFutureWatcher<TileResult>::finished, this, [this, watcher, ticket, url] {
        watcher->deleteLater();
        decoded(ticket, url, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(decodeTile, bytes));
}

void NetworkTileProvider::decoded(quint64 ticket, const QString &url, TileResult result)
{
    // A body that is no image must not be served from the disk cache at every retry.
    if (result.status != TileStatus::ok)
        m_network->forget(QUrl(url));
    answer(ticket, result);
}

} // namespace bw::map
