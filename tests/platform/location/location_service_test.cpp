/*
 * Drives the QtPositioning service with NMEA tracks written to temporary files, so no receiver is
 * needed. writeTrack turns minutes of latitude into sentences, useNmeaFile makes that file the
 * source, and the service then delivers its fixes as positions, to a stream or as one answer. The
 * failing tests separate a source that is absent from one that refuses access. Later tests compare
 * the distance function with Qt's own and go through the platform service, which loads its module
 * at run time.
 */
#include "location/qt_location_service.h"

#include "core/program_module.h"

#include <QFile>
#include <QFileInfo>
#include <QGeoCoordinate>
#include <QGeoPositionInfoSource>
#include <QTemporaryDir>
#include <QTest>

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An NMEA checksum is the XOR of the characters between "$" and "*", written as two hex digits.
// The padding matters: a sum of 7 has to appear as 07.
QByteArray withChecksum(const QByteArray &body)
{
    quint8 sum = 0;
    for (char c : body)
        sum ^= static_cast<quint8>(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + "\r\n";
}

// RMC sentences 0.1 s apart along a meridian (the replay is paced by their times, so the test
// stays short); 0.0001 minutes of latitude is about 0.185 m. `course` is the track angle field
// (empty: the receiver gives none).
QString writeTrack(const QTemporaryDir &dir, const QList<double> &latitudeMinutes, const QByteArray &course = "0.0")
{
    const QString path = dir.filePath(QStringLiteral("track.nmea"));
    QFile file(path);
    // An empty path stands for a track that could not be written.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    int tenths = 0;
    for (double minutes : latitudeMinutes) {
        // Seconds and tenths are built from one integer counter, so no rounding can make two times
        // equal: the 13th fix, with tenths at 12, is stamped 120001.20.
        const QByteArray time = "1200" + QByteArray::number(tenths / 10).rightJustified(2, '0') + "." +
                                QByteArray::number(tenths % 10) + "0";
        ++tenths;
        // NMEA latitude is degrees followed by minutes with two whole digits. 3.0027 is padded to
        // 03.0027 and gives 4603.0027, that is 46 + 3.0027 / 60 degrees. Without the zero the
        // degrees would be misread.
        const QByteArray lat = "46" + QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
        file.write(withChecksum("GPRMC," + time + ",A," + lat + ",N,01430.0000,E,0.0," + course + ",211226,,,A"));
    }
    return path;
}

} // namespace

TEST(QtLocationService, ReplaysAnNmeaTrackWithTheDistanceFilter)
{
    QTemporaryDir dir;
    bw::QtLocationService service;
    // 3.0000 -> 3.0027 is 5 m, then tiny steps, then a 5 m step again.
    service.useNmeaFile(writeTrack(dir, {3.0000, 3.0001, 3.0002, 3.0027, 3.0028, 3.0055}));
    EXPECT_TRUE(bw::test::awaitTask(service.isLocationServiceEnabled()));
    EXPECT_EQ(bw::test::awaitTask(service.checkPermission()), bw::LocationPermission::whileInUse);

    QList<double> latitudes;
    auto subscription = service.positionStream(
        4, [&](const bw::Position &p) { latitudes.append(p.latitude); }, [](const QString &) {});
    // Six fixes go in and three come out. Steps of 0.0001 minutes, about 0.19 m, stay below the 4
    // m filter; the jumps to 3.0027 and 3.0055 are above it. The first fix has nothing to be
    // compared with and is delivered. The wait is needed because the replay runs in real time on
    // the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return latitudes.size() >= 3; }, 15000));
    EXPECT_NEAR(latitudes[0], 46.05, 1e-6);
    EXPECT_NEAR(latitudes[1], 46.0 + 3.0027 / 60, 1e-6);
    EXPECT_NEAR(latitudes[2], 46.0 + 3.0055 / 60, 1e-6);
    subscription->cancel();
}

TEST(QtLocationService, CurrentPositionFromTheTrackAndDistance)
{
    QTemporaryDir dir;
    bw::QtLocationService service;
    service.useNmeaFile(writeTrack(dir, {3.0, 3.0}));
    const bw::Position p = bw::test::awaitTask(service.getCurrentPosition(10000));
    EXPECT_NEAR(p.latitude, 46.05, 1e-6);
    EXPECT_NEAR(p.longitude, 14.5, 1e-6);
    // One degree of latitude; the tolerance of 20 m leaves room for the Earth radius in use.
    EXPECT_NEAR(service.distanceBetween(0, 0, 1, 0), 111'195, 20);
}

TEST(QtLocationService, AFixWithoutACourseHasNoHeading)
{
    // An empty course must become -1 and not 0, because 0 is a real course, due north.
    for (const auto &[course, heading] : {std::pair<QByteArray, double>{"87.5", 87.5}, {"", -1.0}}) {
        QTemporaryDir dir;
        bw::QtLocationService service;
        service.useNmeaFile(writeTrack(dir, {3.0, 3.0}, course));
        const bw::Position p = bw::test::awaitTask(service.getCurrentPosition(10000));
        EXPECT_EQ(p.heading, heading) << course.constData();
        EXPECT_EQ(p.headingAccuracy, 0.0) << "NMEA gives no heading accuracy";
    }
}

TEST(QtLocationService, MissingSourceIsAClearError)
{
    bw::QtLocationService service;
    service.useNmeaFile(QStringLiteral("/nonexistent/track.nmea"));
    // A missing file counts as no source, so the service is reported as off. Compare the
    // unreadable source further down, where it is on.
    EXPECT_FALSE(bw::test::awaitTask(service.isLocationServiceEnabled()));
    EXPECT_THROW(bw::test::awaitTask(service.getCurrentPosition(100)), bw::LocationError);
    // The stream does not start: no subscription that would never deliver.
    try {
        service.positionStream(0, [](const bw::Position &) {}, [](const QString &) {});
        // Reached only if the call returned normally; the catch block checks only the text of an
        // error that was thrown.
        ADD_FAILURE() << "a stream without a source started";
    } catch (const bw::LocationError &error) {
        EXPECT_EQ(error.text(), QStringLiteral("No location source available"));
    }
}

TEST(QtLocationService, ASourceThatRefusesAccessFailsTheStartAndTheCheck)
{
    QTemporaryDir dir;
    bw::QtLocationService service;
    // A directory exists but cannot be read as a track: the source refuses access.
    service.useNmeaFile(dir.path());
    EXPECT_TRUE(bw::test::awaitTask(service.isLocationServiceEnabled()));
    // Nothing has tried to open the source yet, so the refusal is still unknown and the check
    // answers as usual.
    EXPECT_EQ(bw::test::awaitTask(service.checkPermission()), bw::LocationPermission::whileInUse);
    try {
        service.positionStream(0, [](const bw::Position &) {}, [](const QString &) {});
        ADD_FAILURE() << "a refused stream started";
    } catch (const bw::LocationError &error) {
        EXPECT_EQ(error.text(), QStringLiteral("Location access denied"));
    }
    // The failed start is remembered: the same question as above now gets a different answer, with
    // no new attempt needed.
    EXPECT_EQ(bw::test::awaitTask(service.checkPermission()), bw::LocationPermission::denied);
    // A request asks a source again: still refused, then granted once the source delivers.
    EXPECT_EQ(bw::test::awaitTask(service.requestPermission()), bw::LocationPermission::denied);
    // The readable track is written into the same folder that was refused as a track itself. The
    // permission is then requested before it is checked, as the request is what tries the source
    // again.
    service.useNmeaFile(writeTrack(dir, {3.0, 3.0}));
    EXPECT_EQ(bw::test::awaitTask(service.requestPermission()), bw::LocationPermission::whileInUse);
    EXPECT_EQ(bw::test::awaitTask(service.checkPermission()), bw::LocationPermission::whileInUse);
}

// The application computes distances itself where QtPositioning is not loaded; they must be the
// module's own.
TEST(LocationDistance, IsQtPositioningsDistance)
{
    struct Case {
        double lat1, lon1, lat2, lon2;
    };
    // Besides ordinary distances, the rows cover the places where spherical formulas tend to slip:
    // the antimeridian, the poles, antipodes and identical points. The last three are no valid
    // coordinates, for which Qt gives a distance of 0.
    const Case cases[] = {
        {46.0569, 14.5058, 46.0571, 14.5060}, // a few metres
        {46.0569, 14.5058, 45.8150, 15.9819}, // Ljubljana - Zagreb
        {0, 0, 1, 0},
        {0, 179.9, 0, -179.9}, // across the antimeridian
        {90, 0, -90, 0},
        {10, 20, -10, -160},   // antipodes
        {46, 14, 46, 14},      // one point
        {91, 0, 0, 0},         // no latitude
        {0, 0, 0, 180.5},      // no longitude
        {NAN, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
        const double qt = QGeoCoordinate(c.lat1, c.lon1).distanceTo(QGeoCoordinate(c.lat2, c.lon2));
        // NaN equals nothing, itself included, so this also proves that the invalid rows give a
        // number.
        EXPECT_DOUBLE_EQ(bw::locationDistance(c.lat1, c.lon1, c.lat2, c.lon2), qt);
        EXPECT_DOUBLE_EQ(bw::QtLocationService().distanceBetween(c.lat1, c.lon1, c.lat2, c.lon2), qt);
    }
}

// The program's default service is the one of its QtPositioning module, made at the first
// question; its answers and its errors come from another library and must still be the service's.
TEST(PlatformLocationService, AnswersFromTheProgramsPositioningModule)
{
    ASSERT_TRUE(QFileInfo::exists(bw::ProgramModule::inProgramFolder(QString::fromLatin1(bw::qtLocationServiceModule))));
    bw::PlatformLocationService service;
    // The expected answers depend on the machine: with a positioning source the service is on and
    // allowed, without one it is off and denied.
    const bool sources = !QGeoPositionInfoSource::availableSources().isEmpty();
    EXPECT_EQ(bw::test::awaitTask(service.isLocationServiceEnabled()), sources);
    EXPECT_EQ(bw::test::awaitTask(service.checkPermission()),
              sources ? bw::LocationPermission::whileInUse : bw::LocationPermission::denied);
    try {
        bw::test::awaitTask(service.getCurrentPosition(50)); // a machine with a receiver may answer
    } catch (const bw::LocationError &error) {
        EXPECT_FALSE(error.text().isEmpty());
    } catch (...) {
        // An exception thrown in another library can miss the catch above if its type is not
        // recognised as the same one here. This branch makes that visible.
        ADD_FAILURE() << "the module's failure is no LocationError here";
    }
}

TEST(PlatformLocationService, WithoutItsModuleEveryQuestionFailsWithTheReasonButDistancesAreKnown)
{
    const QString missing = QStringLiteral("/nonexistent/qt_location_service.so");
    bw::PlatformLocationService service(missing);
    const std::string reason = "Program module not found: " + missing.toStdString();
    // Generic because the tasks have different result types. The text for success differs from the
    // reason, so a call that does not fail is caught by the comparison.
    auto failure = [](auto task) {
        try {
            bw::test::awaitTask(std::move(task));
        } catch (const bw::LocationError &error) {
            return std::string(error.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure(service.isLocationServiceEnabled()), reason);
    EXPECT_EQ(failure(service.checkPermission()), reason);
    EXPECT_EQ(failure(service.requestPermission()), reason);
    EXPECT_EQ(failure(service.getCurrentPosition(100)), reason);
    EXPECT_EQ(failure(service.openLocationSettings()), reason);
    EXPECT_EQ(failure(service.openAppSettings()), reason);
    // positionStream returns no task and throws in the call, so the helper above cannot be used
    // for it.
    try {
        service.positionStream(0, [](const bw::Position &) {}, [](const QString &) {});
        ADD_FAILURE() << "a stream started without its module";
    } catch (const bw::LocationError &error) {
        EXPECT_EQ(error.what(), reason);
    }
    // Distances are computed without the module and so still work when it is missing.
    EXPECT_DOUBLE_EQ(service.distanceBetween(0, 0, 1, 0), bw::locationDistance(0, 0, 1, 0));
}
