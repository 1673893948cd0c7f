/*
 * Tests the local HTTP server with real requests from a QNetworkAccessManager: what its handler
 * answers, which headers it records and how it counts requests that are given up. Everything runs
 * on one event loop, so a test has to spin a QEventLoop before either side makes progress.
 */
#include "support/local_http_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

using bw::test::LocalHttpServer;

namespace {
// The caller owns the reply and has to delete it.
QNetworkReply *get(QNetworkAccessManager &network, const QString &url, const QByteArray &agent = {})
{
    QNetworkRequest request{QUrl(url)};
    if (!agent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    return network.get(request);
}

void waitFor(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 5 s so that a lost answer fails the checks instead of hanging the test.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // finished() is emitted once. The second reply may have ended while the first was awaited, and
    // without this check its wait would last the full timeout.
    if (!reply->isFinished())
        loop.exec();
}
} // namespace

TEST(LocalHttpServer, AnswersThroughItsHandlerAndRecordsHeaders)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const LocalHttpServer::Request &request) {
        if (request.path == "/tile/1/2/3.png")
            return LocalHttpServer::Response{.body = "png-bytes"};
        return LocalHttpServer::Response{.status = 404};
    });
    QNetworkAccessManager network;
    QNetworkReply *found = get(network, server.baseUrl() + "/tile/1/2/3.png", "brimwave-test");
    QNetworkReply *missing = get(network, server.baseUrl() + "/nothing");
    waitFor(found);
    waitFor(missing);
    EXPECT_EQ(found->readAll(), "png-bytes");
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    ASSERT_EQ(server.requestCount("/tile/1/2/3.png"), 1);
    EXPECT_EQ(server.requests().front().headers.value("user-agent"), "brimwave-test");
    delete found;
    delete missing;
}

TEST(LocalHttpServer, CountsRequestsTheClientGaveUp)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    // The long delay keeps the request unanswered while the client aborts it.
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.delayMs = 2000}; });
    QNetworkAccessManager network;
    QNetworkReply *reply = get(network, server.baseUrl() + "/slow");
    QEventLoop loop;
    QObject::connect(&server, &LocalHttpServer::requestReceived, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(server.inFlight(), 1);
    reply->abort();
    // Gives the server time to notice the closed connection, well before the 2000 ms answer is
    // due.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(server.abandoned(), 1);
    EXPECT_EQ(server.inFlight(), 0);
    delete reply;
}
