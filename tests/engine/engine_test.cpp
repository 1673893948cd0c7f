/*
 * Exercises the messenger, the engine that owns it, the project that names its data files and the
 * host's version record. The messenger tests set a handler on a named channel, call or listen on
 * it, and then let the Qt event loop run, because replies and events are delivered on a later
 * turn. The waits are therefore part of what is tested: a check before a wait shows that nothing
 * came early, a check after it shows the outcome. The engine tests cover plugin registration,
 * teardown order, a start that fails and the frame callback.
 */
#include "engine/engine.h"
#include "engine/version_record.h"
#include "support/qt_printers.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using bw::engine::Engine;
using bw::engine::EngineProject;
using bw::engine::Messenger;

TEST(Messenger, RepliesArriveOnALaterTurnAndUnservedChannelsSayNotImplemented)
{
    Messenger messenger;
    messenger.setMethodHandler(QStringLiteral("echo"), [](const QString &method, const QVariant &args, auto reply) {
        reply(Messenger::Reply{method + args.toString(), {}, {}});
    });
    QString echoed;
    QString missing;
    messenger.invokeMethod(QStringLiteral("echo"), QStringLiteral("say:"), QStringLiteral("hi"),
                           [&](const Messenger::Reply &r) { echoed = r.value.toString(); });
    messenger.invokeMethod(QStringLiteral("nobody"), QStringLiteral("x"), {},
                           [&](const Messenger::Reply &r) { missing = r.errorCode; });
    // The event loop has not run since the calls, so a value here would mean the handler's reply
    // went straight back into the caller.
    EXPECT_TRUE(echoed.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !echoed.isEmpty() && !missing.isEmpty(); }, 1000));
    EXPECT_EQ(echoed, QStringLiteral("say:hi"));
    EXPECT_EQ(missing, QStringLiteral("notImplemented"));
    // Unlike invokeMethod, listen reports a refusal in its return value, so no wait is needed
    // before checking it.
    const auto refused = messenger.listen(QStringLiteral("stream"), {}, [](const Messenger::Event &) {});
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.refusal.errorCode, QStringLiteral("notImplemented"));
}

TEST(Messenger, AComponentThatAnswersTwiceIsHeardOnce)
{
    Messenger messenger;
    messenger.setMethodHandler(QStringLiteral("twice"), [](const QString &, const QVariant &, auto reply) {
        reply(Messenger::success(1));
        reply(Messenger::success(2));
    });
    std::vector<int> heard;
    messenger.invokeMethod(QStringLiteral("twice"), QStringLiteral("m"), {},
                           [&](const Messenger::Reply &r) { heard.push_back(r.value.toInt()); });
    // A fixed wait, not qWaitFor: waiting for a first reply would stop too early to notice a
    // second one.
    QTest::qWait(20);
    EXPECT_EQ(heard, std::vector<int>{1});
}

// A component that keeps every sink it is given, so the test can send on any stream.
struct StreamingComponent {
    // Keyed by the stream id from listen. Entries stay after a cancel or a last event, so the test
    // can still send on a stream that has ended.
    std::map<int, Messenger::EventSink> sinks;
    std::vector<int> cancelled;
    bool refuse = false;

    void install(Messenger &messenger)
    {
        // Both callbacks capture this, so the component must stay alive and in place for as long
        // as the messenger may call them.
        messenger.setStreamHandler(QStringLiteral("s"),
                                   {[this](int id, const QVariant &, Messenger::EventSink sink) {
                                        // Checked before the sink is stored, so a refused listen
                                        // leaves no entry behind.
                                        if (refuse)
                                            return Messenger::error(QStringLiteral("busy"), QStringLiteral("no"));
                                        sinks[id] = std::move(sink);
                                        return Messenger::success();
                                    },
                                    [this](int id) { cancelled.push_back(id); }});
    }
};

TEST(Messenger, StreamsRunSideBySideAndNothingArrivesAfterCancelOrTheLastEvent)
{
    Messenger messenger;
    StreamingComponent component;
    component.install(messenger);
    std::vector<int> first;
    std::vector<int> second;
    const auto a = messenger.listen(QStringLiteral("s"), {}, [&](const Messenger::Event &e) { first.push_back(e.value.toInt()); });
    const auto b = messenger.listen(QStringLiteral("s"), {}, [&](const Messenger::Event &e) { second.push_back(e.value.toInt()); });
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_NE(a.id, b.id);
    component.sinks[a.id]({1, {}, {}, false});
    // The true in the fourth field marks this as the stream's last event. The value 10 itself must
    // still be delivered; only what follows it is dropped.
    component.sinks[b.id]({10, {}, {}, true});
    component.sinks[b.id]({11, {}, {}, false}); // after the last: dropped
    EXPECT_TRUE(first.empty()); // events arrive on a later turn
    QTest::qWait(20);
    // No turn of the event loop lies between this send and the cancel below, so event 2 is still
    // pending when the stream is cancelled.
    component.sinks[a.id]({2, {}, {}, false});
    messenger.cancel(QStringLiteral("s"), a.id); // before event 2 was delivered: dropped too
    QTest::qWait(20);
    EXPECT_EQ(first, std::vector<int>{1});
    EXPECT_EQ(second, std::vector<int>{10});
    // Only the stream the listener cancelled is reported to the component; b ended through its own
    // last event.
    EXPECT_EQ(component.cancelled, std::vector<int>{a.id});
    messenger.cancel(QStringLiteral("s"), b.id); // ended by the component: it is not told again
    EXPECT_EQ(component.cancelled, std::vector<int>{a.id});

    component.refuse = true;
    const auto refused = messenger.listen(QStringLiteral("s"), {}, [](const Messenger::Event &) {});
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.refusal.errorCode, QStringLiteral("busy"));
}

TEST(Engine, RemembersThePluginOrderAndOutlivesNoneOfItsComponents)
{
    auto engine = std::make_unique<Engine>(EngineProject::forFolder(QStringLiteral("data")));
    std::vector<QString> gone;
    // make_unique fills this aggregate from parenthesised arguments, which needs C++20. The object
    // is built in place, so each name is recorded once, when the engine lets go of it.
    struct Component {
        std::vector<QString> &gone;
        QString name;
        ~Component() { gone.push_back(name); }
    };
    // Asking for a known name again neither lists it twice nor moves it: second, first, second
    // gives second, first.
    for (const char *name : {"second", "first", "second"})
        engine->registrarForPlugin(QString::fromLatin1(name));
    EXPECT_EQ(engine->pluginNames(), (std::vector<QString>{QStringLiteral("second"), QStringLiteral("first")}));
    auto &registrar = engine->registrarForPlugin(QStringLiteral("first"));
    registrar.keep(std::make_unique<Component>(gone, QStringLiteral("service")));
    // Kept later and destroyed earlier, so a component may still use the ones kept before it while
    // it is being destroyed.
    registrar.keep(std::make_unique<Component>(gone, QStringLiteral("user of the service")));
    // A weak handle does not keep the messenger alive, so its expiry after the reset shows that no
    // other owner is left.
    const std::weak_ptr<Messenger> channels = engine->messengerHandle();
    engine.reset();
    EXPECT_EQ(gone, (std::vector<QString>{QStringLiteral("user of the service"), QStringLiteral("service")}));
    EXPECT_TRUE(channels.expired());
}

TEST(EngineProject, NamesItsFilesInTheFolder)
{
    const auto project = EngineProject::forFolder(QStringLiteral("data"));
    EXPECT_TRUE(project.assetsPath.startsWith(QStringLiteral("data/")));
    EXPECT_EQ(project.icuDataPath, QStringLiteral("data/icudtl.dat"));
    EXPECT_EQ(project.applicationLibrary, QStringLiteral("data/app.so"));
    EXPECT_TRUE(project.entryPointName.isEmpty());
    EXPECT_TRUE(project.entryPointArguments.empty());
    EXPECT_EQ(project.enginePreferences, (std::array<std::int32_t, 2>{0, 0}));
}

TEST(Engine, MissingLibraryFailsWithAReason)
{
    // A project can be built for a folder that does not exist; the failure only shows when run
    // tries to start it.
    auto project = EngineProject::forFolder(QStringLiteral("no-such-folder"));
    Engine engine(project);
    QString error;
    EXPECT_FALSE(engine.run(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Engine, NextFrameCallbackRunsOnceAfterAHiddenViewIsRendered)
{
    Engine engine(EngineProject::forFolder(QStringLiteral("data")));
    auto *view = new QWidget;
    view->resize(100, 100);
    engine.setRootView(view);
    int frames = 0;
    engine.setNextFrameCallback([&] { ++frames; });
    engine.forceRedraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames == 1; }, 2000));
    // No new callback is set before this second redraw, so a count that stays at 1 shows that the
    // first frame used the callback up.
    engine.forceRedraw();
    QTest::qWait(50);
    EXPECT_EQ(frames, 1);
}

TEST(VersionRecord, NamesTheProduct)
{
    const auto record = bw::engine::hostVersionRecord();
    EXPECT_EQ(record.productName, QStringLiteral("brimwave_sar_app"));
    EXPECT_EQ(record.internalName, QStringLiteral("brimwave_sar_app"));
    EXPECT_EQ(record.productVersion, QStringLiteral("1.0.0+1"));
    EXPECT_FALSE(record.companyName.isEmpty());
}
