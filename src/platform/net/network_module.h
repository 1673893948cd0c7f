#pragma once

#include "net/http_client.h"

#include <QHash>
#include <QSet>

namespace bw::net {

// The module that holds the QtNetwork transport (qt_network.h), and its factory: the transport,
// which lives as long as the process.
inline constexpr const char *qtNetworkModule = "qt_network";
inline constexpr const char *qtNetworkFactory = "bw_create_qt_network";
using QtNetworkFactory = NetworkTransport *(*)();

// The transport of the program's network module, loading it at the first call (from any thread);
// nullptr with the reason in `error` when it cannot be loaded, and a later call tries again.
// QtNetwork (and the Kerberos and proxy libraries it brings) comes into the process only then, so
// a start that never goes online does not pay for it.
NetworkTransport *networkTransport(QString *error);

// For tests: the module is loaded from `path` instead of the program's folder while this lives.
class ScopedNetworkModule {
public:
    explicit ScopedNetworkModule(QString path);
    ~ScopedNetworkModule();
    ScopedNetworkModule(const ScopedNetworkModule &) = delete;
    ScopedNetworkModule &operator=(const ScopedNetworkModule &) = delete;

private:
    QString m_previous;
};

// The platform's HTTP client as the application uses it: the module's, made at the first request
// or cache lookup. Without the module every request fails with the module's reason, as a
// network failure does, and the cache holds nothing; the next request tries again.
class PlatformHttpClient final : public HttpClient {
    Q_OBJECT
public:
    explicit PlatformHttpClient(HttpClientOptions options = {}, QObject *parent = nullptr);
    ~PlatformHttpClient() override;

    quint64 get(const HttpRequest &request, Done done) override;
    void cancel(quint64 ticket) override;
    void abort(quint64 ticket) override;
    std::optional<QByteArray> cached(const QUrl &url, qint64 maxBytes) override;
    bool keep(const QUrl &url, const QByteArray &body) override;
    void forget(const QUrl &url) override;

private:
    HttpClient *client(QString *error);

    HttpClientOptions m_options;
    HttpClient *m_client = nullptr;
    quint64 m_nextTicket = 1;
    QHash<quint64, quint64> m_sent; // our ticket -> the module client's
    // Requests that failed for want of the module, their answers still to come.
    QHash<quint64, std::pair<Done, QString>> m_failing;
};

} // namespace bw::net
