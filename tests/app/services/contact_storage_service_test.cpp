/*
 * Checks how contacts are kept as one JSON list under a single preference key. Each test opens a
 * temporary preference store, saves or plants text in it, and loads through a fresh service
 * object, so what survives must have gone through the store. The exact text is pinned along with
 * the values, including key order and number form. Reading is graded: bad telemetry costs only the
 * telemetry, a bad contact only that contact, and an unreadable list is set aside under another
 * key.
 */
#include "services/contact_storage_service.h"

#include "core/logging.h"
#include "support/await_task.h"
#include "support/comma_decimal_locale.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

using bw::test::awaitTask;

namespace {

const QString key = QStringLiteral("stored_contacts");

// Gives 32 rising bytes from the given start, so keyBytes(0) and keyBytes(1) differ in every
// position and their base64 text is easy to tell apart.
QByteArray keyBytes(char first)
{
    QByteArray bytes(32, '\0');
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<char>(first + i);
    return bytes;
}

// Integral floats show that they keep their fraction; the extra sensor keys are not in sorted
// order, so a reader that sorted them would show.
Contact medic()
{
    return Contact{
        .publicKey = keyBytes(0),
        .type = ContactType::chat,
        .flags = 1,
        .outPathLen = 2,
        .outPath = QByteArray::fromHex("0708"),
        .advName = QStringLiteral("🧑⚕️ Medic"),
        .lastAdvert = 1700000000,
        .advLat = 46056900,
        .advLon = -14505800,
        .lastMod = 1700000001,
        .telemetry =
            ContactTelemetry{
                .gpsLocation = LatLng{46.0, 14.5},
                .batteryPercentage = 100.0,
                .batteryMilliVolts = 4200.0,
                .temperature = 21.5,
                .timestamp = QDateTime::fromMSecsSinceEpoch(1700000000123),
                .pressure = 1013.25,
                .extraSensorData = nlohmann::ordered_json::parse(R"({"luminosity_3":120,"analog_input_2":{"value":3.0}})"),
            },
        .advertHistory = {AdvertLocation{{46.0, 14.5}, QDateTime::fromMSecsSinceEpoch(1700000000000)}},
        .isNew = true,
    };
}

// The text expected for medic(), compared character by character. Binary fields are base64, so 07
// 08 becomes Bwg=. An unset humidity is written as null, not left out, and the time is stored as
// milliseconds. Neither advertHistory nor isNew appears. Changing a key, its place or a number's
// form here means changing the stored format.
const QString medicJson = QStringLiteral(
    R"({"publicKey":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","type":1,"flags":1,"outPathLen":2,)"
    R"("outPath":"Bwg=","advName":"🧑⚕️ Medic","lastAdvert":1700000000,"advLat":46056900,"advLon":-14505800,)"
    R"("lastMod":1700000001,"telemetry":{"gpsLocation":{"latitude":46.0,"longitude":14.5},)"
    R"("batteryPercentage":100.0,"batteryMilliVolts":4200.0,"temperature":21.5,"humidity":null,)"
    R"("pressure":1013.25,"timestampMillis":1700000000123,)"
    R"("extraSensorData":{"luminosity_3":120,"analog_input_2":{"value":3.0}}}})");

// A repeater without route or telemetry.
const Contact repeater{
    .publicKey = keyBytes(1),
    .type = ContactType::repeater,
    .outPathLen = -1,
    .advName = QStringLiteral("Hill"),
};

// Shows how defaults are written: an empty path is an empty string, absent telemetry is null, and
// the remaining numbers are 0. The cases further down edit this text, so their search strings must
// keep matching it.
const QString repeaterJson = QStringLiteral(
    R"({"publicKey":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=","type":2,"flags":0,"outPathLen":-1,)"
    R"("outPath":"","advName":"Hill","lastAdvert":0,"advLat":0,"advLon":0,"lastMod":0,"telemetry":null})");

// A missing key and an empty text look the same here.
QString storedText(bw::test::TempPreferenceStore &prefs) { return prefs->getString(key).value_or(QString()); }
QString asList(const QStringList &objects) { return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']'); }

// Each call makes a new service, so nothing held in the object can pass from a save to a load. The
// service is not handed a store, so a test must create its TempPreferenceStore before calling this
// or save().
QList<Contact> load(ContactStorageService::LoadOptions options = {})
{
    return awaitTask(ContactStorageService().loadContacts(options));
}
void save(const QList<Contact> &contacts) { awaitTask(ContactStorageService().saveContacts(contacts)); }

} // namespace

TEST(ContactStorageService, StoresEveryKeyInOrderAndReadsItBack)
{
    bw::test::TempPreferenceStore prefs;
    bw::LogCapture log;
    save({medic(), repeater});
    EXPECT_EQ(storedText(prefs), asList({medicJson, repeaterJson}));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [ContactStorage] Saved 2 contacts to storage")));

    const QList<Contact> loaded = load();
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [ContactStorage] Loaded 2 contacts from storage")));
    ASSERT_EQ(loaded.size(), 2);
    const Contact &c = loaded[0];
    const Contact original = medic();
    EXPECT_EQ(c.publicKey, original.publicKey);
    EXPECT_EQ(c.type, ContactType::chat);
    EXPECT_EQ(c.flags, 1);
    EXPECT_EQ(c.outPathLen, 2);
    EXPECT_EQ(c.outPath, original.outPath);
    EXPECT_EQ(c.advName, original.advName);
    EXPECT_EQ(c.lastAdvert, 1700000000);
    EXPECT_EQ(c.advLat, 46056900);
    EXPECT_EQ(c.advLon, -14505800);
    EXPECT_EQ(c.lastMod, 1700000001);
    // Not stored: the history and the new flag.
    EXPECT_TRUE(c.advertHistory.isEmpty());
    EXPECT_FALSE(c.isNew);
    ASSERT_TRUE(c.telemetry);
    EXPECT_EQ(c.telemetry->gpsLocation, (LatLng{46.0, 14.5}));
    EXPECT_EQ(c.telemetry->batteryPercentage, 100.0);
    EXPECT_EQ(c.telemetry->batteryMilliVolts, 4200.0);
    EXPECT_EQ(c.telemetry->temperature, 21.5);
    EXPECT_EQ(c.telemetry->humidity, std::nullopt);
    EXPECT_EQ(c.telemetry->pressure, 1013.25);
    EXPECT_EQ(c.telemetry->timestamp.toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(c.telemetry->extraSensorData, original.telemetry->extraSensorData);

    const Contact &r = loaded[1];
    EXPECT_EQ(r.outPathLen, -1);
    EXPECT_TRUE(r.outPath.isEmpty());
    EXPECT_FALSE(r.telemetry);
    // Saving what was loaded must give the same text again. Otherwise number forms or key order
    // would drift a little with each load and save.
    const QString first = storedText(prefs);
    save(loaded);
    EXPECT_EQ(storedText(prefs), first);
}

TEST(ContactStorageService, KeepsTheLastFiveHundred)
{
    bw::test::TempPreferenceStore prefs;
    QList<Contact> contacts;
    // One more than the limit: contact 0 is dropped and 1 to 500 remain, in their order. The keys
    // are short decimal digits, which shows that loading does not insist on 32 bytes.
    for (int i = 0; i < 501; ++i)
        contacts.append(Contact{.publicKey = QByteArray::number(i), .advName = QString::number(i)});
    bw::LogCapture log;
    save(contacts);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [ContactStorage] Saved 500 contacts to storage")));
    const QList<Contact> loaded = load();
    ASSERT_EQ(loaded.size(), 500);
    EXPECT_EQ(loaded.front().advName, QStringLiteral("1"));
    EXPECT_EQ(loaded.back().advName, QStringLiteral("500"));

    // Saving no contacts writes an empty list and does not leave the former one in place.
    save({});
    EXPECT_EQ(storedText(prefs), QStringLiteral("[]"));
}

TEST(ContactStorageService, AbsentListLoadsEmpty)
{
    bw::test::TempPreferenceStore prefs;
    bw::LogCapture log;
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [ContactStorage] No stored contacts found")));
}

TEST(ContactStorageService, ReadsEachObjectOnItsOwn)
{
    // Copies the text first because QString::replace changes the string it is called on. It
    // replaces each match, so a search string has to be specific enough to hit only the intended
    // value.
    auto repeaterWith = [](const QString &from, const QString &to) { return QString(repeaterJson).replace(from, to); };
    auto medicWith = [](const QString &from, const QString &to) { return QString(medicJson).replace(from, to); };
    // The three grades of damage: the contact loads, it loads but loses its telemetry, or it is
    // left out altogether.
    enum Outcome { readable, withoutTelemetry, dropped };
    struct Case {
        const char *what;
        QString object;
        Outcome outcome;
        std::optional<ContactType> type = std::nullopt;
    };
    // Number types are strict both ways: 100 where a fraction is expected spoils the telemetry,
    // and 0.0 where an integer is expected spoils the contact. A telemetry value that is not an
    // object at all drops the contact, while an error inside the object drops just the telemetry.
    // Unknown type numbers are no error: 7 reads as none and 99 as channel.
    const Case cases[] = {
        {"type 7 is none", repeaterWith(QStringLiteral(R"("type":2)"), QStringLiteral(R"("type":7)")), readable, ContactType::none},
        {"type 99 is channel", repeaterWith(QStringLiteral(R"("type":2)"), QStringLiteral(R"("type":99)")), readable, ContactType::channel},
        {"no telemetry key", repeaterWith(QStringLiteral(R"(,"telemetry":null)"), QString()), readable},
        {"telemetry without timestamp", medicWith(QStringLiteral(R"("timestampMillis":1700000000123,)"), QString()), withoutTelemetry},
        {"battery as integer", medicWith(QStringLiteral("100.0"), QStringLiteral("100")), withoutTelemetry},
        {"GPS latitude as integer", medicWith(QStringLiteral(R"("latitude":46.0)"), QStringLiteral(R"("latitude":46)")), withoutTelemetry},
        {"extra data not an object", medicWith(QStringLiteral(R"({"luminosity_3":120,"analog_input_2":{"value":3.0}})"), QStringLiteral("[1]")), withoutTelemetry},
        {"telemetry is a string", repeaterWith(QStringLiteral(R"("telemetry":null)"), QStringLiteral(R"("telemetry":"full")")), dropped},
        {"advLat as float", repeaterWith(QStringLiteral(R"("advLat":0)"), QStringLiteral(R"("advLat":0.0)")), dropped},
        {"no advName", repeaterWith(QStringLiteral(R"("advName":"Hill",)"), QString()), dropped},
        {"key not base64", repeaterWith(QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA="), QStringLiteral("not base64!")), dropped},
        {"element is null", QStringLiteral("null"), dropped},
    };
    for (const Case &c : cases) {
        bw::test::TempPreferenceStore prefs;
        // An intact repeater follows the object under test, so a dropped element must leave
        // exactly one contact and not end the loading.
        prefs->setString(key, asList({c.object, repeaterJson}));
        bw::LogCapture log;
        const QList<Contact> loaded = load();
        ASSERT_EQ(loaded.size(), c.outcome == dropped ? 1 : 2) << c.what;
        // Both log checks compare with the outcome, so they also fail if a message appears where
        // none belongs.
        EXPECT_EQ(log.containsPrefix(QStringLiteral("❌ [ContactStorage] Error parsing contact from JSON: ")), c.outcome == dropped)
            << c.what;
        EXPECT_EQ(log.containsPrefix(QStringLiteral("❌ [ContactStorage] Error parsing telemetry from JSON: ")),
                  c.outcome == withoutTelemetry)
            << c.what;
        // These cases are all made from medic, so the name shows that the contact itself came
        // through.
        if (c.outcome == withoutTelemetry) {
            EXPECT_FALSE(loaded.front().telemetry) << c.what;
            EXPECT_EQ(loaded.front().advName, QStringLiteral("🧑⚕️ Medic")) << c.what;
        }
        if (c.type) {
            EXPECT_EQ(loaded.front().type, *c.type) << c.what;
        }
    }
}

TEST(ContactStorageService, LeavesOutTheExcludedKey)
{
    bw::test::TempPreferenceStore prefs;
    save({medic(), repeater, Contact{.publicKey = keyBytes(2), .advName = QStringLiteral("Third")}});
    bw::LogCapture log;
    // The key is used as a filter while loading. The stored list is untouched, as the later load
    // that finds all three contacts shows.
    const QList<Contact> loaded = load({.excludePublicKey = keyBytes(1)});
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].advName, QStringLiteral("🧑⚕️ Medic"));
    EXPECT_EQ(loaded[1].advName, QStringLiteral("Third"));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [ContactStorage] Excluding contact with matching public key: Hill")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [ContactStorage] Loaded 2 contacts from storage (1 excluded)")));

    log.clear();
    // The first 6 bytes of a key are not enough to exclude: the whole key must match.
    EXPECT_EQ(load({.excludePublicKey = keyBytes(1).left(6)}).size(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [ContactStorage] Loaded 3 contacts from storage (0 excluded)")));
}

TEST(ContactStorageService, AnUnreadableListIsKeptAsideOnce)
{
    bw::test::TempPreferenceStore prefs;
    // Cut off in the middle of an object, so the list as a whole does not parse and no single
    // contact can be rescued.
    const QString broken = QStringLiteral("[{\"publicKey\":");
    prefs->setString(key, broken);
    bw::LogCapture log;
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [ContactStorage] Error loading contacts: ")));
    // A second start with the same unreadable text keeps no second copy.
    EXPECT_TRUE(load().isEmpty());
    // Saving overwrites the unreadable text under the main key, so from here on the copy is the
    // only place that still holds it.
    save({repeater});
    QStringList backups;
    // Only the prefix of the backup key is checked here, so the copies are found by searching all
    // the keys.
    for (const QString &k : prefs->keys()) {
        if (k.startsWith(QStringLiteral("stored_contacts_unreadable_")))
            backups.append(k);
    }
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(prefs->getString(backups.front()), broken);
    EXPECT_EQ(storedText(prefs), asList({repeaterJson}));
}

// Number formatting that follows the locale would write 1013,25, which breaks the JSON, and
// parsing that follows it could stop at the point and read 1013. Both directions therefore run
// while the comma locale is active.
TEST(ContactStorageService, WritesTheSameTextUnderACommaLocale)
{
    bw::test::TempPreferenceStore prefs;
    {
        bw::test::CommaDecimalLocale locale;
        // Fails instead of passing unnoticed on a machine without such a locale, where the test
        // would prove nothing.
        ASSERT_TRUE(locale.active()) << "no German or French locale installed";
        save({medic()});
        EXPECT_EQ(storedText(prefs), asList({medicJson}));
        const QList<Contact> loaded = load();
        ASSERT_EQ(loaded.size(), 1);
        ASSERT_TRUE(loaded.front().telemetry);
        EXPECT_EQ(loaded.front().telemetry->pressure, 1013.25);
    }
}
