/*
 * Runs HTTP GETs and raw or TLS sockets on QtNetwork and reports results through callbacks and
 * signals. Each get() hands out a ticket that keys its entry in m_pending; the reply's signals
 * carry that ticket, and finished() removes the entry before calling its callback, so a request is
 * answered at most once. Requests bypass the disk cache, which is filled and read only through
 * keep(), cached() and forget(). A socket's open() replaces the previous connection without
 * passing on its signals.
 */
#include "net/qt_network.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpSocket>

namespace bw::net {

QtHttpClient::QtHttpClient(const HttpClientOptions &options, QObject *parent)
    : HttpClient(parent), m_network(new QNetworkAccessManager(this))
{
    // With no directory m_diskCache stays null: cached() then finds nothing, keep() returns false
    // and forget() does nothing.
    if (!options.diskCacheDirectory.isEmpty()) {
        m_diskCache = new QNetworkDiskCache(this);
        m_diskCache->setCacheDirectory(options.diskCacheDirectory);
        m_diskCache->setMaximumCacheSize(options.diskCacheBytes);
        m_network->setCache(m_diskCache);
    }
}

// Requests still in flight end unanswered.
QtHttpClient::~QtHttpClient()
{
    // The table is emptied first, so the loop walks a private copy and no ticket can be found any
    // more.
    const QHash<quint64, Pending> pending = std::exchange(m_pending, {});
    for (const Pending &entry : pending) {
        if (entry.reply) {
            // abort() emits finished() synchronously, so the reply is disconnected first;
            // otherwise callbacks would run on a client that is being destroyed.
            entry.reply->disconnect(this);
            entry.reply->abort();
        }
    }
}

quint64 QtHttpClient::get(const HttpRequest &request, Done done)
{
    const quint64 ticket = m_nextTicket++;
    QNetworkRequest networkRequest(request.url);
    if (!request.userAgent.isEmpty())
        networkRequest.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
    if (request.timeoutMs > 0)
        networkRequest.setTransferTimeout(request.timeoutMs);
    // The cache is attached to m_network, which would use it for ordinary requests. These two
    // attributes turn off both loading and saving, so its content comes from keep() alone.
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (request.redirects == RedirectRule::webOnly) {
        // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which gives
        // the handler below the chance to check every target before it is requested.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        networkRequest.setMaximumRedirectsAllowed(request.maxRedirects);
    }
    QNetworkReply *reply = m_network->get(networkRequest);
    // The entry must be in the table before control returns to the event loop, because the
    // handlers below find their request only by its ticket.
    m_pending.insert(ticket, Pending{.reply = reply, .done = std::move(done), .maxBodyBytes = request.maxBodyBytes});

    if (request.redirects == RedirectRule::webOnly) {
        connect(reply, &QNetworkReply::redirected, this, [this, ticket, reply](const QUrl &target) {
            if (isWebUrl(target)) {
                emit reply->redirectAllowed();
                return;
            }
            if (auto found = m_pending.find(ticket); found != m_pending.end())
                found->redirectRefused = true;
            reply->abort();
        });
    }
    if (request.maxBodyBytes >= 0 && request.abortAboveCap) {
        const qint64 cap = request.maxBodyBytes;
        connect(reply, &QNetworkReply::downloadProgress, this, [this, ticket, reply, cap](qint64 received, qint64 total) {
            // An unknown total arrives as -1 and passes. With a cap of 1000, 1000 received bytes
            // pass and 1001 abort; an announced total of 5000 aborts at the first progress report,
            // before the body is in.
            if (received <= cap && total <= cap)
                return;
            if (auto found = m_pending.find(ticket); found != m_pending.end())
                found->tooLarge = true;
            reply->abort();
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, ticket] { finished(ticket); });
    return ticket;
}

// Answers one request. It runs from the reply's finished signal, also when abort() or one of the
// handlers in get() ended the transfer, and the flags they set go into the answer.
void QtHttpClient::finished(quint64 ticket)
{
    auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    Pending pending = std::move(*found);
    // The entry goes before the callback runs, so the callback may start or cancel requests
    // without disturbing an iterator in use here.
    m_pending.erase(found);
    QNetworkReply *reply = pending.reply;
    if (!reply)
        return;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An aborted reply is closed and gives an empty body. With a cap, one byte more is read, so a
    // cap of 1000 can yield 1001 bytes and the receiver can tell a body that is too long from one
    // that just fits.
    HttpAnswer answer{
        .answered = status.isValid(),
        .status = status.toInt(),
        .body = !reply->isOpen() ? QByteArray()
                : pending.maxBodyBytes >= 0 ? reply->read(pending.maxBodyBytes + 1) : reply->readAll(),
        .error = reply->error() != QNetworkReply::NoError ? reply->errorString() : QString(),
        .tooLarge = pending.tooLarge,
        .redirectRefused = pending.redirectRefused,
        .url = reply->url(),
    };
    pending.done(answer);
}

void QtHttpClient::cancel(quint64 ticket)
{
    // take() gives a default entry with a null reply for an unknown or already answered ticket, so
    // cancelling late is harmless. Unlike abort(), this drops the callback without calling it.
    const Pending pending = m_pending.take(ticket);
    if (pending.reply) {
        pending.reply->disconnect(this);
        pending.reply->abort();
        pending.reply->deleteLater();
    }
}

void QtHttpClient::abort(quint64 ticket)
{
    auto found = m_pending.find(ticket);
    if (found != m_pending.end() && found->reply)
        found->reply->abort(); // finished() runs inside, and answers
}

std::optional<QByteArray> QtHttpClient::cached(const QUrl &url, qint64 maxBytes)
{
    if (!m_diskCache)
        return std::nullopt;
    std::unique_ptr<QIODevice> data{m_diskCache->data(url)};
    if (!data)
        return std::nullopt;
    // One byte above the limit, as in finished(), so a result longer than maxBytes shows that the
    // stored body was larger.
    return data->read(maxBytes + 1);
}

bool QtHttpClient::keep(const QUrl &url, const QByteArray &body)
{
    if (!m_diskCache)
        return false;
    QNetworkCacheMetaData metaData;
    metaData.setUrl(url);
    metaData.setSaveToDisk(true);
    metaData.setLastModified(QDateTime::currentDateTimeUtc());
    QIODevice *device = m_diskCache->prepare(metaData);
    if (!device)
        return false;
    // The prepared device belongs to the cache: insert() commits it, while after a short write
    // remove() discards it, so no partial body is kept.
    if (device->write(body) != body.size()) {
        m_diskCache->remove(url);
        return false;
    }
    m_diskCache->insert(device);
    return true;
}

void QtHttpClient::forget(const QUrl &url)
{
    if (m_diskCache)
        m_diskCache->remove(url);
}

QtStreamSocket::QtStreamSocket(QObject *parent) : StreamSocket(parent) {}

QtStreamSocket::~QtStreamSocket() = default;

void QtStreamSocket::open(const QString &host, quint16 port, bool tls)
{
    // Silences the old socket before it is replaced, so its late signals can't be taken for those
    // of the new connection.
    abort();
    // Later: this may run inside one of the old socket's own signals.
    if (m_socket)
        m_socket.release()->deleteLater();
    m_socket.reset(tls ? new QSslSocket : new QTcpSocket);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &StreamSocket::readyRead);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &StreamSocket::closed);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer's close comes as disconnected() as well.
        if (error != QAbstractSocket::RemoteHostClosedError)
            emit closed();
    });
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(m_socket.get());
        // With TLS, ready() waits for the finished handshake, not just the TCP connection.
        connect(ssl, &QSslSocket::encrypted, this, &StreamSocket::ready);
        ssl->connectToHostEncrypted(host, port);
    } else {
        connect(m_socket.get(), &QTcpSocket::connected, this, &StreamSocket::ready);
        m_socket->connectToHost(host, port);
    }
}

bool QtStreamSocket::isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

qint64 QtStreamSocket::write(const QByteArray &bytes) { return m_socket ? m_socket->write(bytes) : -1; }

QByteArray QtStreamSocket::readAll() { return m_socket ? m_socket->readAll() : QByteArray(); }

void QtStreamSocket::abort()
{
    if (!m_socket)
        return;
    // Disconnecting first keeps a deliberate abort from being reported as closed().
    m_socket->disconnect(this);
    m_socket->abort();
}

QString QtStreamSocket::errorString() const
{
    return m_socket ? m_socket->errorString() : QStringLiteral("Connection closed");
}

HttpClient *QtNetworkTransport::createClient(const HttpClientOptions &options, QObject *parent)
{
    return new QtHttpClient(options, parent);
}

StreamSocket *QtNetworkTransport::createSocket(QObject *parent) { return new QtStreamSocket(parent); }

} // namespace bw::net
