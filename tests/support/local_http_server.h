#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace bw::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests that fetch tiles and styles: it answers GET
// requests through a handler, keeps connections alive, and records what it was asked, so tests
// can check headers, how many requests ran at once, and which ones the client gave up.
// It lives on the thread it was made on; tests give each server its own port (chosen by the OS).
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path; // with the query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        int delayMs = 0;         // answer this much later (on this thread's event loop)
        bool dropConnection = false; // close the connection instead of answering
        bool hold = false;           // keep the request waiting until releaseHeld()
        bool chunked = false;        // send the body in chunked transfer encoding
        bool closeAfter = false;     // "Connection: close" with no length: the body ends with the connection
        QByteArray location;         // sent as the "Location" header (redirects)
    };

    using Handler = std::function<Response(const Request &)>;

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 on a free port; false when that fails.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // Unset: 404 for everything.
    void setHandler(Handler handler);
    // Off: requests are answered but not kept (long benchmark runs); counts still run.
    void setRecordRequests(bool record) { m_record = record; }

    // Every request read so far, in arrival order.
    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    int requestCount(const QByteArray &path) const;
    // The most requests that were waiting for their answer at the same time.
    int maxInFlight() const { return m_maxInFlight; }
    int inFlight() const { return m_inFlight; }
    // Requests whose connection the client closed before the answer was written.
    int abandoned() const { return m_abandoned; }
    // Answers every held request whose client still waits; returns how many were answered.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }

signals:
    void requestReceived(const QByteArray &path);

private:
    struct Connection;

    void accept();
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Response &response);

    QTcpServer *m_server = nullptr;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket *, int> m_pending; // answers owed per connection
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    int m_abandoned = 0;
    QList<QPair<QPointer<QTcpSocket>, Response>> m_held;
    bool m_record = true;
};

} // namespace bw::test
