/*
 * Checks the sample contacts, marker messages and channel messages that are built around a centre
 * position from the texts of one language catalogue. Fixed parts are compared exactly; positions,
 * battery levels and some ages are held to ranges and to each other. The fixture stops the clock
 * at nowMs, so ages can be counted from a known instant. Marker texts also go through
 * SarMessageParser, because a translation or locale could otherwise change them into texts that no
 * longer decode.
 */
#include "utils/sample_data_generator.h"

#include "core/clock.h"
#include "core/text_format.h"
#include "support/comma_decimal_locale.h"
#include "l10n/app_localizations.h"
#include "utils/sar_message_parser.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const LatLng centre{46.0569, 14.5058};
constexpr qint64 nowMs = 1'700'000'000'000;

// Dividing by 60'000.0 keeps fractions of a minute, so the tests can tell whole minutes from
// others: 90,000 ms gives 1.5. A time after nowMs gives a negative age.
double minutesAgo(const QDateTime &time) { return (nowMs - time.toMSecsSinceEpoch()) / 60'000.0; }

// The number after the id's prefix.
qint64 idNumber(const QString &id, const QString &prefix)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in a void
    // function. After a wrong prefix the function runs on; a rest that is no number gives -1.
    EXPECT_TRUE(id.startsWith(prefix)) << id.toStdString();
    return bw::parseInt(QStringView(id).sliced(prefix.size())).value_or(-1);
}

class SampleData : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so no test sees a clock that another one has
    // moved. scoped is built from clock, so clock must be declared first, and it is then destroyed
    // last of the two.
    bw::ManualClock clock{nowMs};
    bw::ScopedClock scoped{clock};
    std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));
};

} // namespace

TEST_F(SampleData, TeamMembersAndRooms)
{
    const QList<Contact> contacts = SampleDataGenerator::generateContacts(centre, *en);
    ASSERT_EQ(contacts.size(), 7);
    // The order matters: five people come first, then two rooms, and the index ranges below rely
    // on it. The joined emoji are spelled as code points, since their joiners and selectors cannot
    // be seen in a literal.
    const QString names[] = {
        QStringLiteral("👮Police Lead"),
        QStringLiteral("🚁Drone Operator"),
        QStringLiteral("\U0001F9D1\U0001F3FB\u200D\U0001F692Firefighter"),
        QStringLiteral("\U0001F9D1\u200D\u2695\uFE0FMedic"),
        QStringLiteral("📡Command"),
        QStringLiteral("General"),
        QStringLiteral("Emergency"),
    };
    // A set drops duplicates, so seven entries at the end mean seven different keys.
    QSet<QByteArray> keys;
    for (int i = 0; i < 7; ++i) {
        const Contact &c = contacts[i];
        EXPECT_EQ(c.advName, names[i]);
        EXPECT_EQ(c.publicKey.size(), 32);
        keys.insert(c.publicKey);
        EXPECT_EQ(c.outPathLen, 1);
        EXPECT_EQ(c.outPath.size(), 32);
        EXPECT_EQ(c.lastAdvert, nowMs / 1000);
        EXPECT_EQ(c.lastMod, nowMs / 1000);
        EXPECT_FALSE(c.isNew);
        EXPECT_TRUE(c.advertHistory.isEmpty());
    }
    EXPECT_EQ(keys.size(), 7);
    for (int i = 0; i < 5; ++i) {
        const Contact &c = contacts[i];
        EXPECT_EQ(c.type, ContactType::chat);
        EXPECT_EQ(c.outPath, QByteArray(32, '\0'));
        ASSERT_TRUE(c.telemetry);
        const ContactTelemetry &t = *c.telemetry;
        ASSERT_TRUE(t.gpsLocation);
        EXPECT_LE(std::fabs(t.gpsLocation->latitude - centre.latitude), 0.01);
        EXPECT_LE(std::fabs(t.gpsLocation->longitude - centre.longitude), 0.01);
        // The advertised position is the same one in millionths, cut toward zero.
        EXPECT_EQ(c.advLat, static_cast<int>(std::trunc(t.gpsLocation->latitude * 1e6)));
        EXPECT_EQ(c.advLon, static_cast<int>(std::trunc(t.gpsLocation->longitude * 1e6)));
        const double percent = *t.batteryPercentage;
        EXPECT_EQ(percent, std::trunc(percent));
        EXPECT_GE(percent, 20);
        EXPECT_LE(percent, 100);
        // The voltage follows from the percentage on a straight line: 20 gives 3240 mV, 80 gives
        // 3960 and 100 gives 4200. EXPECT_DOUBLE_EQ leaves room for a difference in the last bits.
        EXPECT_DOUBLE_EQ(*t.batteryMilliVolts, percent / 100 * 1200 + 3000);
        EXPECT_GE(*t.temperature, 15);
        EXPECT_LT(*t.temperature, 35);
        EXPECT_FALSE(t.humidity || t.pressure || t.extraSensorData);
        EXPECT_GE(minutesAgo(t.timestamp), 0);
        EXPECT_LE(minutesAgo(t.timestamp), 9);
        EXPECT_EQ(minutesAgo(t.timestamp), std::trunc(minutesAgo(t.timestamp)));
    }
    for (int i = 5; i < 7; ++i) {
        const Contact &room = contacts[i];
        EXPECT_EQ(room.type, ContactType::room);
        EXPECT_FALSE(room.telemetry);
        EXPECT_EQ(room.advLat, 0);
        EXPECT_EQ(room.advLon, 0);
        QByteArray path(32, '\0');
        // The rooms differ in the first path byte, 0 for General and 1 for Emergency; the other 31
        // bytes stay zero.
        path[0] = static_cast<char>(i - 5);
        EXPECT_EQ(room.outPath, path);
    }
}

TEST_F(SampleData, MarkerMessages)
{
    const QList<Message> messages = SampleDataGenerator::generateSarMarkerMessages(centre, *en);
    ASSERT_EQ(messages.size(), 5);
    const struct {
        const char *prefix;
        int minutes;
        QString emoji;
        QString sender;
    } expected[] = {
        {"sample_fp_", 10, QStringLiteral("🧑"), QStringLiteral("Sample Team Member")},
        {"sample_fp_", 15, QStringLiteral("🧑"), QStringLiteral("Sample Team Member")},
        {"sample_fire_", 20, QStringLiteral("🔥"), QStringLiteral("Sample Scout")},
        {"sample_staging_", 30, QStringLiteral("\U0001F3D5\uFE0F"), QStringLiteral("Sample Base")},
        {"sample_object_", 40, QStringLiteral("📦"), QStringLiteral("Sample Searcher")},
    };
    // Only the step between ids is fixed, not their start. The number runs on across the prefixes:
    // the two sample_fp_ messages have base + 1 and base + 2, and sample_fire_ has base + 3.
    const qint64 base = idNumber(messages[0].id, QStringLiteral("sample_fp_")) - 1;
    for (int i = 0; i < 5; ++i) {
        const Message &m = messages[i];
        EXPECT_EQ(idNumber(m.id, QString::fromLatin1(expected[i].prefix)), base + i + 1);
        EXPECT_EQ(m.messageType, MessageType::contact);
        EXPECT_EQ(m.channelIdx, std::nullopt);
        EXPECT_EQ(m.pathLen, 1);
        EXPECT_EQ(m.senderPublicKeyPrefix.size(), 6);
        EXPECT_EQ(minutesAgo(m.receivedAt), expected[i].minutes);
        EXPECT_EQ(m.senderTimestamp, m.receivedAt.toSecsSinceEpoch());
        EXPECT_EQ(m.senderName, expected[i].sender);
        EXPECT_TRUE(m.isSarMarker);
        EXPECT_EQ(m.sarCustomEmoji, expected[i].emoji);
        // The notes field stays empty although the object's text carries a note, which appears
        // only once the text is parsed, as is done for messages[4] below.
        EXPECT_EQ(m.sarNotes, std::nullopt);
        EXPECT_EQ(m.sarColorIndex, std::nullopt);
        EXPECT_EQ(m.deliveryStatus, MessageDeliveryStatus::received);
        EXPECT_FALSE(m.isRead);
        ASSERT_TRUE(m.sarGpsCoordinates);
        const LatLng p = *m.sarGpsCoordinates;
        EXPECT_LE(std::fabs(p.latitude - centre.latitude), 0.0075);
        EXPECT_LE(std::fabs(p.longitude - centre.longitude), 0.0075);
        // No colour digit follows the emoji, so these texts have the older marker layout, and
        // their coordinates are the message's own position with five decimals.
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("S:") + expected[i].emoji + QLatin1Char(':') + bw::formatFixed(p.latitude, 5)
                                      + QLatin1Char(',') + bw::formatFixed(p.longitude, 5)))
            << m.text.toStdString();
    }
    const auto object = SarMessageParser::parse(messages[4].text);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->notes, QStringLiteral("Backpack found - blue color"));
    EXPECT_EQ(object->type, SarMarkerType::object);
}

TEST_F(SampleData, ChannelMessages)
{
    const QList<Message> messages = SampleDataGenerator::generateChannelMessages(centre, *en);
    ASSERT_EQ(messages.size(), 13);
    const QSet<QString> senders{
        en->sampleAlphaTeamLead(), en->sampleBravoScout(),  en->sampleCharlieMedic(),     en->sampleDeltaNavigator(),
        en->sampleEchoSupport(),   en->sampleBaseCommand(), en->sampleFieldCoordinator(), en->sampleMedicalTeam(),
    };
    // The ids start at base + 1000 and run on from the general messages into the emergency ones,
    // so index 8 is sample_emergency_ with base + 1008.
    const qint64 base = idNumber(messages[0].id, QStringLiteral("sample_general_")) - 1000;
    for (int i = 0; i < 13; ++i) {
        const Message &m = messages[i];
        const bool general = i < 8;
        EXPECT_EQ(idNumber(m.id, general ? QStringLiteral("sample_general_") : QStringLiteral("sample_emergency_")), base + 1000 + i);
        EXPECT_EQ(m.messageType, MessageType::channel);
        EXPECT_EQ(m.channelIdx, general ? 0 : 1);
        // False even for messages 9 and 11, whose texts decode as markers: the generator hands
        // them over as plain channel texts.
        EXPECT_FALSE(m.isSarMarker);
        EXPECT_TRUE(senders.contains(*m.senderName)) << m.senderName->toStdString();
        EXPECT_EQ(m.senderTimestamp, m.receivedAt.toSecsSinceEpoch());
        const double age = minutesAgo(m.receivedAt);
        // General messages are 15 minutes apart with up to 9 taken off, emergency ones 10 apart
        // with up to 4. Message 0 is 111 to 120 minutes old, message 7 is 6 to 15 and message 8 is
        // 56 to 60. The windows of one channel do not overlap, so each channel runs from old to
        // new, but the list as a whole is not sorted by time.
        const double newest = general ? 120 - 15 * i - 9 : 60 - 10 * (i - 8) - 4;
        const double oldest = general ? 120 - 15 * i : 60 - 10 * (i - 8);
        EXPECT_GE(age, newest) << i;
        EXPECT_LE(age, oldest) << i;
    }
    EXPECT_EQ(messages[0].text, QStringLiteral("All teams check in"));
    EXPECT_EQ(messages[7].text, QStringLiteral("ETA to rally point: 15 minutes"));
    EXPECT_EQ(messages[8].text, QStringLiteral("URGENT: Medical assistance needed at sector 4"));
    // The position is the centre moved by fixed steps: 0.005 east here, and 0.008 north and 0.003
    // east for the fire. A blank, not a colon, separates the longitude from the note.
    EXPECT_EQ(messages[9].text, QStringLiteral("S:🧑:46.05690,14.51080 Adult male, conscious"));
    EXPECT_EQ(messages[11].text, QStringLiteral("S:🔥:46.06490,14.50880 Spreading rapidly!"));
    EXPECT_EQ(messages[12].text, QStringLiteral("PRIORITY: Need helicopter support"));
}

TEST_F(SampleData, IdsAndKeysDifferBetweenTwoLoads)
{
    QSet<QString> ids;
    qsizetype count = 0;
    for (int load = 0; load < 2; ++load) {
        for (const Message &m : SampleDataGenerator::generateSarMarkerMessages(centre, *en) + SampleDataGenerator::generateChannelMessages(centre, *en)) {
            ids.insert(m.id);
            ++count;
        }
    }
    // Two loads of 5 markers and 13 channel messages. The clock stands still, so ids made from the
    // time alone would repeat in the second load and leave the set smaller than the count.
    EXPECT_EQ(count, 36);
    EXPECT_EQ(ids.size(), 36);
    const auto first = SampleDataGenerator::generateContacts(centre, *en);
    const auto second = SampleDataGenerator::generateContacts(centre, *en);
    EXPECT_NE(first[0].publicKey, second[0].publicKey);
}

TEST_F(SampleData, TextsFollowTheCatalogue)
{
    const auto de = lookupAppLocalizations(QStringLiteral("de"));
    const QList<Contact> contacts = SampleDataGenerator::generateContacts(centre, *de);
    EXPECT_EQ(contacts[0].advName, QStringLiteral("👮") + de->samplePoliceLead());
    EXPECT_EQ(contacts[6].advName, de->channelEmergency());
    const QList<Message> markers = SampleDataGenerator::generateSarMarkerMessages(centre, *de);
    EXPECT_EQ(markers[2].senderName, de->sampleScout());
    EXPECT_TRUE(markers[4].text.endsWith(de->sampleObjectBackpack()));
    const QList<Message> channel = SampleDataGenerator::generateChannelMessages(centre, *de);
    EXPECT_EQ(channel[1].text, de->sampleMsgWeatherUpdate());
    // Catches a German entry that is merely the English text, for which the line above would pass
    // as well.
    EXPECT_NE(channel[1].text, en->sampleMsgWeatherUpdate());
}

TEST_F(SampleData, MarkerTextsDecodeInEveryLanguage)
{
    for (const QString &code : applicationLanguageCodes()) {
        const auto l10n = lookupAppLocalizations(code);
        const auto contacts = SampleDataGenerator::generateContacts(centre, *l10n);
        // A person's name must yield a role emoji in each language and a room's name must not, so
        // a translated room name may not bring one along.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(contacts[i].roleEmoji()) << code.toStdString() << " " << contacts[i].advName.toStdString();
        for (int i = 5; i < 7; ++i)
            EXPECT_FALSE(contacts[i].roleEmoji()) << code.toStdString() << " " << contacts[i].advName.toStdString();

        const QList<Message> markers = SampleDataGenerator::generateSarMarkerMessages(centre, *l10n);
        for (const Message &m : markers) {
            const auto info = SarMessageParser::parse(m.text);
            ASSERT_TRUE(info) << code.toStdString() << " " << m.text.toStdString();
            EXPECT_EQ(info->emoji, *m.sarCustomEmoji);
            // Writing five decimals moves a value by at most half a unit in the last place,
            // 0.000005.
            EXPECT_NEAR(info->location.latitude, m.sarGpsCoordinates->latitude, 5e-6);
            EXPECT_NEAR(info->location.longitude, m.sarGpsCoordinates->longitude, 5e-6);
        }
        // The parser trims notes, so the catalogue text is trimmed before the comparison.
        EXPECT_EQ(SarMessageParser::parse(markers[4].text)->notes, l10n->sampleObjectBackpack().trimmed()) << code.toStdString();

        const QList<Message> channel = SampleDataGenerator::generateChannelMessages(centre, *l10n);
        const auto person = SarMessageParser::parse(channel[9].text);
        ASSERT_TRUE(person) << code.toStdString() << " " << channel[9].text.toStdString();
        EXPECT_EQ(person->location, (LatLng{46.0569, 14.5108}));
        EXPECT_EQ(person->notes, l10n->sampleMsgAdultMale().trimmed());
        const auto fire = SarMessageParser::parse(channel[11].text);
        ASSERT_TRUE(fire) << code.toStdString() << " " << channel[11].text.toStdString();
        EXPECT_EQ(fire->type, SarMarkerType::fire);
        EXPECT_EQ(fire->location, (LatLng{46.0649, 14.5088}));
        EXPECT_EQ(fire->notes, l10n->sampleMsgSpreadingRapidly().trimmed());
        for (int i : {8, 10, 12})
            EXPECT_FALSE(SarMessageParser::parse(channel[i].text)) << code.toStdString();
    }
}

TEST_F(SampleData, CoordinatesKeepTheirDecimalPointUnderACommaLocale)
{
    // Must be in place before the generator runs. Formatting that follows the locale would write
    // 46,05690,14,51080, where the comma between the two numbers is lost among the decimal commas.
    bw::test::CommaDecimalLocale locale;
    ASSERT_TRUE(locale.active()) << "no German or French locale installed";
    const QList<Message> channel = SampleDataGenerator::generateChannelMessages(centre, *en);
    EXPECT_EQ(channel[9].text, QStringLiteral("S:🧑:46.05690,14.51080 Adult male, conscious"));
    const QList<Message> markers = SampleDataGenerator::generateSarMarkerMessages(centre, *en);
    EXPECT_TRUE(SarMessageParser::parse(markers[0].text)) << markers[0].text.toStdString();
}
