#include "mapview/network_tile_provider.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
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
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_cacheDirectory = cacheDirectory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map_tiles")
        : cacheDirectory;
    if (QDir().mkpath(m_cacheDirectory)) {
        m_diskCache = new QNetworkDiskCache(this);
        m_diskCache->setCacheDirectory(m_cacheDirectory);
        m_diskCache->setMaximumCacheSize(diskCacheBytes);
        m_network->setCache(m_diskCache);
    } else {
        m_diskCacheError = QStringLiteral("Could not create the tile cache folder ") + m_cacheDirectory;
    }
}

NetworkTileProvider::~NetworkTileProvider()
{
    for (Pending &pending : m_pending) {
        if (pending.reply)
            pending.reply->abort();
    }
    m_pending.clear();
}

QString NetworkTileProvider::tileUrl(const QString &urlTemplate, const TileCoord &tile)
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(tile.x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    const QUrl parsed(url);
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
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
    // network, and tile servers ask clients not to fetch what they have.
    if (m_diskCache) {
        if (std::unique_ptr<QIODevice> cached{m_diskCache->data(QUrl(url))}) {
            const QByteArray bytes = cached->read(maxTileBytes + 1);
            if (bytes.size() <= maxTileBytes) {
                decodeLater(ticket, url, bytes);
                return ticket;
            }
        }
    }
    QNetworkRequest networkRequest{QUrl(url)};
    if (!request.userAgent.isEmpty())
        networkRequest.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = m_network->get(networkRequest);
    m_pending[ticket].reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > maxTileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, ticket] { replyFinished(ticket); });
    return ticket;
}

void NetworkTileProvider::cancel(quint64 ticket)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    QPointer<QNetworkReply> reply = found->reply;
    m_pending.erase(found);
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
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

void NetworkTileProvider::replyFinished(quint64 ticket)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    QNetworkReply *reply = found->reply;
    if (!reply)
        return;
    reply->deleteLater();
    found->reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString url = reply->url().toString();
    if (status == 404 || status == 204 || status == 410) {
        answerLater(ticket, {.status = TileStatus::notFound, .error = QStringLiteral("HTTP ") + QString::number(status)});
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        answerLater(ticket, {.status = TileStatus::failed, .error = reply->errorString()});
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > maxTileBytes) {
        answerLater(ticket, {.status = TileStatus::failed, .error = QStringLiteral("Tile too large")});
        return;
    }
    store(reply->url(), bytes);
    decodeLater(ticket, url, bytes);
}

void NetworkTileProvider::store(const QUrl &url, const QByteArray &bytes)
{
    // Kept whatever the server says about freshness: a map tile on disk beats none in the field.
    if (!m_diskCache)
        return;
    QNetworkCacheMetaData metaData;
    metaData.setUrl(url);
    metaData.setSaveToDisk(true);
    metaData.setLastModified(QDateTime::currentDateTimeUtc());
    QIODevice *device = m_diskCache->prepare(metaData);
    if (!device)
        return;
    if (device->write(bytes) == bytes.size())
        m_diskCache->insert(device);
    else
        m_diskCache->remove(url);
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
    if (result.status != TileStatus::ok && m_diskCache)
        m_diskCache->remove(QUrl(url));
    answer(ticket, result);
}

} // namespace bw::map
