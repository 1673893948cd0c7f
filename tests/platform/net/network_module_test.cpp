/*
 * Checks the HTTP client that gets its networking from a module loaded at run time. One test goes
 * through the real module from the program folder; the other replaces its path by a missing and a
 * damaged file, then puts a good one in place. In each case the client itself can be made, and the
 * outcome shows in the answer to a request.
 */
#include "net/network_module.h"

#include "core/program_module.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using bw::net::HttpAnswer;
using bw::net::PlatformHttpClient;
using bw::test::LocalHttpServer;

namespace {

// Sends one request and runs the event loop until its callback has stored the answer. After a
// timeout it returns a default answer, so the checks of the caller fail without a crash.
HttpAnswer answerTo(PlatformHttpClient &client, const QUrl &url)
{
    std::optional<HttpAnswer> answer;
    client.get({.url = url}, [&](const HttpAnswer &got) { answer = got; });
    EXPECT_FALSE(answer) << "answers come later, never inside get";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    return answer.value_or(HttpAnswer{});
}

QString moduleFile() { return bw::ProgramModule::inProgramFolder(QString::fromLatin1(bw::net::qtNetworkModule)); }

} // namespace

// The program's client is the one of its QtNetwork module, made at the first request.
TEST(PlatformHttpClient, FetchesThroughTheProgramsNetworkModule)
{
    // Stops early when the module was not put beside the program, since each later check would
    // fail for that one reason.
    ASSERT_TRUE(QFileInfo::exists(moduleFile()));
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.body = "from the module"}; });
    QTemporaryDir folder;
    PlatformHttpClient client({.diskCacheDirectory = folder.path(), .diskCacheBytes = 1 << 20});
    const HttpAnswer answer = answerTo(client, QUrl(server.baseUrl() + QStringLiteral("/x")));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "from the module");
    // keep() stores the body under its address and cached() reads it back. The 100 is a cap on the
    // bytes read, well above this short body.
    ASSERT_TRUE(client.keep(answer.url, answer.body));
    EXPECT_EQ(client.cached(answer.url, 100), "from the module");
    QString error;
    EXPECT_NE(bw::net::networkTransport(&error), nullptr) << error.toStdString();
}

TEST(PlatformHttpClient, WithoutAUsableModuleEveryRequestFailsWithTheReason)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("qt_network.so"));
    const QString cut = dir.filePath(QStringLiteral("cut.so"));
    QFile module(moduleFile());
    ASSERT_TRUE(module.open(QIODevice::ReadOnly));
    QFile copy(cut);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    // The first 4096 bytes of the real module give a file that starts correctly but ends too soon.
    // Closing it flushes the buffer, so the loader sees all of them.
    ASSERT_EQ(copy.write(module.read(4096)), 4096);
    copy.close();

    struct Case {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {missing, QStringLiteral("Program module not found: ") + missing},
        {cut, QStringLiteral("Cannot load program module ") + cut + QStringLiteral(" is truncated")},
    };
    for (const Case &c : cases) {
        // Made anew for each case and declared before the client, so the client is destroyed first
        // and the replaced path outlasts it.
        const bw::net::ScopedNetworkModule scope(c.path);
        PlatformHttpClient client;
        const HttpAnswer answer = answerTo(client, QUrl(QStringLiteral("http://127.0.0.1:9/")));
        EXPECT_FALSE(answer.answered);
        EXPECT_TRUE(answer.error.startsWith(c.reason)) << answer.error.toStdString();
        // The disk cache belongs to the module too: without it nothing is found and nothing is
        // kept, but neither call fails harder than that.
        EXPECT_EQ(client.cached(QUrl(QStringLiteral("http://127.0.0.1:9/")), 10), std::nullopt);
        EXPECT_FALSE(client.keep(QUrl(QStringLiteral("http://127.0.0.1:9/")), "x"));

        bool answered = false;
        // The ticket goes straight from get to cancel before the event loop can run, so even the
        // prepared failure must be dropped. The wait then gives it time to arrive wrongly.
        client.cancel(client.get({.url = QUrl(QStringLiteral("http://127.0.0.1:9/"))}, [&](const HttpAnswer &) { answered = true; }));
        QTest::qWait(20);
        EXPECT_FALSE(answered) << "a cancelled request stays unanswered";
    }

    // Once the file is there, the next request loads it.
    const bw::net::ScopedNetworkModule scope(missing);
    // QFile::copy does not overwrite, so its success also shows that the path was still empty. The
    // earlier failure to load from this same path must not be remembered.
    ASSERT_TRUE(QFile::copy(moduleFile(), missing));
    LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Response{.body = "late"}; });
    PlatformHttpClient client;
    EXPECT_EQ(answerTo(client, QUrl(server.baseUrl() + QStringLiteral("/x"))).body, "late");
}
