/*
 * Loads the network transport on demand and puts an HTTP client in front of it that accepts
 * requests whether or not loading works. Modules and transports are kept per path under one mutex,
 * shared by all threads. PlatformHttpClient makes its inner client on first use and maps its own
 * tickets to that client's through m_sent. Requests that cannot be sent wait in m_failing and are
 * answered from the event loop with the load error.
 */
#include "net/network_module.h"

#include "core/program_module.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>

namespace bw::net {

namespace {

struct Modules {
    QMutex mutex;
    QString path; // empty: the program's folder
    // One per file ever asked for: a loaded module stays, and so does what its factory made.
    std::map<QString, std::unique_ptr<ProgramModule>> loaded;
    std::map<QString, NetworkTransport *> transports;
};

Modules &modules()
{
    static Modules *all = new Modules; // never destroyed: worker threads may ask while the process ends
    return *all;
}

} // namespace

NetworkTransport *networkTransport(QString *error)
{
    Modules &all = modules();
    QMutexLocker lock(&all.mutex);
    // operator[] adds a null entry for a new path, which reads as not made yet.
    if (NetworkTransport *made = all.transports[all.path])
        return made;
    std::unique_ptr<ProgramModule> &module = all.loaded[all.path];
    if (!module)
        module = ProgramModule::named(qtNetworkModule, qtNetworkFactory, all.path);
    NetworkTransport *made = module->make<QtNetworkFactory>(error, QStringLiteral("The network module made no transport"));
    if (!made)
        return nullptr;
    // Only a success is stored, so after a failure the next call runs the factory step again.
    all.transports[all.path] = made;
    return made;
}

ScopedNetworkModule::ScopedNetworkModule(QString path)
{
    Modules &all = modules();
    QMutexLocker lock(&all.mutex);
    // Each instance restores the path it replaced, so nested ones must end in reverse order.
    m_previous = std::exchange(all.path, std::move(path));
}

ScopedNetworkModule::~ScopedNetworkModule()
{
    Modules &all = modules();
    QMutexLocker lock(&all.mutex);
    all.path = m_previous;
}

PlatformHttpClient::PlatformHttpClient(HttpClientOptions options, QObject *parent)
    : HttpClient(parent), m_options(std::move(options))
{
}

// The module's client is a child: its requests go with it, unanswered.
PlatformHttpClient::~PlatformHttpClient() = default;

HttpClient *PlatformHttpClient::client(QString *error)
{
    if (m_client)
        return m_client;
    NetworkTransport *transport = networkTransport(error);
    m_client = transport ? transport->createClient(m_options, this) : nullptr;
    if (transport && !m_client)
        *error = QStringLiteral("The network module made no client");
    return m_client;
}

quint64 PlatformHttpClient::get(const HttpRequest &request, Done done)
{
    // Tickets are counted here because a request that fails for want of the module has no inner
    // ticket.
    const quint64 ticket = m_nextTicket++;
    QString error;
    if (HttpClient *real = client(&error)) {
        // The mapping is stored only after the inner get returns. This relies on the rule that
        // done never runs inside get; otherwise the removal would come before the insertion.
        m_sent.insert(ticket, real->get(request, [this, ticket, done = std::move(done)](const HttpAnswer &answer) {
            m_sent.remove(ticket);
            done(answer);
        }));
        return ticket;
    }
    m_failing.insert(ticket, {std::move(done), error});
    // Queued so that done runs after the caller has its ticket. If cancel or abort took the ticket
    // first, this call finds nothing, and Qt drops it if the client is destroyed.
    QMetaObject::invokeMethod(this, [this, ticket] { abort(ticket); }, Qt::QueuedConnection);
    return ticket;
}

void PlatformHttpClient::cancel(quint64 ticket)
{
    m_failing.remove(ticket);
    if (const auto sent = m_sent.find(ticket); sent != m_sent.end()) {
        const quint64 real = *sent;
        m_sent.erase(sent);
        m_client->cancel(real);
    }
}

void PlatformHttpClient::abort(quint64 ticket)
{
    if (const auto failing = m_failing.find(ticket); failing != m_failing.end()) {
        // Moved out and erased before done runs, since done may call get or cancel and change
        // m_failing.
        auto [done, error] = std::move(*failing);
        m_failing.erase(failing);
        done(HttpAnswer{.error = error});
        return;
    }
    // The mapping stays in place here; the callback wrapped in get removes it when the inner
    // client answers.
    if (const auto sent = m_sent.find(ticket); sent != m_sent.end())
        m_client->abort(*sent);
}

std::optional<QByteArray> PlatformHttpClient::cached(const QUrl &url, qint64 maxBytes)
{
    QString error;
    HttpClient *real = client(&error);
    // A module that cannot be loaded looks like a cache miss, and its reason is discarded.
    return real ? real->cached(url, maxBytes) : std::nullopt;
}

bool PlatformHttpClient::keep(const QUrl &url, const QByteArray &body)
{
    QString error;
    HttpClient *real = client(&error);
    return real && real->keep(url, body);
}

void PlatformHttpClient::forget(const QUrl &url)
{
    QString error;
    if (HttpClient *real = client(&error))
        real->forget(url);
}

} // namespace bw::net
