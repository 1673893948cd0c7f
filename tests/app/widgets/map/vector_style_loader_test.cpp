/*
 * Runs VectorStyleLoader::fetch() against an HTTP server inside the test and checks both of its
 * results: the style it returns and the copy it keeps at cacheFilePath(). The request path picks
 * the server's answer: a good style, a redirect, an oversized body or an error. The copy on disk
 * outlives a test, so set-up removes it before each one.
 */
#include "widgets/map/vector_style_loader.h"

#include "net/network_module.h"
#include "support/await_task.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bw::test::LocalHttpServer;

namespace {

// One vector source and one background layer are enough for fetch() to accept the document as a
// style.
const QByteArray kStyle = R"({"version": 8, "name": "Loader",
  "sources": {"openmaptiles": {"type": "vector", "url": "https://tiles.example.org/data/v3.json"}},
  "layers": [{"id": "background", "type": "background", "paint": {"background-color": "#ffffff"}}]})";

struct VectorStyleLoaderTest : ::testing::Test {
    void SetUp() override
    {
        // Two removals, because the path may hold either kind of entry: normally a file, but one
        // test puts a folder there. QFile::remove() does not delete a folder, and one left by an
        // interrupted run would stop later copies from being written.
        QFile::remove(VectorStyleLoader::cacheFilePath());
        QDir(VectorStyleLoader::cacheFilePath()).removeRecursively();
        // A failed assertion in SetUp() keeps the test body from running, so no test goes on
        // without its server.
        ASSERT_TRUE(server.start());
        server.setHandler([](const LocalHttpServer::Request &request) {
            if (request.path == "/style")
                return LocalHttpServer::Response{.body = kStyle, .contentType = "application/json"};
            if (request.path == "/moved")
                return LocalHttpServer::Response{.status = 302, .location = "/style"};
            if (request.path == "/to-file")
                return LocalHttpServer::Response{.status = 302, .location = "file:///etc/passwd"};
            // One byte above the limit, the smallest body that has to be refused for its size.
            if (request.path == "/huge")
                return LocalHttpServer::Response{.body = QByteArray(VectorStyleLoader::maxBytes + 1, ' ')};
            // Covers paths not named above, such as /missing.
            return LocalHttpServer::Response{.status = 404};
        });
    }

    // The reason the fetch of `path` failed; empty when it did not.
    QString failure(const QByteArray &path)
    {
        // An exception from the fetch comes out of awaitTask(), and its what() text is the reason
        // that is compared.
        try {
            bw::test::awaitTask(VectorStyleLoader::fetch(client, QUrl(server.baseUrl() + QString::fromLatin1(path))));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    // Members are destroyed in reverse order, so the client goes before the server it was
    // connected to.
    LocalHttpServer server;
    bw::net::PlatformHttpClient client;
};

} // namespace

TEST_F(VectorStyleLoaderTest, FetchesFollowsWebRedirectsAndKeepsTheDocument)
{
    const VectorStyleLoader::Fetched fetched =
        bw::test::awaitTask(VectorStyleLoader::fetch(client, QUrl(server.baseUrl() + "/moved")));
    ASSERT_TRUE(fetched.style);
    EXPECT_EQ(fetched.notKept, QString());
    ASSERT_TRUE(VectorStyleLoader::cached()) << "kept for an offline start";
}

// Without a copy on disk an offline start has no style: the map still gets this one, and the
// caller learns why it was not kept.
TEST_F(VectorStyleLoaderTest, AStyleThatCannotBeKeptIsStillUsedAndSaysWhy)
{
    const QString path = VectorStyleLoader::cacheFilePath();
    // The folder takes the very name of the file, so writing the copy fails although the download
    // succeeds.
    ASSERT_TRUE(QDir().mkpath(path)) << "a folder where the copy would go";
    const VectorStyleLoader::Fetched refused = bw::test::awaitTask(VectorStyleLoader::fetch(client, QUrl(server.baseUrl() + "/style")));
    EXPECT_TRUE(refused.style);
    EXPECT_NE(refused.notKept, QString());
    EXPECT_FALSE(VectorStyleLoader::cached());

    // With the folder gone the same request is kept, which shows that the path alone was the
    // obstacle.
    ASSERT_TRUE(QDir(path).removeRecursively());
    const VectorStyleLoader::Fetched kept = bw::test::awaitTask(VectorStyleLoader::fetch(client, QUrl(server.baseUrl() + "/style")));
    EXPECT_EQ(kept.notKept, QString());
    EXPECT_TRUE(VectorStyleLoader::cached());
}

TEST_F(VectorStyleLoaderTest, RefusesWhatIsNoStyleFromTheWebWithTheReason)
{
    struct Case {
        QByteArray path;
        QString reason;
    };
    // A redirect that is not followed is reported with its own status, hence 302 for /to-file.
    const Case cases[] = {
        {"/missing", QStringLiteral("Failed to load style: 404")},
        {"/to-file", QStringLiteral("Failed to load style: 302")}, // QtNetwork goes from the web to no file
        {"/huge", QStringLiteral("Style document is too large")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure(c.path), c.reason) << c.path.toStdString();
    // Checked after the loop: none of the three refused answers may leave a copy behind.
    EXPECT_FALSE(VectorStyleLoader::cached());
}

TEST_F(VectorStyleLoaderTest, WithoutItsNetworkModuleTheFetchFailsWithTheReason)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("qt_network.so"));
    // The module path is replaced before the client below is created. The fixture's client already
    // exists by now, so a new one is used.
    const bw::net::ScopedNetworkModule scope(missing);
    bw::net::PlatformHttpClient unloaded;
    try {
        bw::test::awaitTask(VectorStyleLoader::fetch(unloaded, QUrl(server.baseUrl() + "/style")));
        FAIL() << "reported as a success";
    } catch (const std::exception &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Program module not found: ") + missing);
    }
    // The fetch has to fail before it sends anything, so the server sees no request.
    EXPECT_EQ(server.requestCount(), 0);
}
