#include "net/http_client.h"

#include <QTimer>

#include <coroutine>
#include <memory>

namespace bw::net {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {

struct FetchState {
    std::coroutine_handle<> waiting;
    std::optional<HttpAnswer> answer;
};

// Held by every copy of the request's callback: when the last one goes (after it ran, or dropped
// by a cancel or by the client's end), the waiting coroutine resumes. Later, not here: the client
// may be in the middle of its own destruction.
struct Resumer {
    explicit Resumer(std::shared_ptr<FetchState> state) : state(std::move(state)) {}
    Resumer(const Resumer &) = delete;
    Resumer &operator=(const Resumer &) = delete;
    ~Resumer()
    {
        QTimer::singleShot(0, [state = state] { state->waiting.resume(); });
    }

    std::shared_ptr<FetchState> state;
};

struct FetchAwaiter {
    HttpClient &client;
    HttpRequest request;
    std::shared_ptr<FetchState> state = std::make_shared<FetchState>();

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        state->waiting = waiting;
        auto resumer = std::make_shared<Resumer>(state);
        client.get(request, [resumer](const HttpAnswer &answer) { resumer->state->answer = answer; });
    }
    std::optional<HttpAnswer> await_resume() { return std::move(state->answer); }
};

} // namespace

QCoro::Task<std::optional<HttpAnswer>> fetch(HttpClient &client, HttpRequest request)
{
    FetchAwaiter awaiter{client, std::move(request)};
    co_return co_await awaiter;
}

} // namespace bw::net
