#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>

class QNetworkAccessManager;

// The style an MBTiles vector layer is drawn with. Until the vector tile library's style reader is
// part of the application, this is the parsed style document itself; the map tab only keeps and
// hands it on.
using VectorStyle = std::shared_ptr<const nlohmann::json>;

// Fetches the vector map style document. Only http and https are followed (redirects too), the
// answer is capped in size and time, and every good document is kept on disk, so that an offline
// map can still be drawn with the last style when the network is cut.
class VectorStyleLoader {
public:
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;
    static constexpr int timeoutMs = 15'000;
    static constexpr int maxRedirects = 5;
    // JSON nested deeper than this is refused (the bright style needs fewer than 10 levels).
    static constexpr int maxDepth = 64;

    // The parsed document; throws std::runtime_error with the reason ("Failed to load style: 404").
    static QCoro::Task<VectorStyle> fetch(QNetworkAccessManager &network, QUrl url);
    // The last good document kept on disk, or null.
    static VectorStyle cached();
    // Where it is kept: "vector_style.json" in the application's cache folder.
    static QString cacheFilePath();
    // Parses a style document; throws std::runtime_error when it is no JSON object or too deep.
    static VectorStyle parse(const QByteArray &body);

private:
    static void _keep(const QByteArray &body);
};
