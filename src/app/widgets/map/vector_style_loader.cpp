/*
 * Gets the vector map style from the network and keeps the last good copy on disk for offline use.
 * fetch() downloads the body, has parse() read it and only then hands the bytes to _keep(), so a
 * document that cannot be read does not replace the kept one. cached() reads that copy back
 * through the same parse(). A failed download or parse is thrown, while a failed save is only
 * logged and returned beside the style.
 */
#include "widgets/map/vector_style_loader.h"

#include "core/logging.h"
#include "net/http_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace {

std::runtime_error failure(const QString &text) { return std::runtime_error(text.toStdString()); }

} // namespace

QString VectorStyleLoader::cacheFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("vector_style.json"));
}

VectorStyle VectorStyleLoader::parse(const QByteArray &body)
{
    bw::vt::StyleReadResult read = bw::vt::readStyle(body);
    if (!read.style)
        throw failure(QStringLiteral("Style document unreadable: ") + read.error);
    return std::make_shared<const bw::vt::Style>(std::move(*read.style));
}

VectorStyle VectorStyleLoader::cached()
{
    QFile file(cacheFilePath());
    // The limit is checked before reading, so an oversized file is not loaded into memory; it
    // counts as no kept style.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return nullptr;
    try {
        return parse(file.readAll());
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("⚠️ [MapTab] Kept vector style unreadable: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

QString VectorStyleLoader::_keep(const QByteArray &body)
{
    const QString path = cacheFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    QString failure;
    if (QDir().mkpath(folder)) {
        // QSaveFile writes to a temporary file and puts it in place in commit(), so a write that
        // stops halfway leaves the previous style as it was.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit())
            return {};
        failure = file.errorString();
    } else {
        failure = QStringLiteral("Could not create the folder ") + folder;
    }
    bw::logDebug(QStringLiteral("⚠️ [MapTab] Could not keep the vector style for offline use: ") + failure);
    return failure;
}

QCoro::Task<VectorStyleLoader::Fetched> VectorStyleLoader::fetch(bw::net::HttpClient &network, QUrl url)
{
    if (!bw::net::isWebUrl(url))
        throw failure(QStringLiteral("Style URL is not http or https"));
    bw::net::HttpRequest request{.url = url,
                                 .maxBodyBytes = maxBytes,
                                 .abortAboveCap = true,
                                 .timeoutMs = timeoutMs,
                                 .redirects = bw::net::RedirectRule::webOnly,
                                 .maxRedirects = maxRedirects};
    const std::optional<bw::net::HttpAnswer> reply = co_await bw::net::fetch(network, std::move(request));
    if (!reply)
        throw failure(QStringLiteral("Style request was dropped"));
    if (reply->redirectRefused)
        throw failure(QStringLiteral("Style redirect is not http or https"));
    if (reply->tooLarge)
        throw failure(QStringLiteral("Style document is too large"));
    const int status = reply->status;
    // Without an HTTP status the transport's own error is the reason. With one, the check below
    // reports the number instead.
    if (!reply->error.isEmpty() && status == 0)
        throw failure(reply->error);
    if (status != 200)
        throw failure(QStringLiteral("Failed to load style: ") + QString::number(status));
    VectorStyle style = parse(reply->body);
    co_return Fetched{.style = std::move(style), .notKept = _keep(reply->body)};
}
