#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace bw::net {

// Where the transport may follow a redirect.
enum class RedirectRule {
    noLessSafe, // anywhere but from https to http, as many times as the transport allows
    webOnly,    // to http and https only, at most `maxRedirects` times; any other ends the request
};

struct HttpRequest {
    QUrl url;
    QByteArray userAgent; // empty: the transport's own
    // The answer's body holds at most one byte more than this, so that a caller sees it passed
    // the cap; -1: no cap.
    qint64 maxBodyBytes = -1;
    // With a cap: the transfer is ended as soon as the body received, or the length announced,
    // passes it (tooLarge), instead of reading the rest.
    bool abortAboveCap = false;
    int timeoutMs = 0; // the longest wait for the next byte; 0: none
    RedirectRule redirects = RedirectRule::noLessSafe;
    int maxRedirects = 0; // webOnly: the most redirects followed
};

struct HttpAnswer {
    bool answered = false; // an HTTP status arrived (negative answers too)
    int status = 0;        // 0 without one
    QByteArray body;
    QString error;         // why the exchange failed (connection, time-out, aborted); empty if it did not
    bool tooLarge = false; // ended by abortAboveCap
    bool redirectRefused = false; // ended by a redirect the rule forbids
    QUrl url;              // the address that answered, after redirects
};

// A general HTTP client (GET only) on the thread it was made on. Disk caching happens only
// through cached/keep/forget: requests themselves always go to the network.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const HttpAnswer &)>;
    using QObject::QObject;

    // Sends the request and returns its ticket (never 0). `done` runs once, later (never inside
    // get), on this client's thread, unless the request is cancelled or the client goes first:
    // then it is dropped without running.
    virtual quint64 get(const HttpRequest &request, Done done) = 0;
    // Drops the request: its `done` never runs. Unknown tickets are ignored.
    virtual void cancel(quint64 ticket) = 0;
    // Ends the request at once: its `done` runs before this returns, with the transport's reason.
    virtual void abort(quint64 ticket) = 0;

    // The disk cache the client was made with (HttpClientOptions): the body kept for `url`, at
    // most `maxBytes` + 1 bytes of it; nullopt when none is kept or there is no cache.
    virtual std::optional<QByteArray> cached(const QUrl &url, qint64 maxBytes) = 0;
    // Keeps `body` for `url` whatever the server said about freshness; false when it could not.
    virtual bool keep(const QUrl &url, const QByteArray &body) = 0;
    virtual void forget(const QUrl &url) = 0;
};

struct HttpClientOptions {
    QString diskCacheDirectory; // empty: no disk cache
    qint64 diskCacheBytes = 0;
};

// One TCP connection, with TLS or without, for a protocol spoken by its user (the tile store's
// keep-alive HTTP/1.1). Lives on the thread it was made on.
class StreamSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects, with TLS when `tls`; ready() follows once bytes may be written.
    virtual void open(const QString &host, quint16 port, bool tls) = 0;
    virtual bool isOpen() const = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    // Closes at once; no signal follows.
    virtual void abort() = 0;
    virtual QString errorString() const = 0;

signals:
    void ready();
    void readyRead();
    // The peer closed the connection, or it failed (each may come, one after the other).
    void closed();
};

// What the network module gives: clients and sockets, made on the calling thread and owned by
// `parent`.
class NetworkTransport {
public:
    virtual ~NetworkTransport() = default;
    virtual HttpClient *createClient(const HttpClientOptions &options, QObject *parent) = 0;
    virtual StreamSocket *createSocket(QObject *parent) = 0;
};

// The answer to `request`, for coroutines; nullopt when the client dropped it (cancelled, or the
// client went while it waited).
QCoro::Task<std::optional<HttpAnswer>> fetch(HttpClient &client, HttpRequest request);

// http or https with a valid address: the only schemes web content is fetched from.
bool isWebUrl(const QUrl &url);

} // namespace bw::net
