#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace bw::net {
class NetworkTransport;
class StreamSocket;
} // namespace bw::net

namespace bw::tiles {

// One keep-alive HTTP/1.1 connection that fetches tiles one at a time (GET, no redirects). The
// bulk download keeps a few of them: a tile then costs one write and one read on the download's
// own thread, with none of the thread hops of a general-purpose client. Internal to the tile store.
class TileHttpConnection : public QObject {
    Q_OBJECT
public:
    struct Answer {
        bool answered = false; // a whole HTTP response arrived
        int status = 0;
        QByteArray body;
        bool tooLarge = false; // the body passed the cap and was dropped
        QString error;
    };
    using Done = std::function<void(const Answer &)>;

    // `transport` makes its sockets.
    TileHttpConnection(net::NetworkTransport &transport, QString scheme, QString host, quint16 port, qsizetype maxBody,
                       QObject *parent = nullptr);
    ~TileHttpConnection() override;

    bool sameOrigin(const QString &scheme, const QString &host, quint16 port) const
    {
        return scheme == m_scheme && host == m_host && port == m_port;
    }
    bool isBusy() const { return bool(m_done); }

    // Sends one GET for `target` (path and query); `done` runs once, later, on this thread.
    void get(const QByteArray &target, const QByteArray &userAgent, int timeoutMs, Done done);
    // Drops the request in flight without answering it.
    void abort();

private:
    void connectSocket();
    void dropSocket();
    void send();
    void onReadyRead();
    void onClosed();
    bool parse();
    void finish(Answer answer, bool keepOpen);

    net::NetworkTransport &m_transport;
    QString m_scheme, m_host;
    quint16 m_port;
    qsizetype m_maxBody;
    std::unique_ptr<net::StreamSocket> m_socket;
    QTimer *m_timer = nullptr;
    QByteArray m_request;
    QByteArray m_buffer;
    Done m_done;
    bool m_reused = false;    // the request went out on a connection that had served one before
    bool m_gotBytes = false;  // any byte of the answer arrived
    bool m_resent = false;
    // Parser state of the answer in progress.
    bool m_headDone = false;
    int m_status = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    bool m_closeAfter = false;
    QByteArray m_body;
    qint64 m_chunkLeft = -1; // -1: a chunk-size line is next
};

} // namespace bw::tiles
