/*
 * Runs the host's native plugins on an Engine and checks what each one answers on its channel,
 * with fakes in place of the location and share services. A test registers a plugin, sends it
 * calls as plain QVariant data and compares the error code and value of the reply. What is set on
 * a fake beforehand decides the answers, and what the fake recorded shows which calls got through
 * to it. Some tests also drive the application's own channel services against the plugins, so that
 * both ends must agree on the encoding.
 */
#include "engine/engine.h"
#include "host/engine_window.h"
#include "host/plugins/native_plugins.h"
#include "location/channel_location_service.h"
#include "location/location_channel.h"
#include "share/channel_share_service.h"
#include "share/share_channel.h"
#include "support/await_task.h"
#include "support/fake_location_service.h"
#include "support/fake_share_service.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using bw::engine::Engine;
using bw::engine::EngineProject;
using bw::engine::Messenger;
using bw::test::FakeLocationService;
using bw::test::FakeShareService;

namespace {

// Makes an asynchronous call look synchronous by running the event loop until the reply arrives or
// five seconds have passed. Without an answer the test fails, but the caller still gets a reply
// with the code noAnswer, so the checks that follow have something to compare.
Messenger::Reply call(Messenger &messenger, const QString &channel, const QString &method, const QVariant &arguments = {})
{
    std::optional<Messenger::Reply> answer;
    messenger.invokeMethod(channel, method, arguments, [&](const Messenger::Reply &reply) { answer = reply; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) << method.toStdString();
    return answer.value_or(Messenger::error(QStringLiteral("noAnswer"), {}));
}

struct Case {
    // Goes into the trace of a failed check, which is how the failing row is found.
    const char *what;
    QString method;
    QVariant arguments;
    QString errorCode; // empty: success
    QVariant value;    // checked on success when valid
};

// Sends the rows one after the other to the same plugin. State carries over between them: a row
// may use up an answer queued on a fake or change what a later row sees, so the order of a table
// matters.
void expectAnswers(Messenger &messenger, const QString &channel, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Messenger::Reply reply = call(messenger, channel, c.method, c.arguments);
        EXPECT_EQ(reply.errorCode, c.errorCode) << reply.errorMessage.toStdString();
        // An expected false is compared too, because a QVariant holding false is valid. Only a row
        // whose value is left as {} skips the comparison.
        if (c.errorCode.isEmpty() && c.value.isValid()) {
            EXPECT_EQ(reply.value, c.value);
        }
        // Each refusal must explain itself, though the table does not fix the wording. Tests that
        // care about the exact text check it separately.
        if (!c.errorCode.isEmpty()) {
            EXPECT_FALSE(reply.errorMessage.isEmpty());
        }
    }
}

// Builds the arguments of a call. Note that map({}) is an empty map and so a valid QVariant, while
// a plain {} in a row sends an invalid one; the tables use both. If a key is given twice, the
// later value wins.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto &[key, value] : entries)
        result.insert(key, value);
    return result;
}

const QString notImplemented = QStringLiteral("notImplemented");
const QString invalidArgument = QStringLiteral("invalidArgument");

// GoogleTest builds a new fixture object for each test, so plugins and fake state never carry over
// from one test to the next. No plugin is registered here; each test registers the ones it needs.
class Plugins : public ::testing::Test {
protected:
    Engine engine{EngineProject::forFolder(QStringLiteral("data"))};
    // Bound to the engine above, so it has to be declared after it.
    Messenger &messenger = engine.messenger();
    FakeLocationService location;
    FakeShareService share;
};

} // namespace

TEST(NativePlugins, RegisterInTheirFixedOrderAndServeTheirChannels)
{
    Engine engine(EngineProject::forFolder(QStringLiteral("data")));
    bw::host::registerNativePlugins(engine);
    EXPECT_EQ(engine.pluginNames(),
              (std::vector<QString>{QStringLiteral("LocationPlugin"), QStringLiteral("TileStoreRuntimePlugin"),
                                    QStringLiteral("PermissionPlugin"), QStringLiteral("SharePlugin"),
                                    QStringLiteral("UrlLauncherPlugin")}));
    for (const QString &channel : {bw::location_channel::methods, bw::host::tileStoreRuntimeChannel,
                                   bw::host::permissionChannel, bw::share_channel::methods, bw::host::urlLauncherChannel}) {
        SCOPED_TRACE(channel.toStdString());
        EXPECT_EQ(call(engine.messenger(), channel, QStringLiteral("noSuchMethod")).errorCode, notImplemented);
    }
    // Positions are a stream and not a method channel, so the loop above cannot cover them with a
    // call.
    EXPECT_TRUE(engine.messenger().hasStreamHandler(bw::location_channel::positions));
}

// Both channels ask one location service: a permission granted through the permission channel is
// what the location channel then reports, and a refusal the location channel meets is what the
// permission channel reports.
TEST_F(Plugins, TheLocationAndPermissionChannelsShareOneService)
{
    // registerNativePlugins takes no service argument, so the fake is supplied through this scope,
    // which is set up before the registration and lasts until the end of the test.
    bw::test::ScopedLocationService scoped(location);
    bw::host::registerNativePlugins(engine);
    namespace ch = bw::location_channel;
    const QVariantMap askLocation = map({{QStringLiteral("permission"), QStringLiteral("location")}});
    location.permission = bw::LocationPermission::denied;
    // Takes effect only when a request is made; until then both channels must report denied.
    location.permissionAfterRequest = bw::LocationPermission::whileInUse;
    EXPECT_EQ(call(messenger, ch::methods, ch::checkPermission).value, QStringLiteral("denied"));
    EXPECT_EQ(call(messenger, bw::host::permissionChannel, QStringLiteral("checkPermissionStatus"), askLocation).value,
              QStringLiteral("denied"));
    const QVariantMap askRequest = map({{QStringLiteral("permissions"), QStringList{QStringLiteral("location")}}});
    // The two channels use different words for the same state: whileInUse on the location channel
    // is granted here, and deniedForever is permanentlyDenied.
    EXPECT_EQ(call(messenger, bw::host::permissionChannel, QStringLiteral("requestPermissions"), askRequest).value,
              QVariant(map({{QStringLiteral("location"), QStringLiteral("granted")}})));
    EXPECT_EQ(call(messenger, ch::methods, ch::checkPermission).value, QStringLiteral("whileInUse"));
    // Changed directly on the fake, with no request in between, so the permission channel must ask
    // the service again and cannot repeat the granted it gave before.
    location.permission = bw::LocationPermission::deniedForever;
    EXPECT_EQ(call(messenger, bw::host::permissionChannel, QStringLiteral("checkPermissionStatus"), askLocation).value,
              QStringLiteral("permanentlyDenied"));
}

TEST_F(Plugins, LocationAnswersEachMethodAndRefusesMalformedArguments)
{
    bw::host::registerLocationPlugin(engine.registrarForPlugin(bw::host::locationPluginName), location);
    namespace ch = bw::location_channel;
    location.serviceEnabled = false;
    location.permission = bw::LocationPermission::deniedForever;
    location.permissionAfterRequest = bw::LocationPermission::always;
    auto fix = FakeLocationService::at(46.05, 14.5, 4);
    fix.timestamp = QDateTime::fromMSecsSinceEpoch(1700000000123);
    // Answers are taken in the order they are queued: the fix goes to the row with 5000 ms, the
    // text to the row with 5 ms, where it becomes a locationError. A new row with a valid time
    // limit needs an answer of its own, at the matching place.
    location.currentPositionAnswers.push_back(fix);
    location.currentPositionAnswers.push_back(QStringLiteral("TimeoutException after 5 ms"));
    // The check row must come before the request row, since the request changes the fake's
    // permission from deniedForever to always.
    expectAnswers(messenger, ch::methods,
                  {
                      {"enabled", ch::isLocationServiceEnabled, {}, {}, false},
                      {"check", ch::checkPermission, {}, {}, QStringLiteral("deniedForever")},
                      {"request", ch::requestPermission, {}, {}, QStringLiteral("always")},
                      {"a fix", ch::getCurrentPosition, map({{QStringLiteral("timeLimitMs"), 5000}}), {}, ch::toVariant(fix)},
                      {"no fix in time", ch::getCurrentPosition, map({{QStringLiteral("timeLimitMs"), 5}}), ch::locationError, {}},
                      {"no time limit", ch::getCurrentPosition, {}, invalidArgument, {}},
                      {"a zero time limit", ch::getCurrentPosition, map({{QStringLiteral("timeLimitMs"), 0}}), invalidArgument, {}},
                      {"a text time limit", ch::getCurrentPosition, map({{QStringLiteral("timeLimitMs"), QStringLiteral("5")}}), invalidArgument, {}},
                      {"location settings", ch::openLocationSettings, {}, {}, true},
                      {"app settings", ch::openAppSettings, {}, {}, true},
                      {"unknown", QStringLiteral("getLastKnownPosition"), {}, notImplemented, {}},
                  });
    // Of the five getCurrentPosition rows only two reached the service. The missing limit, the
    // zero and the text "5" were refused by the plugin, so a number in text form is not converted.
    EXPECT_EQ(location.currentPositionTimeLimits, (std::vector<int>{5000, 5}));
    // Refused for its arguments, since the distance filter is missing. The listen further down has
    // a filter and is refused by the service instead, which gives another error code.
    const auto noFilter = messenger.listen(ch::positions, {}, [](const Messenger::Event &) {});
    EXPECT_EQ(noFilter.refusal.errorCode, invalidArgument);
    location.streamStartError = QStringLiteral("Location access denied");
    const auto refused = messenger.listen(ch::positions, map({{QStringLiteral("distanceFilterMeters"), 3}}),
                                          [](const Messenger::Event &) {});
    EXPECT_EQ(refused.refusal.errorCode, ch::locationError);
    // The service's own text is passed on unchanged.
    EXPECT_EQ(refused.refusal.errorMessage, QStringLiteral("Location access denied"));
}

TEST_F(Plugins, TheApplicationsLocationServiceWorksThroughTheChannel)
{
    bw::host::registerLocationPlugin(engine.registrarForPlugin(bw::host::locationPluginName), location);
    // Shares the messenger with the plugin, so each request below travels from this service
    // through the channel to the plugin and the fake, and the answer takes the same way back.
    bw::ChannelLocationService service(engine.messengerHandle());
    location.permission = bw::LocationPermission::denied;
    EXPECT_TRUE(bw::test::awaitTask(service.isLocationServiceEnabled()));
    EXPECT_EQ(bw::test::awaitTask(service.checkPermission()), bw::LocationPermission::denied);
    location.currentPositionAnswers.push_back(QStringLiteral("TimeoutException after 100 ms: no position received"));
    // Caught by hand and not with EXPECT_THROW, because the text of the error has to be checked as
    // well.
    try {
        bw::test::awaitTask(service.getCurrentPosition(100));
        ADD_FAILURE() << "no error";
    } catch (const bw::LocationError &error) {
        EXPECT_EQ(error.text(), QStringLiteral("TimeoutException after 100 ms: no position received"));
    }

    std::vector<bw::Position> fixes;
    std::vector<QString> errors;
    auto stream = service.positionStream(7, [&](const bw::Position &p) { fixes.push_back(p); },
                                         [&](const QString &e) { errors.push_back(e); });
    // Checked without running the event loop: positionStream must have opened the host's stream,
    // with its filter of 7, by the time it returns.
    ASSERT_EQ(location.streamFilters, std::vector<int>{7});
    auto fix = FakeLocationService::at(46.1, 14.6, 3, 1.5);
    fix.heading = 270;
    location.emitPosition(fix);
    location.emitStreamError(QStringLiteral("Location service error"));
    // Waits for the error, which was sent after the fix. The size check that follows thus also
    // shows that the fix was not overtaken or lost.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, 2000));
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(fixes[0].latitude, 46.1);
    EXPECT_DOUBLE_EQ(fixes[0].heading, 270);
    EXPECT_DOUBLE_EQ(fixes[0].speed, 1.5);
    // Compared as milliseconds since the epoch, so a different time zone representation after the
    // trip through the channel does not matter.
    EXPECT_EQ(fixes[0].timestamp.toMSecsSinceEpoch(), fix.timestamp.toMSecsSinceEpoch());
    EXPECT_TRUE(stream->isActive()); // an error that does not end the stream

    // This error does end the stream, unlike the one before. The listener must get both the text
    // and an inactive stream.
    location.endStreams(QStringLiteral("Location access denied"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return errors.size() == 2; }, 2000));
    EXPECT_EQ(errors.back(), QStringLiteral("Location access denied"));
    EXPECT_FALSE(stream->isActive());

    auto second = service.positionStream(0, [&](const bw::Position &p) { fixes.push_back(p); }, {});
    // One and not two, because the first stream was already ended by endStreams, although its
    // handle still exists.
    EXPECT_EQ(location.activeStreams(), 1);
    second.reset(); // the application lets go: the host's stream ends
    EXPECT_EQ(location.activeStreams(), 0);
    location.emitPosition(fix);
    QTest::qWait(20);
    // The one fix is still that of the first stream; the position sent after the reset reached
    // nobody.
    EXPECT_EQ(fixes.size(), 1u);

    location.streamStartError = QStringLiteral("No location source available");
    // A stream that cannot start throws from positionStream itself and does not use the error
    // callback.
    EXPECT_THROW(service.positionStream(0, {}, {}), bw::LocationError);
}

TEST_F(Plugins, ShareAnswersEachMethodAndRefusesMalformedArguments)
{
    bw::host::registerSharePlugin(engine.registrarForPlugin(bw::host::sharePluginName), share);
    namespace ch = bw::share_channel;
    // The plugin tells existing files from missing ones and from folders, so the test needs real
    // paths. The folder is removed when this object goes out of scope.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write("x") == 1);
    }
    // Closing the share dialog is an ordinary outcome: it comes back as a value with no error
    // code.
    share.answer = bw::ShareStatus::dismissed;
    expectAnswers(messenger, ch::methods,
                  {
                      {"text", ch::shareText, map({{QStringLiteral("text"), QStringLiteral("hi")}, {QStringLiteral("subject"), QStringLiteral("S")}}), {}, QStringLiteral("dismissed")},
                      {"text without subject", ch::shareText, map({{QStringLiteral("text"), QStringLiteral("only")}}), {}, QStringLiteral("dismissed")},
                      {"files", ch::shareFiles, map({{QStringLiteral("paths"), QStringList{file}}, {QStringLiteral("text"), QStringLiteral("t")}}), {}, QStringLiteral("dismissed")},
                      {"no text", ch::shareText, map({}), invalidArgument, {}},
                      {"a number as text", ch::shareText, map({{QStringLiteral("text"), 5}}), invalidArgument, {}},
                      {"no map", ch::shareText, QStringLiteral("hi"), invalidArgument, {}},
                      {"no paths", ch::shareFiles, map({{QStringLiteral("paths"), QStringList{}}}), invalidArgument, {}},
                      {"a missing file", ch::shareFiles, map({{QStringLiteral("paths"), QStringList{dir.filePath(QStringLiteral("gone.csv"))}}}), invalidArgument, {}},
                      {"a relative path", ch::shareFiles, map({{QStringLiteral("paths"), QStringList{QStringLiteral("log.csv")}}}), invalidArgument, {}},
                      {"a folder", ch::shareFiles, map({{QStringLiteral("paths"), QStringList{dir.path()}}}), invalidArgument, {}},
                      {"unknown", QStringLiteral("shareUri"), {}, notImplemented, {}},
                  });
    // Only the first three rows got as far as the share service, in table order. Missing or
    // wrongly typed text, empty or relative paths, a missing file and a folder were all refused
    // before anything was offered.
    ASSERT_EQ(share.offers.size(), 3u);
    EXPECT_EQ(share.offers[0].subject, QStringLiteral("S"));
    EXPECT_EQ(share.offers[1].text, QStringLiteral("only"));
    EXPECT_EQ(share.offers[2].paths, QStringList{file});

    // The application's side, through the channel.
    bw::ChannelShareService service(engine.messengerHandle());
    share.answer = bw::ShareStatus::success;
    // The third argument is the subject and the second the text, which is easy to swap since both
    // are strings; the check below would notice.
    EXPECT_EQ(bw::test::awaitTask(service.shareFiles({file}, QStringLiteral("Logs"), QStringLiteral("Export"), QRect(1, 2, 3, 4))),
              bw::ShareStatus::success);
    EXPECT_EQ(share.offers.back().subject, QStringLiteral("Export"));
    // The plugin's refusal of a missing file reaches the application as an exception, not as a
    // ShareStatus.
    EXPECT_THROW(bw::test::awaitTask(service.shareFiles({dir.filePath(QStringLiteral("gone"))}, {}, {})), std::runtime_error);
}

TEST_F(Plugins, PermissionsFollowTheLocationServiceAndRefuseUnknownNames)
{
    bw::host::registerPermissionPlugin(engine.registrarForPlugin(bw::host::permissionPluginName), location);
    const QString permission = QStringLiteral("permission");
    location.permission = bw::LocationPermission::denied;
    location.permissionAfterRequest = bw::LocationPermission::whileInUse;
    // The location row has to come before the request, which turns denied into granted. Opening
    // the app settings answers false on this channel, while the location channel answers true with
    // the same kind of fake.
    expectAnswers(messenger, bw::host::permissionChannel,
                  {
                      {"location", QStringLiteral("checkPermissionStatus"), map({{permission, QStringLiteral("location")}}), {}, QStringLiteral("denied")},
                      {"notification", QStringLiteral("checkPermissionStatus"), map({{permission, QStringLiteral("notification")}}), {}, QStringLiteral("granted")},
                      {"request", QStringLiteral("requestPermissions"), map({{QStringLiteral("permissions"), QStringList{QStringLiteral("location"), QStringLiteral("notification")}}}), {},
                       map({{QStringLiteral("location"), QStringLiteral("granted")}, {QStringLiteral("notification"), QStringLiteral("granted")}})},
                      {"rationale", QStringLiteral("shouldShowRequestPermissionRationale"), map({{permission, QStringLiteral("location")}}), {}, false},
                      {"app settings", QStringLiteral("openAppSettings"), {}, {}, false},
                      {"unknown name", QStringLiteral("checkPermissionStatus"), map({{permission, QStringLiteral("camera")}}), invalidArgument, {}},
                      {"no name", QStringLiteral("checkPermissionStatus"), {}, invalidArgument, {}},
                      {"empty request", QStringLiteral("requestPermissions"), map({{QStringLiteral("permissions"), QStringList{}}}), invalidArgument, {}},
                      {"unknown", QStringLiteral("checkServiceStatus"), {}, notImplemented, {}},
                  });
    // The valid request named two permissions, but only location is put to the service;
    // notification is granted without it. The empty request was refused and asked nothing.
    EXPECT_EQ(location.permissionRequests, 1);
    // An exception from the service must become an error reply, so that the caller still gets an
    // answer.
    location.throwOnCheckPermission = true;
    EXPECT_EQ(call(messenger, bw::host::permissionChannel, QStringLiteral("checkPermissionStatus"),
                   map({{permission, QStringLiteral("location")}}))
                  .errorCode,
              QStringLiteral("permissionError"));
}

TEST_F(Plugins, TheUrlLauncherOpensOnlyWebMailAndTelephoneAddresses)
{
    std::vector<QUrl> opened;
    // The opener is passed in, so the test records addresses and opens nothing. Its return value
    // is what a successful launch replies.
    bw::host::registerUrlLauncherPlugin(engine.registrarForPlugin(bw::host::urlLauncherPluginName), [&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    const QString url = QStringLiteral("url");
    auto with = [&](const char *text) { return map({{url, QString::fromUtf8(text)}}); };
    expectAnswers(messenger, bw::host::urlLauncherChannel,
                  {
                      {"web", QStringLiteral("canLaunch"), with("https://example.org/maps?q=1"), {}, true},
                      {"mail", QStringLiteral("canLaunch"), with("mailto:team@example.org"), {}, true},
                      {"a file", QStringLiteral("canLaunch"), with("file:///usr/bin/xterm"), {}, false},
                      {"a custom scheme", QStringLiteral("canLaunch"), with("ms-settings:privacy"), {}, false},
                      {"no host", QStringLiteral("canLaunch"), with("https://"), {}, false},
                      {"launch web", QStringLiteral("launch"), with("https://example.org/"), {}, true},
                      {"launch a file", QStringLiteral("launch"), with("file:///etc/passwd"), QStringLiteral("unsupportedUrl"), {}},
                      {"no url", QStringLiteral("launch"), {}, invalidArgument, {}},
                      {"a number", QStringLiteral("launch"), map({{url, 3}}), invalidArgument, {}},
                      {"unknown", QStringLiteral("closeWebView"), {}, notImplemented, {}},
                  });
    // One entry shows two things: canLaunch opens nothing even when it answers true, and the
    // refused launches never reached the opener.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/")));
}

TEST_F(Plugins, TheTileStoreRuntimeLoadsTheDatabaseLibraryOrSaysWhyNot)
{
    // No loader is passed, so this half loads the real SQLite library and needs one on the machine
    // that runs the test.
    bw::host::registerTileStoreRuntimePlugin(engine.registrarForPlugin(bw::host::tileStoreRuntimePluginName));
    const Messenger::Reply loaded = call(messenger, bw::host::tileStoreRuntimeChannel, QStringLiteral("runtimeInfo"));
    ASSERT_TRUE(loaded.ok()) << loaded.errorMessage.toStdString();
    EXPECT_TRUE(loaded.value.toMap().value(QStringLiteral("version")).toString().startsWith(QStringLiteral("3.")));

    // A second engine, because the fixture's engine already serves this channel with the working
    // loader.
    Engine other(EngineProject::forFolder(QStringLiteral("data")));
    // The return type is spelled out because the body only throws; without it the lambda would be
    // deduced to return void.
    bw::host::registerTileStoreRuntimePlugin(other.registrarForPlugin(bw::host::tileStoreRuntimePluginName), []() -> QString {
        throw std::runtime_error("No SQLite library could be loaded");
    });
    expectAnswers(other.messenger(), bw::host::tileStoreRuntimeChannel,
                  {
                      {"missing library", QStringLiteral("runtimeInfo"), {}, QStringLiteral("unavailable"), {}},
                      {"unknown", QStringLiteral("openStore"), {}, notImplemented, {}},
                  });
    // The table only asks for some message. This checks that the exception's text reaches the
    // caller word for word.
    EXPECT_EQ(call(other.messenger(), bw::host::tileStoreRuntimeChannel, QStringLiteral("runtimeInfo")).errorMessage,
              QStringLiteral("No SQLite library could be loaded"));
}
