#include "engine/engine.h"
#include "engine/version_record.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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
    EXPECT_TRUE(echoed.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !echoed.isEmpty() && !missing.isEmpty(); }, 1000));
    EXPECT_EQ(echoed, QStringLiteral("say:hi"));
    EXPECT_EQ(missing, QStringLiteral("notImplemented"));
    EXPECT_FALSE(messenger.listen(QStringLiteral("stream"), {}, [](const QVariant &) {}));
}

TEST(Engine, MissingLibraryFailsWithAReason)
{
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
