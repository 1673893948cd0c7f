#include "widgets/map/vector_style_loader.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <qcoro/qcoronetworkreply.h>

#include <stdexcept>

namespace {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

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
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return nullptr;
    try {
        return parse(file.readAll());
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("⚠️ [MapTab] Kept vector style unreadable: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

void VectorStyleLoader::_keep(const QByteArray &body)
{
    const QString path = cacheFilePath();
    QSaveFile file(path);
    const bool written = QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(body) == body.size() && file.commit();
    if (!written)
        bw::logDebug(QStringLiteral("⚠️ [MapTab] Could not keep the vector style for offline use: ") + file.errorString());
}

QCoro::Task<VectorStyle> VectorStyleLoader::fetch(QNetworkAccessManager &network, QUrl url)
{
    if (!isWebUrl(url))
        throw failure(QStringLiteral("Style URL is not http or https"));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setTransferTimeout(timeoutMs);
    QPointer<QNetworkReply> reply = network.get(request);
    // Shared with the reply's handlers, which may outlive this frame.
    const auto refused = std::make_shared<QString>();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refused](const QUrl &target) {
        if (isWebUrl(target)) {
            emit reply->redirectAllowed();
            return;
        }
        *refused = QStringLiteral("Style redirect is not http or https");
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, refused](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            *refused = QStringLiteral("Style document is too large");
            reply->abort();
        }
    });
    co_await reply.data();
    if (!reply)
        throw failure(QStringLiteral("Style request was dropped"));
    reply->deleteLater();
    if (!refused->isEmpty())
        throw failure(*refused);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw failure(reply->errorString());
    if (status != 200)
        throw failure(QStringLiteral("Failed to load style: ") + QString::number(status));
    const QByteArray body = reply->read(maxBytes + 1);
    VectorStyle style = parse(body);
    _keep(body);
    co_return style;
}
