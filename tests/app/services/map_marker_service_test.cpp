/*
 * Checks how contacts, rescue markers and the user's own fix become map markers, and how the map
 * centre, colours and distances are worked out. The test data carry the same start time as the
 * manual clock, so the age of a position is simply how far a test moves the clock. Drawing is
 * tested by painting a marker into an image and comparing or counting pixels.
 */
#include "services/map_marker_service.h"

#include "core/clock.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Differs from the fixed colours expected below, so a result equal to it can only have come from
// the caller's argument.
const QColor primary(0x12, 0x34, 0x56);
const QDateTime start = QDateTime::fromSecsSinceEpoch(1'750'000'000);

QByteArray key(char fill) { return QByteArray(32, fill); }

// Contacts hold their advertised position as whole millionths of a degree, so 46.0569 becomes
// 46'056'900. Rounding instead of cutting avoids losing one unit when the product falls just below
// a whole number.
Contact contactAt(double lat, double lon, ContactType type = ContactType::chat, char fill = 'a')
{
    return Contact{.publicKey = key(fill),
                   .type = type,
                   .advName = QStringLiteral("Ana"),
                   .lastAdvert = start.toSecsSinceEpoch(),
                   .advLat = int(std::lround(lat * 1e6)),
                   .advLon = int(std::lround(lon * 1e6))};
}

// The location stays in doubles, so tests can pass NaN or values off the globe, which the integers
// of a contact could not carry.
SarMarker sarAt(double lat, double lon, SarMarkerType type = SarMarkerType::fire, std::optional<QString> emoji = {})
{
    return SarMarker{.id = QStringLiteral("m1"), .type = type, .location = {lat, lon}, .timestamp = start, .customEmoji = emoji};
}

QImage paint(const bw::map::Marker &marker)
{
    QImage image(marker.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Without the fill, two paintings of the same marker
    // could differ and the image comparison would mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    marker.paint(painter, marker.size);
    return image;
}

class MapMarkerServiceTest : public ::testing::Test {
protected:
    // One instance serves all tests in the process, so a test must not count on a fresh object.
    MapMarkerService &service = MapMarkerService::instance();
    bw::ManualClock clock{start.toMSecsSinceEpoch()};
    bw::ScopedClock scoped{clock};
};

} // namespace

TEST_F(MapMarkerServiceTest, CentreIsTheMeanOfShownPositionsOrTheDefault)
{
    EXPECT_EQ(service.calculateCenter({}, {}), (LatLng{46.0569, 14.5058}));
    const LatLng one = service.calculateCenter({contactAt(10, 20)}, {});
    EXPECT_DOUBLE_EQ(one.latitude, 10);
    EXPECT_DOUBLE_EQ(one.longitude, 20);
    // The mean is (10 + 20) / 2 = 15 and (20 + 40) / 2 = 30. Counting the contact without a
    // position as 0, 0 would give 10 and 20 instead.
    const LatLng mean = service.calculateCenter({contactAt(10, 20), Contact{.publicKey = key('b')}}, {sarAt(20, 40)});
    EXPECT_DOUBLE_EQ(mean.latitude, 15) << "a contact without a position is skipped";
    EXPECT_DOUBLE_EQ(mean.longitude, 30);
    // Positions from the mesh that are not on the globe never reach the mean.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN, a latitude above 90 and a longitude above 180 are each dropped. Nothing is left to
    // average, so the default centre is returned.
    EXPECT_EQ(service.calculateCenter({}, {sarAt(nan, 3), sarAt(95, 3), sarAt(10, 190)}), (LatLng{46.0569, 14.5058}));
}

TEST_F(MapMarkerServiceTest, RecentTelemetryGpsWinsOverTheAdvertisedPosition)
{
    struct Case {
        qint64 ageMinutes;
        LatLng expected;
    };
    // At 4 minutes the telemetry position is used, at 6 minutes the advertised one. The advert is
    // just as old in both cases, so its own age does not rule it out.
    for (const Case &c : {Case{4, {1, 2}}, Case{6, {10, 20}}}) {
        Contact contact = contactAt(10, 20);
        contact.telemetry = ContactTelemetry{.gpsLocation = LatLng{1, 2}, .timestamp = start};
        clock.setNowMs(start.toMSecsSinceEpoch() + c.ageMinutes * 60'000);
        const QList<bw::map::Marker> markers = service.generateContactMarkers({contact}, primary, {}, 0);
        ASSERT_EQ(markers.size(), 1);
        EXPECT_EQ(markers[0].point, c.expected) << c.ageMinutes;
        // The centre must choose the same position as the marker, or the map would be centred away
        // from what it shows.
        EXPECT_EQ(service.calculateCenter({contact}, {}), c.expected) << c.ageMinutes;
    }
}

TEST_F(MapMarkerServiceTest, LocationAgeColours)
{
    struct Case {
        qint64 ageSeconds;
        QColor colour;
    };
    // Each limit belongs to the older colour: 299 s is still green and 300 s is light blue, and
    // 120 minutes is already red. A negative age, as when the sender's clock runs ahead, counts as
    // fresh.
    const Case cases[] = {
        {-600, QColor(0x4C, 0xAF, 0x50)},         // in the future: green
        {4 * 60 + 59, QColor(0x4C, 0xAF, 0x50)},  // green
        {5 * 60, QColor(0x03, 0xA9, 0xF4)},       // light blue
        {30 * 60, QColor(0xFF, 0x98, 0x00)},      // orange
        {119 * 60, QColor(0xFF, 0x98, 0x00)},     // 1 h 59: orange
        {120 * 60, QColor(0xF4, 0x43, 0x36)},     // red
    };
    for (const Case &c : cases) {
        clock.setNowMs(start.toMSecsSinceEpoch() + c.ageSeconds * 1000);
        EXPECT_EQ(service.getLocationAgeColor(contactAt(1, 1)), c.colour) << c.ageSeconds;
    }
    EXPECT_EQ(service.getLocationAgeColor(Contact{.publicKey = key('z')}), QColor(0x9E, 0x9E, 0x9E)) << "no update time";
}

TEST_F(MapMarkerServiceTest, ContactColoursFollowTheType)
{
    struct Case {
        ContactType type;
        QColor colour;
    };
    // Only chat contacts take the colour passed in; the other types have fixed colours that do not
    // follow it.
    const Case cases[] = {{ContactType::chat, primary},
                          {ContactType::repeater, QColor(0x67, 0x3A, 0xB7)},
                          {ContactType::room, QColor(0x00, 0x96, 0x88)},
                          {ContactType::channel, QColor(0xFF, 0x98, 0x00)},
                          {ContactType::none, QColor(0x9E, 0x9E, 0x9E)}};
    for (const Case &c : cases)
        EXPECT_EQ(service.getContactMarkerColor(contactAt(1, 1, c.type), primary), c.colour) << c.type.value();
}

TEST_F(MapMarkerServiceTest, MarkersKeepOrderSkipContactsWithoutPositionAndCounterTurn)
{
    const QList<Contact> contacts{contactAt(1, 1, ContactType::chat, 'a'), Contact{.publicKey = key('b')},
                                  contactAt(2, 2, ContactType::room, 'c')};
    for (const double rotation : {0.0, 90.0, -30.0}) {
        const QList<bw::map::Marker> markers = service.generateContactMarkers(contacts, primary, {}, rotation);
        ASSERT_EQ(markers.size(), 2);
        EXPECT_EQ(markers[0].point, (LatLng{1, 1}));
        EXPECT_EQ(markers[1].point, (LatLng{2, 2}));
        EXPECT_EQ(markers[0].size, QSizeF(80, 100));
        EXPECT_FALSE(markers[0].rotate);
        // The content turns by the opposite of the map's rotation, which keeps it upright on the
        // screen: a map at 90 degrees gives -90.
        EXPECT_DOUBLE_EQ(markers[0].contentRotation, -rotation);
        const QList<bw::map::Marker> sar = service.generateSarMarkers({sarAt(3, 3)}, {}, rotation);
        ASSERT_EQ(sar.size(), 1);
        EXPECT_EQ(sar[0].size, QSizeF(90, 100));
        EXPECT_DOUBLE_EQ(sar[0].contentRotation, -rotation);
    }
    std::optional<Contact> tapped;
    QList<bw::map::Marker> markers =
        service.generateContactMarkers(contacts, primary, [&](const Contact &contact) { tapped = contact; }, 0);
    // The second marker belongs to the third contact, since the one between has no position. The
    // callback must therefore carry its own contact and not look it up by marker index.
    markers[1].onTap();
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->publicKey, key('c'));
}

TEST_F(MapMarkerServiceTest, OwnPositionMarkerStandsOnTheFixAndIsNotTurned)
{
    // Without a fix there is no marker at all, rather than one at 0, 0.
    EXPECT_FALSE(service.generateUserLocationMarker(primary, std::nullopt));
    const std::optional<bw::map::Marker> me =
        service.generateUserLocationMarker(primary, bw::Position{.latitude = 46.1, .longitude = 14.6});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->point, (LatLng{46.1, 14.6}));
    EXPECT_EQ(me->size, QSizeF(40, 40));
    EXPECT_DOUBLE_EQ(me->contentRotation, 0);
    EXPECT_FALSE(me->onTap);
}

TEST_F(MapMarkerServiceTest, SarMarkerShowsItsOwnEmojiInTheTypeColour)
{
    const bw::map::Marker own = service.generateSarMarkers({sarAt(1, 1, SarMarkerType::stagingArea, QStringLiteral("⛺"))}, {}, 0)[0];
    const bw::map::Marker plain = service.generateSarMarkers({sarAt(1, 1, SarMarkerType::stagingArea)}, {}, 0)[0];
    const QImage ownImage = paint(own);
    // Both markers have the same type and position, so only the emoji can make the images differ.
    EXPECT_NE(ownImage, paint(plain)) << "the emoji of the text, not the type's";
    // The circle and the age badge are filled with the type's colour.
    int orange = 0;
    for (int y = 0; y < ownImage.height(); ++y)
        for (int x = 0; x < ownImage.width(); ++x)
            orange += ownImage.pixelColor(x, y).rgb() == QColor(0xFF, 0x98, 0x00).rgb() ? 1 : 0;
    // Only exact matches count, so blended edge pixels are left out. 400 of the 9'000 pixels is a
    // low bar that leaves room for the emoji drawn on top.
    EXPECT_GT(orange, 400);
}

TEST_F(MapMarkerServiceTest, HaversineDistanceInTheParametersOrder)
{
    // The arguments are both latitudes, then both longitudes, so this is one degree along the
    // equator, about 111.2 km. The next check swaps the two end points, which must not change the
    // distance.
    EXPECT_NEAR(service.calculateDistance(0, 0, 0, 1), 111'195, 1);
    EXPECT_DOUBLE_EQ(service.calculateDistance(46.05, 46.06, 14.5, 14.51), service.calculateDistance(46.06, 46.05, 14.51, 14.5));
    EXPECT_NEAR(service.calculateDistance(0, 1, 0, 0), 111'195, 1) << "latitudes come first";
}
