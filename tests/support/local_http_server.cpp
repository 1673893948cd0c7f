/*
 * Accepts connections, cuts their bytes into requests and writes back what the handler returns. A
 * request passes from accept to readFrom, which parses and counts it, and reaches answer at once,
 * after a timer, or through releaseHeld. m_pending holds the answers owed per socket and
 * m_inFlight their total, so both must change together. A disconnect settles whatever is still
 * owed as abandoned.
 */
#include "support/local_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace bw::test {

namespace {
// Requests from our own clients are small; anything larger is a broken client.
constexpr qsizetype maxHeaderBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::start() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 LocalHttpServer::port() const { return m_server->serverPort(); }

QString LocalHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void LocalHttpServer::setHandler(Handler handler) { m_handler = std::move(handler); }

int LocalHttpServer::requestCount(const QByteArray &path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const Request &request) { return request.path == path; }));
}

void LocalHttpServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is drained until it
    // returns null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removing the entry also disarms delayed and held answers, which look the socket up
            // in m_pending before they write.
            const int owed = m_pending.take(socket);
            m_abandoned += owed;
            m_inFlight -= owed;
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may carry several requests or only part of one. Complete heads are handled in turn,
    // and a partial one stays buffered for the next readyRead.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > maxHeaderBytes)
                socket->abort();
            return;
        }
        // Lines end in CR LF, so splitting at LF leaves a CR that the trimmed calls remove. "GET
        // /a?b=1 HTTP/1.1" yields the method "GET" and the path "/a?b=1".
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        if (m_record)
            m_requests.append(request);
        // Counted before the handler runs, because answer takes the request off both counters
        // again.
        m_pending[socket] += 1;
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
        emit requestReceived(request.path);

        Response response;
        if (m_handler)
            response = m_handler(request);
        else
            response.status = 404;
        // Holding wins over a delay: a held response ignores its delayMs.
        if (response.hold) {
            m_held.append({QPointer<QTcpSocket>(socket), response});
        } else if (response.delayMs > 0) {
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(response.delayMs, this, [this, guard, response] {
                if (guard)
                    answer(guard, response);
            });
        } else {
            answer(socket, response);
        }
    }
}

int LocalHttpServer::releaseHeld()
{
    // The list is emptied first, and entries whose client has gone are dropped without being
    // counted.
    const auto held = std::exchange(m_held, {});
    int answered = 0;
    for (const auto &[socket, response] : held) {
        if (socket && m_pending.value(socket) > 0) {
            answer(socket, response);
            ++answered;
        }
    }
    return answered;
}

void LocalHttpServer::answer(QTcpSocket *socket, const Response &response)
{
    if (!m_pending.contains(socket))
        return;
    // Settled before the abort below, whose disconnected handler would otherwise count this
    // request as abandoned.
    m_pending[socket] -= 1;
    m_inFlight -= 1;
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    if (!response.location.isEmpty())
        head += "Location: " + response.location + "\r\n";
    QByteArray body = response.body;
    // closeAfter takes precedence over chunked.
    if (response.closeAfter) {
        head += "Connection: close\r\n\r\n";
    } else if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
        QByteArray chunks;
        // Chunk sizes are written in hexadecimal. A body of 2500 bytes becomes two chunks marked
        // 3e8 and one marked 1f4, followed by the zero chunk that ends it.
        for (qsizetype at = 0; at < body.size(); at += 1000) {
            const QByteArray part = body.mid(at, 1000);
            chunks += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        body = chunks + "0\r\n\r\n";
    } else {
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
    }
    // One write: a head and a body sent apart wait on the client's delayed acknowledgement.
    socket->write(head + body);
    // disconnectFromHost lets the data already written go out before closing, whereas abort would
    // discard it.
    if (response.closeAfter)
        socket->disconnectFromHost();
}

} // namespace bw::test
