/*
 * Tests the QtNetwork client and stream socket directly against a local server. A request goes out
 * with get and comes back once through its callback, unless it is cancelled; the tests vary the
 * server's handler and the request's limits and compare the answer with what the server saw. The
 * disk cache is used by explicit calls and works without any request. The last test speaks raw
 * HTTP through the socket.
 */
#include "net/qt_network.h"

#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using bw::net::HttpAnswer;
using bw::net::HttpRequest;
using bw::net::QtHttpClient;
using bw::net::RedirectRule;
using bw::test::LocalHttpServer;

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own server, no handler
// from before and request counts at zero.
struct QtHttpClientTest : ::testing::Test {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
    // listening server.
    void SetUp() override { ASSERT_TRUE(server.start()); }

    QUrl at(const QByteArray &path) const { return QUrl(server.baseUrl() + QString::fromLatin1(path)); }

    // The answer to one request, waited for.
    HttpAnswer answerTo(QtHttpClient &client, HttpRequest request)
    {
        std::optional<HttpAnswer> answer;
        client.get(request, [&](const HttpAnswer &got) { answer = got; });
        EXPECT_FALSE(answer) << "answers come later, never inside get";
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
        // The default stands in after a timeout, so the checks that follow fail instead of reading
        // an empty optional.
        return answer.value_or(HttpAnswer{});
    }

    LocalHttpServer server;
};

} // namespace

TEST_F(QtHttpClientTest, AnswersWithStatusBodyAndTheAddressAfterRedirects)
{
    server.setHandler([](const LocalHttpServer::Request &request) {
        if (request.path == "/moved")
            return LocalHttpServer::Response{.status = 302, .location = "/here"};
        if (request.path == "/here")
            return LocalHttpServer::Response{.body = "body of " + request.headers.value("user-agent")};
        return LocalHttpServer::Response{.status = 404, .body = "none"};
    });
    QtHttpClient client;
    // /here puts the user agent it received into its body, so the check of the body also proves
    // that the header was sent again after the redirect.
    const HttpAnswer good = answerTo(client, {.url = at("/moved"), .userAgent = "agent/1"});
    EXPECT_TRUE(good.answered);
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, "body of agent/1");
    EXPECT_TRUE(good.error.isEmpty());
    EXPECT_EQ(good.url, at("/here"));

    const HttpAnswer missing = answerTo(client, {.url = at("/nothing")});
    // answered tells whether an HTTP response came at all, not whether it was a good one. A 404 is
    // answered and has an error text; a dropped connection below is unanswered with status 0.
    EXPECT_TRUE(missing.answered);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.error.isEmpty()) << "a negative answer is the transport's error too";

    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.dropConnection = true}; });
    const HttpAnswer dropped = answerTo(client, {.url = at("/x")});
    EXPECT_FALSE(dropped.answered);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.error.isEmpty());
}

TEST_F(QtHttpClientTest, CapsTheBodyAndAbortsAboveItWhenAsked)
{
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.body = QByteArray(1000, 'x')}; });
    QtHttpClient client;
    // Without abortAboveCap an oversized body is no error. It is cut to cap + 1 bytes, 101 here,
    // and the caller has to compare the size with the cap.
    const HttpAnswer read = answerTo(client, {.url = at("/big"), .maxBodyBytes = 100});
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body.size(), 101) << "one byte past the cap shows it was passed";
    EXPECT_FALSE(read.tooLarge);
    EXPECT_TRUE(read.error.isEmpty());

    // Ended where the transfer still ran; a body that came whole is only cut.
    const HttpAnswer aborted = answerTo(client, {.url = at("/big"), .maxBodyBytes = 100, .abortAboveCap = true});
    EXPECT_TRUE(aborted.tooLarge);
    EXPECT_LE(aborted.body.size(), 101);

    // The cap is inclusive: 1000 bytes under a cap of 1000 are complete and not too large.
    const HttpAnswer fits = answerTo(client, {.url = at("/big"), .maxBodyBytes = 1000, .abortAboveCap = true});
    EXPECT_FALSE(fits.tooLarge);
    EXPECT_EQ(fits.body.size(), 1000);
}

TEST_F(QtHttpClientTest, AWebOnlyRuleFollowsWebRedirectsUpToItsCountAndNoOthers)
{
    server.setHandler([](const LocalHttpServer::Request &request) {
        if (request.path == "/to-file")
            return LocalHttpServer::Response{.status = 302, .location = "file:///etc/passwd"};
        // Each redirect adds an x to the path, so the request counts show how far the client went.
        if (request.path.startsWith("/loop"))
            return LocalHttpServer::Response{.status = 302, .location = request.path + "x"};
        if (request.path == "/to-web")
            return LocalHttpServer::Response{.status = 301, .location = "/web"};
        return LocalHttpServer::Response{.body = "web"};
    });
    QtHttpClient client;
    const HttpAnswer web = answerTo(client, {.url = at("/to-web"), .redirects = RedirectRule::webOnly, .maxRedirects = 2});
    EXPECT_EQ(web.status, 200);
    EXPECT_EQ(web.body, "web");

    // QtNetwork itself refuses to go from the web to a file.
    const HttpAnswer file = answerTo(client, {.url = at("/to-file"), .redirects = RedirectRule::webOnly, .maxRedirects = 2});
    // The refused redirect itself becomes the answer, with its 302 status and the address that
    // sent it, not the target.
    EXPECT_EQ(file.status, 302);
    EXPECT_FALSE(file.error.isEmpty());
    EXPECT_EQ(file.url, at("/to-file"));

    const HttpAnswer loop = answerTo(client, {.url = at("/loop"), .redirects = RedirectRule::webOnly, .maxRedirects = 2});
    EXPECT_FALSE(loop.error.isEmpty());
    // Running out of redirects is told by the error text; redirectRefused stays false for it.
    EXPECT_FALSE(loop.redirectRefused);
    // With a limit of 2 the client goes from /loop to /loopx to /loopxx. The third step, /loopxxx,
    // must not reach the server.
    EXPECT_GT(server.requestCount("/loopxx"), 0);
    EXPECT_EQ(server.requestCount("/loopxxx"), 0) << "no more than two redirects";
}

TEST_F(QtHttpClientTest, CancelNeverAnswersAbortAnswersAtOnceAndTheClientsEndDropsTheRest)
{
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.body = "late", .hold = true}; });
    // Held by pointer so that the test can end the client while a request is still waiting.
    auto client = std::make_unique<QtHttpClient>();
    bool cancelledAnswered = false;
    const quint64 cancelled = client->get({.url = at("/a")}, [&](const HttpAnswer &) { cancelledAnswered = true; });
    std::optional<HttpAnswer> aborted;
    const quint64 abortedTicket = client->get({.url = at("/b")}, [&](const HttpAnswer &answer) { aborted = answer; });
    EXPECT_NE(cancelled, abortedTicket);
    // Both requests must be held at the server before they are stopped, otherwise the test would
    // only show what happens to requests not yet sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 2; }));
    client->cancel(cancelled);
    client->abort(abortedTicket);
    // Checked without running the event loop, unlike ordinary answers: abort calls the callback
    // itself, while cancel drops it.
    ASSERT_TRUE(aborted.has_value()) << "an abort answers before it returns";
    EXPECT_FALSE(aborted->answered);
    EXPECT_FALSE(aborted->error.isEmpty());

    // A coroutine waiting on a request learns that the client went.
    auto waiting = bw::net::fetch(*client, {.url = at("/c")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCount() == 3; }));
    client.reset();
    // The client's end completes the waiting coroutine with an empty optional. Were it left
    // suspended, its caller would wait for good.
    EXPECT_EQ(bw::test::awaitTask(std::move(waiting)), std::nullopt);
    server.releaseHeld();
    // The released answers get time to arrive, so that a callback surviving both the cancel and
    // the client's end would be noticed.
    QTest::qWait(50);
    EXPECT_FALSE(cancelledAnswered);
}

TEST_F(QtHttpClientTest, TheDiskCacheKeepsBodiesAcrossClientsUntilForgotten)
{
    QTemporaryDir folder;
    const QUrl url = at("/tile.png");
    {
        // The block ends the first client before the second opens the same folder, so the body
        // found later was read from disk.
        QtHttpClient client({.diskCacheDirectory = folder.path(), .diskCacheBytes = 1 << 20});
        EXPECT_EQ(client.cached(url, 100), std::nullopt);
        ASSERT_TRUE(client.keep(url, QByteArray(50, 't')));
    }
    QtHttpClient again({.diskCacheDirectory = folder.path(), .diskCacheBytes = 1 << 20});
    EXPECT_EQ(again.cached(url, 100), QByteArray(50, 't'));
    // Same rule as for downloads: a cap of 10 on the 50 bytes yields 11, which tells the caller
    // that the entry is larger than allowed.
    EXPECT_EQ(again.cached(url, 10)->size(), 11) << "read no further than one byte past the cap";
    again.forget(url);
    EXPECT_EQ(again.cached(url, 100), std::nullopt);
    // Keeping, reading and forgetting work on the folder alone; no step above asked the server.
    EXPECT_EQ(server.requestCount(), 0);

    QtHttpClient without;
    // Without a cache folder keep reports false and cached finds nothing, so callers need no
    // separate check for a missing cache.
    EXPECT_FALSE(without.keep(url, "x"));
    EXPECT_EQ(without.cached(url, 100), std::nullopt);
}

TEST_F(QtHttpClientTest, AStreamSocketCarriesBytesBothWaysAndSaysWhenClosed)
{
    server.setHandler([](const LocalHttpServer::Request &) {
        // HTTP/1.1 connections stay open by default. The server has to close this one, or the
        // closed signal that ends the wait would not come.
        return LocalHttpServer::Response{.body = "streamed", .closeAfter = true};
    });
    bw::net::QtStreamSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &bw::net::StreamSocket::ready, &socket, [&] {
        EXPECT_TRUE(socket.isOpen());
        // Written from the ready signal, since the connection is not there yet when open returns.
        // The empty line at the end completes the request; without it the server would go on
        // waiting for headers.
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
    // A stream has no message borders, so the response may come in several pieces and is collected
    // until the socket closes.
    QObject::connect(&socket, &bw::net::StreamSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &bw::net::StreamSocket::closed, &socket, [&] { closed = true; });
    socket.open(QStringLiteral("127.0.0.1"), server.port(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }));
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.toStdString();
    EXPECT_TRUE(received.endsWith("streamed"));
    EXPECT_FALSE(socket.isOpen());
}
