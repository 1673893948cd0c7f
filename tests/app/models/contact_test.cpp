/*
 * Checks how contacts, advert positions, telemetry and channels behave as plain values: texts
 * derived from the key, which position is shown at what age, how the advert history grows, what
 * counts as equal, and the diagnostic strings. Most contact tests start from one filled-in contact
 * and vary a field or two. Results are compared field by field through a tuple, because contact
 * equality looks at the key alone. Tests that depend on age put a manual clock in place first, so
 * the present stands still while they run.
 */
#include "models/channel.h"
#include "models/contact.h"

#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "core/geo.h"

#include <QSet>

#include <gtest/gtest.h>

#include <numbers>

namespace {

const QByteArray key32 = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
const LatLng base{46.0569, 14.5058};

// Turns a distance along the meridian into degrees: metres divided by the radius gives radians,
// and 180/pi makes them degrees. 10 m comes to roughly 0.00009 degrees of latitude. Longitude
// stays as it was, so the whole offset is northward.
LatLng metresNorth(const LatLng &from, double metres)
{
    return {from.latitude + metres / bw::geo::earthRadiusMeters * 180.0 / std::numbers::pi, from.longitude};
}

// Contacts from here differ only in name and share key32, which the equality test relies on.
// Telemetry, advert history and isNew keep their defaults.
Contact member(const QString &name = QStringLiteral("Alpha"))
{
    return Contact{
        .publicKey = key32,
        .type = ContactType::chat,
        .flags = 1,
        .outPathLen = 2,
        .outPath = QByteArray::fromHex("aabb"),
        .advName = name,
        .lastAdvert = 1'700'000'000,
        .advLat = 46'056'900,
        .advLon = 14'505'800,
        .lastMod = 1'700'000'100,
    };
}

// Needed because == on contacts compares keys only and would hide a changed field. The tuple holds
// references, so the contact must outlive it. Telemetry is not in the tuple; tests that touch it
// have to check it separately.
auto allFields(const Contact &c)
{
    return std::tie(c.publicKey, c.type, c.flags, c.outPathLen, c.outPath, c.advName, c.lastAdvert, c.advLat, c.advLon,
                    c.lastMod, c.advertHistory, c.isNew);
}

} // namespace

TEST(ContactType, FromValue)
{
    // The channel value 99 stands apart from the run 0 to 3. Values in the gap, such as 4, and
    // negative ones fall back to none.
    const std::pair<int, ContactType> cases[] = {
        {0, ContactType::none}, {1, ContactType::chat}, {2, ContactType::repeater}, {3, ContactType::room},
        {99, ContactType::channel}, {4, ContactType::none}, {-1, ContactType::none},
    };
    for (const auto &[value, type] : cases)
        EXPECT_EQ(ContactType::fromValue(value), type) << value;
    EXPECT_EQ(ContactType(ContactType::channel).value(), 99);
}

TEST(Contact, KeyValues)
{
    const Contact c = member();
    EXPECT_EQ(c.publicKeyHex(), QStringLiteral("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"));
    // The prefix is the first six bytes, while the short form below is the first eight bytes
    // written as 16 hex digits.
    EXPECT_EQ(c.publicKeyPrefix(), QByteArray::fromHex("010203040506"));
    EXPECT_EQ(c.publicKeyShort(), QStringLiteral("0102030405060708"));

    // With fewer than eight bytes the short form is empty instead of partial, but six bytes are
    // just enough for the prefix.
    const Contact sixBytes{.publicKey = QByteArray::fromHex("010203040506")};
    EXPECT_EQ(sixBytes.publicKeyShort(), QString());
    EXPECT_EQ(sixBytes.publicKeyPrefix(), QByteArray::fromHex("010203040506"));
    // A key shorter than the prefix is returned whole, without padding.
    const Contact fourBytes{.publicKey = QByteArray::fromHex("01020304")};
    EXPECT_EQ(fourBytes.publicKeyPrefix(), QByteArray::fromHex("01020304"));
}

TEST(Contact, PublicChannelIsTheAllZeroKey)
{
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    Contact channel{.publicKey = QByteArray(32, '\0'), .type = ContactType::channel, .advName = QStringLiteral("Public")};
    EXPECT_TRUE(channel.isPublicChannel());
    EXPECT_EQ(channel.getLocalizedDisplayName(*en), QStringLiteral("Public Channel"));

    // Changing only the last byte shows that the whole key is examined. The channel then loses its
    // localized name and shows its advName.
    channel.publicKey[31] = '\x01';
    EXPECT_FALSE(channel.isPublicChannel());
    EXPECT_EQ(channel.getLocalizedDisplayName(*en), QStringLiteral("Public"));
    // One byte too few or too many is enough to fail, even when every byte is zero.
    EXPECT_FALSE((Contact{.publicKey = QByteArray(31, '\0')}.isPublicChannel()));
    EXPECT_FALSE((Contact{.publicKey = QByteArray(33, '\0')}.isPublicChannel()));
}

TEST(Contact, RoleEmojiAndDisplayName)
{
    struct Case {
        QString advName;
        std::optional<QString> roleEmoji;
        QString displayName;
    };
    // An emoji at the start is split off and the rest is trimmed, so a name with two inner spaces
    // and a trailing one becomes "Jana". Without a recognised emoji the name is returned
    // untouched, which is why " Alpha " keeps its spaces. A lone emoji leaves an empty display
    // name.
    const Case cases[] = {
        {QStringLiteral("🚒 Unit 4"), QStringLiteral("🚒"), QStringLiteral("Unit 4")},
        {QStringLiteral("🚒"), QStringLiteral("🚒"), QString()},
        {QStringLiteral("👩‍🚒  Jana "), QStringLiteral("👩‍🚒"), QStringLiteral("Jana")},             // joined sequence is one character
        {QStringLiteral("\u2600\uFE0FSun"), QStringLiteral("\u2600\uFE0F"), QStringLiteral("Sun")}, // U+2600 with its selector
        {QStringLiteral("\u27BF Loop"), QStringLiteral("\u27BF"), QStringLiteral("Loop")},
        {QStringLiteral("\U0001F9FF Eye"), QStringLiteral("\U0001F9FF"), QStringLiteral("Eye")},
        {QStringLiteral("\U0001FA82 Chute"), std::nullopt, QStringLiteral("\U0001FA82 Chute")}, // past U+1F9FF
        {QStringLiteral("\u2B50 Star"), std::nullopt, QStringLiteral("\u2B50 Star")},
        {QStringLiteral("4x4 Team"), std::nullopt, QStringLiteral("4x4 Team")},
        {QStringLiteral(" Alpha "), std::nullopt, QStringLiteral(" Alpha ")},
        {QString(), std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        const Contact contact{.advName = c.advName};
        EXPECT_EQ(contact.roleEmoji(), c.roleEmoji) << c.advName.toStdString();
        EXPECT_EQ(contact.displayName(), c.displayName) << c.advName.toStdString();
    }
}

TEST(Contact, AdvertisedPosition)
{
    // Only both coordinates at zero mean "no position". A single zero is a real place on the
    // equator or the prime meridian, as the next two checks show. Stored values are millionths of
    // a degree: 14'505'800 becomes 14.5058.
    EXPECT_EQ((Contact{.advLat = 0, .advLon = 0}.advertLocation()), std::nullopt);
    EXPECT_EQ((Contact{.advLat = 0, .advLon = 14'505'800}.advertLocation()), (LatLng{0, 14.5058}));
    EXPECT_EQ((Contact{.advLat = -33'856'000, .advLon = 0}.advertLocation()), (LatLng{-33.856, 0}));
}

TEST(Contact, ShownPositionAndItsTime)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    const QDateTime now = clock.now();
    // The two positions differ so that each result reveals which source it came from.
    const LatLng gps{46.1, 14.6};
    const LatLng advert{46.0569, 14.5058};
    const QDateTime lastSeen = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    struct Case {
        const char *label;
        std::optional<ContactTelemetry> telemetry;
        bool hasAdvert;
        std::optional<LatLng> shown;
        std::optional<QDateTime> updateTime;
    };
    // A telemetry fix is shown at 4 minutes old but no longer at 6, when the advert position takes
    // over if there is one. The update time follows a different rule: it is the telemetry time
    // whenever telemetry carries a fix, stale or not, and the last advert time otherwise, provided
    // an advert position exists.
    const Case cases[] = {
        {"advert only", std::nullopt, true, advert, lastSeen},
        {"recent telemetry fix", ContactTelemetry{.gpsLocation = gps, .timestamp = now.addSecs(-4 * 60)}, true, gps, now.addSecs(-4 * 60)},
        {"stale telemetry fix", ContactTelemetry{.gpsLocation = gps, .timestamp = now.addSecs(-6 * 60)}, true, advert, now.addSecs(-6 * 60)},
        {"stale fix, no advert", ContactTelemetry{.gpsLocation = gps, .timestamp = now.addSecs(-6 * 60)}, false, std::nullopt, now.addSecs(-6 * 60)},
        {"telemetry without fix", ContactTelemetry{.batteryPercentage = 50, .timestamp = now}, true, advert, lastSeen},
        {"nothing", std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        Contact contact = member();
        contact.lastAdvert = lastSeen.toSecsSinceEpoch();
        // Zeroing both coordinates removes the advert position while lastAdvert stays set. The
        // "nothing" case therefore shows that an advert time without a position yields no update
        // time.
        if (!c.hasAdvert)
            contact.advLat = contact.advLon = 0;
        contact.telemetry = c.telemetry;
        EXPECT_EQ(contact.displayLocation(), c.shown) << c.label;
        EXPECT_EQ(contact.locationUpdateTime(), c.updateTime) << c.label;
    }
    EXPECT_EQ((Contact{}.timeSinceLocationUpdate()), QStringLiteral("Unknown"));
}

TEST(Contact, RecentlySeenAndRecentTelemetry)
{
    bw::ManualClock clock;
    bw::ScopedClock scoped(clock);
    const qint64 now = clock.nowSecs();
    // The ten-minute limit is exclusive: 599 seconds is recent, 600 is not. A negative age,
    // meaning an advert stamped ahead of the clock, still counts as recent.
    const std::pair<qint64, bool> seen[] = {{9 * 60 + 59, true}, {10 * 60, false}, {-600, true}};
    for (const auto &[age, recent] : seen)
        EXPECT_EQ((Contact{.lastAdvert = now - age}.isRecentlySeen()), recent) << age;
    // Telemetry has the same kind of exclusive limit at five minutes: 299 seconds passes and 300
    // does not.
    const std::pair<qint64, bool> decoded[] = {{4 * 60 + 59, true}, {5 * 60, false}, {-60, true}};
    for (const auto &[age, recent] : decoded)
        EXPECT_EQ((ContactTelemetry{.timestamp = clock.now().addSecs(-age)}.isRecent()), recent) << age;
}

TEST(Contact, AddAdvertLocationSkipsNearbyRepeats)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    struct Case {
        const char *label;
        double metres;
        qint64 msLater;
        bool added;
    };
    // An entry is skipped only when it is both closer than 5 m and less than 60 s after the newest
    // one. Reaching either limit adds it: 3 m at 60 s, or 10 m at 1 s. An earlier timestamp gives
    // a negative gap, so it is skipped too when nearby. The 5 m case uses 5.001 so that rounding
    // in the distance does not decide the outcome.
    const Case cases[] = {
        {"3 m, 30 s", 3, 30'000, false},
        {"3 m, 59.9 s", 3, 59'900, false},
        {"3 m, earlier", 3, -120'000, false},
        {"3 m, 60 s", 3, 60'000, true},
        {"10 m, 1 s", 10, 1'000, true},
        {"5 m, 1 s", 5.001, 1'000, true},
    };
    // One starting contact serves every case, because addAdvertLocation returns a new contact and
    // leaves this one alone.
    const Contact start = member().copyWith({.advertHistory = QList<AdvertLocation>{{base, t0}}});
    for (const Case &c : cases) {
        const LatLng where = metresNorth(base, c.metres);
        const QDateTime when = t0.addMSecs(c.msLater);
        const Contact after = start.addAdvertLocation(where, when);
        if (c.added) {
            // The new entry goes in front, keeping the history newest first.
            EXPECT_EQ(after.advertHistory, (QList<AdvertLocation>{{where, when}, {base, t0}})) << c.label;
        } else {
            EXPECT_EQ(allFields(after), allFields(start)) << c.label;
        }
    }
}

TEST(Contact, AddAdvertLocationToEmptyHistoryKeepsTheRest)
{
    const Contact start = member();
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // With no earlier entry to compare against, the position is added whatever its distance or
    // time.
    const Contact after = start.addAdvertLocation(base, t);
    Contact expected = start;
    expected.advertHistory = {{base, t}};
    EXPECT_EQ(allFields(after), allFields(expected));
}

TEST(Contact, AdvertHistoryIsCappedAtAHundred)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    QList<AdvertLocation> history;
    // Entry 0 lies 10 km north at t0 and entry 99 lies 100 m north, 99 minutes earlier.
    for (int i = 0; i < 100; ++i) // newest first: entry 0 is the latest
        history.append({metresNorth(base, 100.0 * (100 - i)), t0.addSecs(-60 * i)});
    const Contact full = member().copyWith({.advertHistory = history});
    // 50 km out and a minute later is well clear of the skip rule, so the addition must happen.
    const LatLng far = metresNorth(base, 50'000);
    const Contact after = full.addAdvertLocation(far, t0.addSecs(60));
    ASSERT_EQ(after.advertHistory.size(), 100);
    EXPECT_EQ(after.advertHistory.first(), (AdvertLocation{far, t0.addSecs(60)}));
    // The former entries 0 to 98 each move down one place, and the oldest, entry 99, drops out.
    EXPECT_EQ(after.advertHistory.mid(1), history.first(99));
}

TEST(Contact, CopyWithReplacesOnlyItsThreeFields)
{
    const Contact original = member();
    EXPECT_EQ(allFields(original.copyWith({})), allFields(original));

    const ContactTelemetry telemetry{.temperature = 21.5, .timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'500)};
    const QList<AdvertLocation> history{{base, QDateTime::fromSecsSinceEpoch(1'700'000'000)}};
    const Contact copy = original.copyWith({.telemetry = telemetry, .advertHistory = history, .isNew = true});
    Contact expected = original;
    expected.advertHistory = history;
    expected.isNew = true;
    // The tuple leaves telemetry out, hence the separate checks that follow.
    EXPECT_EQ(allFields(copy), allFields(expected));
    ASSERT_TRUE(copy.telemetry);
    EXPECT_EQ(copy.telemetry->temperature, 21.5);
    // A patch that does not mention telemetry must carry the existing value over.
    EXPECT_EQ(copy.copyWith({.isNew = false}).telemetry->temperature, 21.5);
}

TEST(Contact, EqualAndHashedByKey)
{
    const Contact a = member(QStringLiteral("Alpha"));
    Contact renamed = member(QStringLiteral("Bravo"));
    // Name and type now both differ from the first contact, leaving only the key in common.
    renamed.type = ContactType::room;
    EXPECT_EQ(a, renamed);
    EXPECT_EQ(qHash(a), qHash(renamed));
    Contact other = a;
    other.publicKey[0] = '\x7f';
    EXPECT_NE(a, other);
    // The set depends on equal contacts having equal hashes: a and renamed collapse into one
    // element, and other is the second.
    EXPECT_EQ((QSet<Contact>{a, renamed, other}.size()), 2);
}

TEST(Contact, DiagnosticTextForms)
{
    // The raw advName is printed, emoji included, not the trimmed display name.
    EXPECT_EQ(member(QStringLiteral("🚒 Unit 4")).toString(), QStringLiteral("Contact(name: 🚒 Unit 4, type: Chat, key: 0102030405060708)"));
    // Four key bytes are too few for the short form, so the key text is empty.
    EXPECT_EQ((Contact{.publicKey = QByteArray(4, '\x01'), .advName = QStringLiteral("X")}.toString()),
              QStringLiteral("Contact(name: X, type: Unknown, key: )"));

    // Built as local time, so the printed text carries no offset and is the same in every time
    // zone.
    const QDateTime local(QDate(2024, 5, 1), QTime(12, 30, 5, 120));
    EXPECT_EQ((AdvertLocation{{46.0569, -14.5}, local}.toString()),
              QStringLiteral("AdvertLocation(lat: 46.056900, lon: -14.500000, time: 2024-05-01T12:30:05.120)"));
    // Missing values print as null and keep their unit, as the temperature does here.
    EXPECT_EQ((ContactTelemetry{.gpsLocation = LatLng{46.0569, 14.5058}, .batteryPercentage = 91.5, .timestamp = local}.toString()),
              QStringLiteral("ContactTelemetry(gps: LatLng(latitude:46.0569, longitude:14.5058), battery: 91.5%, temp: null°C, "
                             "time: 2024-05-01T12:30:05.120)"));
    EXPECT_EQ((Channel{.index = 1, .name = QStringLiteral("Team")}.toString()), QStringLiteral("Channel(index: 1, name: Team, flags: null)"));
}

TEST(AdvertLocation, EqualWhenPositionAndTimeMatch)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const AdvertLocation a{base, t};
    EXPECT_EQ(a, (AdvertLocation{base, t}));
    EXPECT_EQ(qHash(a), qHash(AdvertLocation{base, t}));
    // The comparison is exact: one millisecond, or a millionth of a degree in the next check,
    // makes two entries different.
    EXPECT_NE(a, (AdvertLocation{base, t.addMSecs(1)}));
    EXPECT_NE(a, (AdvertLocation{{base.latitude, base.longitude + 1e-6}, t}));
}

TEST(Channel, EqualWhenIndexAndNameMatch)
{
    const Channel a{.index = 1, .name = QStringLiteral("Team")};
    // Flags take no part in equality, so they must stay out of the hash as well.
    EXPECT_EQ(a, (Channel{.index = 1, .name = QStringLiteral("Team"), .flags = 3}));
    EXPECT_EQ(qHash(a), qHash(Channel{.index = 1, .name = QStringLiteral("Team"), .flags = 3}));
    EXPECT_NE(a, (Channel{.index = 2, .name = QStringLiteral("Team")}));
    EXPECT_NE(a, (Channel{.index = 1, .name = QStringLiteral("team")}));
}
