/*
 * Checks the geometry of lines and rectangles drawn on the map, the colour palette, and the two
 * JSON forms a drawing can take. The stored form keeps full coordinates and the creation time, and
 * its reader is strict about types and date syntax. The network form is a compact one with a
 * colour index and rounded coordinates; sender and message id are supplied separately when it is
 * read. The last test covers ids, which come from the clock but must also keep rising when it does
 * not.
 */
#include "models/map_drawing.h"

#include "core/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Local time without an offset, so it matches the text in storedLine in any time zone.
const QDateTime createdAt(QDate(2024, 3, 5), QTime(14, 7, 9, 123));

MapDrawing line(QList<LatLng> points, QRgb color = DrawingColors::red)
{
    return MapDrawing{.id = QStringLiteral("1709644029123"), .color = color, .createdAt = createdAt,
                      .shape = LineDrawing{std::move(points)}};
}

MapDrawing rectangle(LatLng topLeft, LatLng bottomRight, QRgb color = DrawingColors::red)
{
    return MapDrawing{.id = QStringLiteral("1709644029124"), .color = color, .createdAt = createdAt,
                      .shape = RectangleDrawing{topLeft, bottomRight}};
}

// Serves both as the expected output, where key order and number format count to the character,
// and as the valid input that later tests alter. The colour 4294198070 is 0xFFF44336, the
// palette's red.
const char *storedLine = R"({"id":"1709644029123","type":"line","color":4294198070,"createdAt":"2024-03-05T14:07:09.123",)"
                         R"("points":[{"lat":46.0,"lon":14.5},{"lat":46.056925,"lon":1e-07}],"isShared":true})";

} // namespace

TEST(DrawingColors, Palette)
{
    // The index is what the network form carries, so reordering the palette would change the
    // colours of drawings exchanged with others.
    const std::tuple<int, QRgb, QString> entries[] = {
        {0, 0xFFF44336, QStringLiteral("Red")},    {1, 0xFF2196F3, QStringLiteral("Blue")},
        {2, 0xFF4CAF50, QStringLiteral("Green")},  {3, 0xFFFFEB3B, QStringLiteral("Yellow")},
        {4, 0xFFFF9800, QStringLiteral("Orange")}, {5, 0xFF9C27B0, QStringLiteral("Purple")},
        {6, 0xFFE91E63, QStringLiteral("Pink")},   {7, 0xFF00BCD4, QStringLiteral("Cyan")},
    };
    for (const auto &[index, argb, name] : entries) {
        EXPECT_EQ(DrawingColors::colorToIndex(argb), index);
        EXPECT_EQ(DrawingColors::colorToName(argb), name);
        EXPECT_EQ(DrawingColors::colorAt(index), argb);
    }
    // An unlisted colour shares index 0 with red, so the index cannot tell the two apart; only the
    // name reports "Unknown".
    EXPECT_EQ(DrawingColors::colorToIndex(0xFF123456), 0);
    EXPECT_EQ(DrawingColors::colorToName(0xFF123456), QStringLiteral("Unknown"));
    EXPECT_EQ(DrawingColors::colorToName(0x00F44336), QStringLiteral("Unknown")); // alpha counts
    EXPECT_EQ(DrawingColors::colorAt(8), DrawingColors::red);
    EXPECT_EQ(DrawingColors::colorAt(-1), DrawingColors::red);
}

TEST(MapDrawing, RectangleCornersCentreAndBounds)
{
    const MapDrawing r = rectangle({1, 2}, {3, 4});
    EXPECT_EQ(r.type(), DrawingShapeType::rectangle);
    // The first corner is repeated at the end to close the outline, giving five points for four
    // corners.
    EXPECT_EQ(r.rectangle()->corners(), (QList<LatLng>{{1, 2}, {1, 4}, {3, 4}, {3, 2}, {1, 2}}));
    EXPECT_EQ(r.getCenter(), (LatLng{2, 3}));
    // Corners in any order span the same box.
    EXPECT_EQ(rectangle({46.0, 14.6}, {46.1, 14.4}).getBounds(), (LatLngBounds{{46.0, 14.4}, {46.1, 14.6}}));
}

TEST(MapDrawing, LineCentreAndBounds)
{
    const MapDrawing l = line({{0, 0}, {0, 2}, {3, 1}});
    EXPECT_EQ(l.type(), DrawingShapeType::line);
    // The centre is the mean of the points, not the middle of the bounds: latitude (0 + 0 + 3) / 3
    // = 1, while the box would give 1.5.
    EXPECT_EQ(l.getCenter(), (LatLng{1, 1}));
    EXPECT_EQ(l.getBounds(), (LatLngBounds{{0, 0}, {3, 2}}));
    EXPECT_EQ(line({{46.05, 14.5}}).getCenter(), (LatLng{46.05, 14.5}));
    EXPECT_EQ(line({{46.05, 14.5}}).getBounds(), (LatLngBounds{{46.05, 14.5}, {46.05, 14.5}}));
    // An empty line has no points to average, so it yields fixed defaults instead of a division by
    // zero.
    EXPECT_EQ(line({}).getCenter(), (LatLng{0, 0}));
    EXPECT_EQ(line({}).getBounds(), (LatLngBounds{}));
}

TEST(MapDrawing, CentreOfHugeFiniteCoordinatesStaysFinite)
{
    // Adding two of these values overflows to infinity, so the averages must be formed without
    // such a sum.
    const double big = std::numeric_limits<double>::max();
    const LatLng lineCentre = line({{big, -big}, {big, -big}}).getCenter();
    EXPECT_EQ(lineCentre, (LatLng{big, -big}));
    const LatLng rectangleCentre = rectangle({big, big}, {big, big}).getCenter();
    EXPECT_EQ(rectangleCentre, (LatLng{big, big}));
}

TEST(MapDrawing, StoredFormGolden)
{
    MapDrawing l = line({{46.0, 14.5}, {46.056925, 1e-7}});
    l.isShared = true;
    EXPECT_EQ(l.toJson().dump(), storedLine);

    // The expected text has the sender but neither messageId nor isReceived, although both are set
    // here.
    MapDrawing r = rectangle({46.1, 14.4}, {46.0, 14.6}, DrawingColors::palette[2].argb);
    r.senderName = QStringLiteral("Alpha 🏕️");
    r.isReceived = true;
    r.messageId = QStringLiteral("m1");
    EXPECT_EQ(r.toJson().dump(), R"({"id":"1709644029124","type":"rectangle","color":4283215696,)"
                                 R"("createdAt":"2024-03-05T14:07:09.123","topLeft":{"lat":46.1,"lon":14.4},)"
                                 R"("bottomRight":{"lat":46.0,"lon":14.6},"isShared":false,"sender":"Alpha 🏕️"})");
}

TEST(MapDrawing, StoredFormReadsBack)
{
    MapDrawing received = rectangle({46.1, 14.4}, {46.0, 14.6});
    received.senderName = QStringLiteral("Alpha");
    received.isReceived = true;
    received.messageId = QStringLiteral("m1");
    // Parsing into plain json sorts the keys, so the reader has to find them by name, not by
    // position.
    const auto back = MapDrawing::fromJson(nlohmann::json::parse(received.toJson().dump()));
    ASSERT_TRUE(back);
    MapDrawing expected = received;
    expected.messageId.reset(); // not stored
    // isReceived comes back true without being stored: a sender marks a drawing as received, and
    // the own drawing below, which has none, reads as false.
    EXPECT_EQ(*back, expected);

    const auto own = MapDrawing::fromJson(nlohmann::ordered_json::parse(storedLine));
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isReceived);
    EXPECT_EQ(own->senderName, std::nullopt);
    EXPECT_TRUE(own->isShared);
    EXPECT_EQ(own->createdAt, createdAt);
    EXPECT_EQ(DrawingColors::colorToName(own->color), QStringLiteral("Red"));
    EXPECT_EQ(own->line()->points, (QList<LatLng>{{46.0, 14.5}, {46.056925, 1e-7}}));
}

TEST(MapDrawing, StoredFormVariants)
{
    struct Case {
        const char *key;
        nlohmann::json value; // null json = remove the key, discarded = write null
        bool readable;
    };
    // Types are matched strictly: a colour must be an integer, so 4294198070.0 fails, and a
    // coordinate must be a floating-point number, so 46 fails where 4.6e1 passes. A sender may be
    // empty or absent but not null. Dates need the T and a time, a real calendar day and an offset
    // below 24 hours; seconds may be missing, and a comma may start the fraction.
    const Case cases[] = {
        {"type", "circle", false},
        {"type", nullptr, false},
        {"type", 5, false},
        {"id", nullptr, false},
        {"id", 1709644029123, false},
        {"color", "red", false},
        {"color", 4294198070.0, false},
        {"createdAt", "yesterday", false},
        {"createdAt", nullptr, false},
        {"points", nlohmann::json::object(), false},
        {"points", nlohmann::json::parse(R"([{"lat":46,"lon":14.5}])"), false},
        {"points", nlohmann::json::parse(R"([{"lat":46.0}])"), false},
        {"points", nlohmann::json::parse(R"([[46.0,14.5]])"), false},
        {"sender", 5, false},
        {"sender", nlohmann::json::value_t::discarded, false},
        {"isShared", "yes", false},
        {"isShared", nlohmann::json::value_t::discarded, false},
        {"createdAt", "2024-03-05 14:07:09.123", false},
        {"createdAt", "2024-03-05", false},
        {"createdAt", "2024-03-05T14:07:09.123\n", false},
        {"createdAt", "2024-02-30T14:07:09", false},
        {"createdAt", "2024-03-05T14:07:09+24:00", false},
        {"points", nlohmann::json::array(), true},
        {"points", nlohmann::json::parse(R"([{"lat":4.6e1,"lon":1.45E1}])"), true},
        {"sender", "", true},
        {"color", -1, true},
        {"createdAt", "2024-03-05T14:07:09.123456", true},
        {"createdAt", "2024-03-05T13:07:09Z", true},
        {"createdAt", "2024-03-05T14:07", true},
        {"createdAt", "2024-03-05T15:37:09,5+01:30", true},
    };
    for (const Case &c : cases) {
        // Parsed afresh for each case, so a single altered key explains the result.
        nlohmann::json object = nlohmann::json::parse(storedLine);
        if (c.value.is_null())
            object.erase(c.key);
        else if (c.value.is_discarded())
            object[c.key] = nullptr;
        else
            object[c.key] = c.value;
        EXPECT_EQ(MapDrawing::fromJson(object).has_value(), c.readable) << object.dump();
    }
    EXPECT_FALSE(MapDrawing::fromJson(nlohmann::json::array()));
    // A rectangle with only one of its corners is refused.
    EXPECT_FALSE(MapDrawing::fromJson(nlohmann::json::parse(R"({"type":"rectangle","id":"1","color":1,)"
                                                            R"("createdAt":"2024-03-05T14:07:09","topLeft":{"lat":1.0,"lon":2.0}})")));
}

TEST(MapDrawing, StoredVariantsKeepTheirMeaning)
{
    nlohmann::json object = nlohmann::json::parse(storedLine);
    object.erase("isShared");
    // Only the low 32 bits are kept, so -1 reads as 0xFFFFFFFF.
    object["color"] = -1;
    object["createdAt"] = "2024-03-05T13:07:09.5Z";
    const auto drawing = MapDrawing::fromJson(object);
    ASSERT_TRUE(drawing);
    EXPECT_FALSE(drawing->isShared);
    EXPECT_FALSE(drawing->isReceived);
    EXPECT_EQ(drawing->color, 0xFFFFFFFFu);
    EXPECT_EQ(drawing->createdAt, QDateTime(QDate(2024, 3, 5), QTime(13, 7, 9, 500), Qt::UTC));
    // QDateTime equality compares instants, so the conversion from UTC to local time needs this
    // check of its own.
    EXPECT_EQ(drawing->createdAt.timeSpec(), Qt::LocalTime);
}

TEST(MapDrawing, StoredMicrosecondsAreWrittenBackAsRead)
{
    struct Case {
        const char *stored;
        int milliseconds;
        const char *written;
    };
    // QDateTime stops at milliseconds, so the finer digits have to be kept beside it to be written
    // back. Digits past the sixth are cut, not rounded: .9999999 becomes .999999 and never spills
    // into the next second. When the part below a millisecond is zero, three digits are written,
    // so .123000 becomes .123.
    const Case cases[] = {
        {"2024-03-05T14:07:09.123456", 123, "2024-03-05T14:07:09.123456"},
        {"2024-03-05T14:07:09.000001", 0, "2024-03-05T14:07:09.000001"},
        {"2024-03-05T14:07:09.9999999", 999, "2024-03-05T14:07:09.999999"},
        {"2024-03-05T14:07:09.123000", 123, "2024-03-05T14:07:09.123"},
        {"2024-03-05T14:07:09.5", 500, "2024-03-05T14:07:09.500"},
        {"2024-03-05T14:07:09", 0, "2024-03-05T14:07:09.000"},
    };
    for (const Case &c : cases) {
        nlohmann::json object = nlohmann::json::parse(storedLine);
        object["createdAt"] = c.stored;
        const auto drawing = MapDrawing::fromJson(object);
        ASSERT_TRUE(drawing) << c.stored;
        EXPECT_EQ(drawing->createdAt, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, c.milliseconds))) << c.stored;
        EXPECT_EQ(drawing->toJson()["createdAt"], c.written);
    }
}

TEST(MapDrawing, NonFiniteCoordinatesNeverReachJson)
{
    const MapDrawing l = line({{NAN, INFINITY}, {46.0, -INFINITY}});
    const std::string stored = l.toJson().dump();
    // The JSON library writes NaN and infinity as null, which the strict reader would refuse,
    // losing the whole drawing.
    EXPECT_EQ(stored.find("null"), std::string::npos) << stored;
    EXPECT_TRUE(MapDrawing::fromJson(nlohmann::json::parse(stored)));
    // Each bad coordinate is replaced by 0.0 on its own, so the valid 46.0 beside one is kept.
    EXPECT_EQ(l.toNetworkJson().dump(), R"({"t":0,"c":0,"p":[0.0,0.0,46.0,0.0]})");
}

TEST(MapDrawing, NetworkFormRoundsAndReadsBack)
{
    // The double nearest 46.056925 is 46.05692499999..., so correct rounding gives 46.05692.
    const MapDrawing l = line({{46.056925, 14.505812}, {46.056926, 14.51}}, DrawingColors::palette[1].argb);
    const nlohmann::ordered_json network = l.toNetworkJson();
    // Points are flattened into latitude, longitude pairs with five decimals: 14.505812 becomes
    // 14.50581 and 46.056926 becomes 46.05693.
    EXPECT_EQ(network.dump(), R"({"t":0,"c":1,"p":[46.05692,14.50581,46.05693,14.51]})");
    // The network text holds only shape, colour and points, so the caller passes in the message id
    // and the sender name.
    const auto back = MapDrawing::fromNetworkJson(network, QStringLiteral("m7"), QStringLiteral("Bravo"));
    ASSERT_TRUE(back);
    // Reading back gives the rounded points, so a drawing does not survive this form unchanged.
    EXPECT_EQ(back->line()->points, (QList<LatLng>{{46.05692, 14.50581}, {46.05693, 14.51}}));
    EXPECT_EQ(back->color, l.color);
    EXPECT_TRUE(back->isReceived);
    EXPECT_FALSE(back->isShared);
    EXPECT_EQ(back->messageId, QStringLiteral("m7"));
    EXPECT_EQ(back->senderName, QStringLiteral("Bravo"));
}

TEST(MapDrawing, IdsFollowTheClockAndNeverRepeat)
{
    // Far ahead of any id issued earlier in this process.
    bw::ManualClock clock(4'000'000'000'000);
    bw::ScopedClock scoped(clock);
    const QString first = MapDrawing::generateId();
    // The clock has not moved, so the second id is the previous one plus one.
    const QString second = MapDrawing::generateId();
    EXPECT_EQ(first, QStringLiteral("4000000000000"));
    EXPECT_EQ(second, QStringLiteral("4000000000001"));
    clock.advance(10);
    // Once the clock has passed the last id issued, ids take its value again instead of counting
    // on to ...002.
    EXPECT_EQ(MapDrawing::generateId(), QStringLiteral("4000000000010"));
    // A clock stepped back never gives an id already handed out.
    clock.setNowMs(3'000'000'000'000);
    EXPECT_EQ(MapDrawing::generateId(), QStringLiteral("4000000000011"));
}
