#pragma once

#include "mapview/tile_provider.h"

#include <QHash>
#include <QObject>
#include <QString>

class QUrl;

namespace bw::net {
class HttpClient;
struct HttpAnswer;
} // namespace bw::net

namespace bw::map {

// The map view's own tile provider: fetches "{z}/{x}/{y}" URL templates over HTTP(S) with the
// request's user agent, keeps every tile it got in the HTTP client's disk cache (a tile on disk is used
// without asking the server, so the map still draws where the network is gone) and decodes the
// images on the thread pool. 404, 204 and 410 answers are "not found"; every other failure is "failed" for the view to
// retry later. Bodies above 8 MiB and images above 4096 px a side are refused.
class NetworkTileProvider : public QObject, public TileProvider {
    Q_OBJECT
public:
    static constexpr qint64 maxTileBytes = 8ll * 1024 * 1024;
    static constexpr int maxTileSide = 4096;

    // `cacheDirectory` empty: "map_tiles" in the application's cache folder.
    explicit NetworkTileProvider(const QString &cacheDirectory = {}, QObject *parent = nullptr);
    ~NetworkTileProvider() override;

    quint64 requestTile(const TileRequest &request, Callback done) override;
    void cancel(quint64 ticket) override;

    // The template with its placeholders filled; an empty string for anything but http(s).
    static QString tileUrl(const QString &urlTemplate, const TileCoord &tile);

    QString cacheDirectory() const { return m_cacheDirectory; }
    // Why tiles are not kept on disk (the folder could not be made, the last tile could not be
    // written), empty when they are.
    QString diskCacheError() const { return m_diskCacheError; }
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Pending {
        Callback done;
        quint64 fetch = 0; // the network request in flight, if any
        bool decoding = false;
    };

    void answerLater(quint64 ticket, TileResult result);
    void answer(quint64 ticket, const TileResult &result);
    void replyFinished(quint64 ticket, const net::HttpAnswer &reply);
    void noteKept(bool kept);
    void decodeLater(quint64 ticket, const QString &url, const QByteArray &bytes);
    void decoded(quint64 ticket, const QString &url, TileResult result);

    net::HttpClient *m_network = nullptr;
    QString m_cacheDirectory;
    QString m_diskCacheError;
    quint64 m_nextTicket = 1;
    QHash<quint64, Pending> m_pending;
};

} // namespace bw::map
