/*
 * Sends one GET at a time over a socket it keeps between requests, and parses the answer as its
 * bytes arrive. get() builds the request and send() writes it, at once on an open socket or as
 * soon as a new one is ready. Incoming bytes collect in m_buffer, where parse() resumes with each
 * read until the answer is whole, too large or broken. Completed answers, errors and timeouts end
 * in finish(), which decides the socket's fate before it runs the callback. m_done doubles as the
 * busy flag, so get() must wait until the previous request has ended.
 */
#include "tilestore/tile_http_connection.h"

#include "net/http_client.h"

#include <QTimer>

namespace bw::tiles {

namespace {
// Bounds what is buffered while the blank line that ends the head has not arrived.
constexpr qsizetype maxHeadBytes = 64 * 1024;
}

TileHttpConnection::TileHttpConnection(net::NetworkTransport &transport, QString scheme, QString host, quint16 port,
                                       qsizetype maxBody, QObject *parent)
    : QObject(parent), m_transport(transport), m_scheme(std::move(scheme)), m_host(std::move(host)), m_port(port), m_maxBody(maxBody),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // The socket goes with the timed-out request; kept open, its late answer would be taken for
    // that of the next one.
    connect(m_timer, &QTimer::timeout, this, [this] { finish(Answer{.error = QStringLiteral("Request timed out")}, false); });
}

TileHttpConnection::~TileHttpConnection() { dropSocket(); }

void TileHttpConnection::get(const QByteArray &target, const QByteArray &userAgent, int timeoutMs, Done done)
{
    m_done = std::move(done);
    QByteArray hostHeader = m_host.toUtf8();
    // An IPv6 address needs brackets so that its colons are not read as the port separator: host
    // ::1 with port 8080 becomes [::1]:8080.
    if (hostHeader.contains(':'))
        hostHeader = '[' + hostHeader + ']';
    const bool defaultPort = (m_scheme == QLatin1String("http") && m_port == 80) || (m_scheme == QLatin1String("https") && m_port == 443);
    if (!defaultPort)
        hostHeader += ':' + QByteArray::number(m_port);
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nUser-Agent: " + userAgent
                + "\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n";
    m_resent = false;
    // Started here and not in send(), so one timeout covers connecting, the first try and a resend
    // together.
    m_timer->start(timeoutMs);
    send();
}

void TileHttpConnection::send()
{
    // Everything left from the previous answer is reset here because a resend also starts over.
    // m_resent is left out: clearing it would allow endless retries.
    m_buffer.clear();
    m_headDone = false;
    m_status = 0;
    m_contentLength = -1;
    m_chunked = false;
    m_closeAfter = false;
    m_body.clear();
    m_chunkLeft = -1;
    m_gotBytes = false;
    if (m_socket && m_socket->isOpen()) {
        m_reused = true;
        m_socket->write(m_request);
        return;
    }
    m_reused = false;
    connectSocket();
}

// Sockets go later: this often runs inside one of the socket's own signals.
void TileHttpConnection::dropSocket()
{
    if (!m_socket)
        return;
    // Disconnected before the abort, so that closing the socket cannot re-enter onClosed() and
    // report a failure for a request that is being ended on purpose.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
}

void TileHttpConnection::connectSocket()
{
    dropSocket();
    // Created without a parent, since m_socket owns it until dropSocket() hands it to
    // deleteLater().
    m_socket.reset(m_transport.createSocket(nullptr));
    connect(m_socket.get(), &net::StreamSocket::readyRead, this, &TileHttpConnection::onReadyRead);
    connect(m_socket.get(), &net::StreamSocket::closed, this, &TileHttpConnection::onClosed);
    // Writes whatever m_request holds once the connection is ready; send() relies on this when it
    // had no open socket.
    connect(m_socket.get(), &net::StreamSocket::ready, this, [this] { m_socket->write(m_request); });
    m_socket->open(m_host, m_port, m_scheme == QLatin1String("https"));
}

void TileHttpConnection::onClosed()
{
    // An idle connection that closes has nobody to tell; send() opens a new one when it finds the
    // socket no longer open.
    if (!m_done)
        return;
    // A kept-alive connection the server had closed before our request: one fresh try.
    if (m_reused && !m_gotBytes && !m_resent) {
        m_resent = true;
        // Deferred to leave the socket's signal first. m_done is checked again because a timeout
        // or abort() may end the request in between.
        QTimer::singleShot(0, this, [this] {
            if (m_done)
                send();
        });
        // With m_socket empty, the deferred send() has to take the path that connects anew.
        dropSocket();
        return;
    }
    // Without a length, the body ends with the connection.
    if (m_headDone && !m_chunked && m_contentLength < 0) {
        // parse() leaves a body of unknown length in m_buffer, so it is collected only now.
        m_body += m_buffer;
        m_buffer.clear();
        finish(Answer{.answered = true, .status = m_status, .body = m_body}, false);
        return;
    }
    const QString error = m_socket ? m_socket->errorString() : QStringLiteral("Connection closed");
    finish(Answer{.error = error}, false);
}

void TileHttpConnection::onReadyRead()
{
    if (!m_done) {
        dropSocket(); // nothing was asked: an unexpected answer goes with its connection
        return;
    }
    m_buffer += m_socket->readAll();
    m_gotBytes = true;
    parse();
}

// Returns true when an answer was completed, and false when more bytes are needed or the request
// failed. Each exit after finish() returns at once, because the callback may already have started
// another get() that reset the state used here.
bool TileHttpConnection::parse()
{
    if (!m_headDone) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > maxHeadBytes)
                finish(Answer{.error = QStringLiteral("Response head too large")}, false);
            return false;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which the trimming
        // below removes.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        m_buffer.remove(0, end + 4);
        // "HTTP/1.1 200 OK" splits into three parts, of which the second gives status 200. value()
        // yields an empty array for a missing part, so a short line fails the check below instead
        // of reading out of range.
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok) {
            finish(Answer{.error = QStringLiteral("Not an HTTP response")}, false);
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                const qint64 length = value.toLongLong(&ok);
                // An unreadable or negative length counts as none, and the body then runs until
                // the connection closes.
                m_contentLength = ok && length >= 0 ? length : -1;
            } else if (name == "transfer-encoding" && value.contains("chunked"))
                m_chunked = true;
            else if (name == "connection" && value.contains("close"))
                m_closeAfter = true;
        }
        m_headDone = true;
        // A 204 or 304 has no body. Without the zero, the parser would wait for bytes that never
        // come, as a 304 may state the length of the body it leaves out.
        if (m_status == 204 || m_status == 304 || (m_status >= 100 && m_status < 200))
            m_contentLength = 0;
    }
    // Chunked framing is tried first and so wins over a Content-Length in the same head.
    if (m_chunked) {
        for (;;) {
            if (m_chunkLeft < 0) {
                const qsizetype eol = m_buffer.indexOf("\r\n");
                if (eol < 0)
                    return false;
                bool ok = false;
                // The size is hexadecimal and may carry an extension after a semicolon: "1a;x=y"
                // announces 26 bytes.
                m_chunkLeft = m_buffer.left(eol).split(';').value(0).trimmed().toLongLong(&ok, 16);
                m_buffer.remove(0, eol + 2);
                if (!ok || m_chunkLeft < 0) {
                    finish(Answer{.error = QStringLiteral("Broken chunked body")}, false);
                    return false;
                }
                if (m_chunkLeft == 0) {
                    // The last chunk; trailers are not used, the blank line ends the answer.
                    const qsizetype end = m_buffer.indexOf("\r\n");
                    if (end < 0) {
                        // The size line was already removed, so it is put back; the next read then
                        // parses the last chunk again from its start.
                        m_chunkLeft = -1;
                        m_buffer.prepend("0\r\n");
                        return false;
                    }
                    finish(Answer{.answered = true, .status = m_status, .body = m_body}, !m_closeAfter);
                    return true;
                }
            }
            // Tested on the announced size, before the chunk has arrived, so an oversized body is
            // never collected.
            if (m_body.size() + m_chunkLeft > m_maxBody) {
                finish(Answer{.answered = true, .status = m_status, .tooLarge = true}, false);
                return false;
            }
            // The 2 is the line break after the data: a chunk of 5 needs 7 bytes. m_chunkLeft
            // keeps its value meanwhile, so the next call continues with the data and does not
            // look for a size line.
            if (m_buffer.size() < m_chunkLeft + 2)
                return false;
            m_body += m_buffer.left(m_chunkLeft);
            m_buffer.remove(0, m_chunkLeft + 2);
            m_chunkLeft = -1;
        }
    }
    if (m_contentLength >= 0) {
        // A stated length above the cap ends the request without waiting for the body.
        if (m_contentLength > m_maxBody) {
            finish(Answer{.answered = true, .status = m_status, .tooLarge = true}, false);
            return false;
        }
        if (m_buffer.size() < m_contentLength)
            return false;
        m_body = m_buffer.left(m_contentLength);
        m_buffer.remove(0, m_contentLength);
        // Bytes beyond the stated length belong to no request, so such a connection is not used
        // again.
        finish(Answer{.answered = true, .status = m_status, .body = m_body}, !m_closeAfter && m_buffer.isEmpty());
        return true;
    }
    // Read until the server closes.
    if (m_buffer.size() > m_maxBody)
        finish(Answer{.answered = true, .status = m_status, .tooLarge = true}, false);
    // More is to come; the body stays in m_buffer until onClosed() completes the answer.
    return false;
}

void TileHttpConnection::finish(Answer answer, bool keepOpen)
{
    m_timer->stop();
    if (!keepOpen)
        dropSocket();
    // The callback is moved out and m_done cleared before the call, so isBusy() is already false
    // inside it and it can start the next get() on the same connection.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(answer);
}

void TileHttpConnection::abort()
{
    m_timer->stop();
    // Clearing the callback also stops a resend that is still queued, since that checks m_done
    // before it sends.
    m_done = nullptr;
    dropSocket();
}

} // namespace bw::tiles
