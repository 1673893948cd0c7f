#pragma once

#include <QString>
#include <QUrl>

#include "vectortile/style.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace bw::net {
class HttpClient;
}

// The style an MBTiles vector layer is drawn with, as the vector tile layer reads it.
using VectorStyle = std::shared_ptr<const bw::vt::Style>;

// Fetches the vector map style document. Only http and https are followed (redirects too), the
// answer is capped in size and time, and every good document is kept on disk, so that an offline
// map can still be drawn with the last style when the network is cut.
class VectorStyleLoader {
public:
    static constexpr qint64 maxBytes = bw::vt::kMaxStyleBytes;
    static constexpr int timeoutMs = 15'000;
    static constexpr int maxRedirects = 5;

    struct Fetched {
        VectorStyle style;
        QString notKept; // why the document could not be kept on disk; empty when it was
    };

    // The parsed document; throws std::runtime_error with the reason ("Failed to load style: 404").
    static QCoro::Task<Fetched> fetch(bw::net::HttpClient &network, QUrl url);
    // The last good document kept on disk, or null.
    static VectorStyle cached();
    // Where it is kept: "vector_style.json" in the application's cache folder.
    static QString cacheFilePath();
    // Reads a style document with the vector tile layer's reader (which bounds its size and
    // nesting); throws std::runtime_error with the reader's reason.
    static VectorStyle parse(const QByteArray &body);

private:
    // Empty when kept, otherwise why not.
    static QString _keep(const QByteArray &body);
};
