/*
 * Declares the QtNetwork side of the HTTP client, stream socket and transport interfaces. The
 * transport creates clients and sockets, handing each the caller's parent. A client tracks its
 * running requests by ticket, while a socket object outlives its connections and owns at most one
 * underlying Qt socket at a time.
 */
#pragma once

#include "net/http_client.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;
class QTcpSocket;

namespace bw::net {

// The HTTP client on QNetworkAccessManager, with a QNetworkDiskCache when one is asked for.
class QtHttpClient final : public HttpClient {
    Q_OBJECT
public:
    explicit QtHttpClient(const HttpClientOptions &options = {}, QObject *parent = nullptr);
    ~QtHttpClient() override;

    quint64 get(const HttpRequest &request, Done done) override;
    void cancel(quint64 ticket) override;
    void abort(quint64 ticket) override;
    std::optional<QByteArray> cached(const QUrl &url, qint64 maxBytes) override;
    bool keep(const QUrl &url, const QByteArray &body) override;
    void forget(const QUrl &url) override;

private:
    struct Pending {
        // Becomes null by itself if the reply is destroyed elsewhere, so users of an entry check
        // it first.
        QPointer<QNetworkReply> reply;
        Done done;
        // Negative means no limit on the body.
        qint64 maxBodyBytes = -1;
        bool tooLarge = false;
        bool redirectRefused = false;
    };

    void finished(quint64 ticket);

    QNetworkAccessManager *m_network = nullptr;
    QNetworkDiskCache *m_diskCache = nullptr;
    // Holds requests not yet answered or cancelled; a ticket missing here is ignored.
    QHash<quint64, Pending> m_pending;
    // Starts at 1 and only counts up, so get() never hands out 0 in practice.
    quint64 m_nextTicket = 1;
};

// A QTcpSocket, or a QSslSocket for TLS.
class QtStreamSocket final : public StreamSocket {
    Q_OBJECT
public:
    explicit QtStreamSocket(QObject *parent = nullptr);
    ~QtStreamSocket() override;

    void open(const QString &host, quint16 port, bool tls) override;
    bool isOpen() const override;
    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    void abort() override;
    QString errorString() const override;

private:
    std::unique_ptr<QTcpSocket> m_socket;
};

class QtNetworkTransport final : public NetworkTransport {
public:
    HttpClient *createClient(const HttpClientOptions &options, QObject *parent) override;
    StreamSocket *createSocket(QObject *parent) override;
};

} // namespace bw::net
