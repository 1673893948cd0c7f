#include "net/http_client.h"

#include <QTimer>

#include "core/completion.h"

#include <memory>

namespace bw::net {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {

// Held by every copy of the request's callback: when the last one goes (after it ran, or dropped
// by a cancel or by the client's end), the waiting coroutine resumes with what it kept. Later, not
// here: the client may be in the middle of its own destruction.
struct Resumer {
    explicit Resumer(Completion<std::optional<HttpAnswer>> done) : done(std::move(done)) {}
    Resumer(const Resumer &) = delete;
    Resumer &operator=(const Resumer &) = delete;
    ~Resumer()
    {
        QTimer::singleShot(0, [done = done, answer = std::move(answer)]() mutable { done.complete(std::move(answer)); });
    }

    Completion<std::optional<HttpAnswer>> done;
    std::optional<HttpAnswer> answer;
};

} // namespace

QCoro::Task<std::optional<HttpAnswer>> fetch(HttpClient &client, HttpRequest request)
{
    Completion<std::optional<HttpAnswer>> done;
    auto resumer = std::make_shared<Resumer>(done);
    client.get(request, [resumer](const HttpAnswer &answer) { resumer->answer = answer; });
    resumer.reset();
    co_return co_await done;
}

} // namespace bw::net
