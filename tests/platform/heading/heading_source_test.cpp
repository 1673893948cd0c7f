/*
 * Checks how compass headings reach a listener and what happens when there is no compass. A source
 * without a backend returns a null stream and does not throw, so callers have to test the pointer.
 * The platform source behaves the same whether the module finds no compass or cannot be loaded,
 * and the log tells the two apart. The last test swaps the global instance for a fake and follows
 * a reading through the stream until the stream is destroyed.
 */
#include "heading/qt_heading_source.h"

#include "core/logging.h"
#include "core/program_module.h"
#include "support/fake_heading_source.h"

#include <QCompass>
#include <QFileInfo>
#include <QSensor>

#include <gtest/gtest.h>

#include <cmath>

TEST(QtHeadingSource, WithoutACompassBackendThereIsNoStream)
{
    if (!QSensor::sensorsForType(QCompass::sensorType).isEmpty())
        GTEST_SKIP() << "this machine has a compass backend";
    bw::QtHeadingSource source;
    int readings = 0;
    EXPECT_EQ(source.headingStream([&](const bw::HeadingReading &) { ++readings; }), nullptr);
    EXPECT_EQ(readings, 0);
}

// The program's default source is the compass of the program's module, loaded at the first stream.
TEST(PlatformHeadingSource, StreamsFromTheProgramsCompassModule)
{
    if (!QSensor::sensorsForType(QCompass::sensorType).isEmpty())
        GTEST_SKIP() << "this machine has a compass backend";
    // Checked first, because a missing module would also give a null stream and the test would
    // then pass for the wrong reason.
    ASSERT_TRUE(QFileInfo::exists(bw::ProgramModule::inProgramFolder(QString::fromLatin1(bw::qtHeadingSourceModule))));
    bw::LogCapture logs;
    bw::PlatformHeadingSource source;
    EXPECT_EQ(source.headingStream([](const bw::HeadingReading &) {}), nullptr);
    EXPECT_TRUE(logs.lines().isEmpty()) << "the module loaded; this machine has no compass";
}

TEST(PlatformHeadingSource, WithoutItsModuleThereIsNoStreamAndTheReasonIsLogged)
{
    bw::LogCapture logs;
    bw::PlatformHeadingSource source(QStringLiteral("/nonexistent/qt_heading_source.so"));
    EXPECT_EQ(source.headingStream([](const bw::HeadingReading &) {}), nullptr);
    // Exactly one line, which carries the module's own error text after the prefix.
    EXPECT_EQ(logs.lines(), QStringList{QStringLiteral(
                                "⚠️ [Heading] No compass: Program module not found: /nonexistent/qt_heading_source.so")});
}

TEST(QtHeadingSource, CalibrationLevelsBecomeDegrees)
{
    struct Case {
        double level;
        std::optional<double> degrees;
    };
    // The rows sit on both sides of each limit: from 0.75 up gives 15 degrees, from 0.5 up 30,
    // anything above zero 45. Zero and NaN give no accuracy at all, so an uncalibrated compass is
    // not shown as a poor one.
    for (const Case &c : {Case{1.0, 15.0}, Case{0.75, 15.0}, Case{0.74, 30.0}, Case{0.5, 30.0}, Case{0.49, 45.0},
                          Case{0.01, 45.0}, Case{0.0, std::nullopt}, Case{NAN, std::nullopt}}) {
        EXPECT_EQ(bw::QtHeadingSource::accuracyFromCalibration(c.level), c.degrees) << c.level;
    }
}

TEST(HeadingSource, AnInstalledSourceIsTheInstanceUntilItIsRemoved)
{
    // Kept by reference so that the end of the test can compare addresses: the very same object
    // must come back, not an equal one.
    bw::HeadingSource &platform = bw::HeadingSource::instance();
    bw::test::FakeHeadingSource fake;
    {
        bw::test::ScopedHeadingSource scoped(fake);
        EXPECT_EQ(&bw::HeadingSource::instance(), &fake);
        std::optional<double> seen;
        auto stream = bw::HeadingSource::instance().headingStream(
            [&](const bw::HeadingReading &reading) { seen = reading.heading; });
        ASSERT_NE(stream, nullptr);
        fake.emitHeading(47);
        EXPECT_EQ(seen, 47.0);
        // Destroying the stream is what cancels it. The reading of 90 that follows must not reach
        // the lambda, so seen stays at 47.
        stream.reset();
        fake.emitHeading(90);
        EXPECT_EQ(seen, 47.0) << "a cancelled stream hears nothing more";
        EXPECT_EQ(fake.activeStreams(), 0);
    }
    EXPECT_EQ(&bw::HeadingSource::instance(), &platform);
}
