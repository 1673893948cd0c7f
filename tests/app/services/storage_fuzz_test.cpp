// Random and damaged stored data for the readers of the preference file and of the stored lists,
// for a bounded time with fixed seeds: none may crash, hang or recurse without bound, and what
// they accept is written back as the same text. Run again under AddressSanitizer by scripts/test.
#include "core/stored_json.h"
#include "prefs/preference_store.h"
#include "services/contact_storage_service.h"
#include "services/message_storage_service.h"

#include "support/await_task.h"
#include "support/temp_preference_store.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "support/fuzz_budget.h"

#include <gtest/gtest.h>

#include <QDir>

#include <chrono>
#include <cstring>
#include <cmath>
#include <functional>
#include <random>

using bw::test::awaitTask;

namespace {

// Each of the three tests hands this to its loop, so together they run for about three times as
// long. Two of them also expect more than 100 steps, so a much shorter budget can fail them on a
// slow machine.
constexpr auto budget = std::chrono::milliseconds(2000);

// Binds the shared budget, so a test gives only its seed and one step. The result is the number
// the tests hold against their minimum.
int runFor(std::uint64_t seed, const std::function<void(std::mt19937_64 &)> &step)
{
    return bw::test::runFor(seed, budget, step);
}

using bw::test::below;

// Pieces a JSON text is made of, and some it should never hold.
const std::string tokens[] = {"[", "]", "{", "}", ",", ":", "\"", "\\", "null", "true", "false", "0", "-1", "46.0",
                              "1e400", "-0.0", "18446744073709551616", "\"id\"", "\"telemetry\"", "\"timestampMillis\"",
                              "\xff", "\xc3\xa9", "\\u0000", "\\ud800", " ", "\n", std::string(70, '['), std::string(70, '{')};

// Makes one to four edits, each on the result of the one before. They work on bytes, not
// characters, so they can split an emoji and leave invalid UTF-8 for the readers to face.
std::string mutate(std::mt19937_64 &random, std::string text)
{
    const std::size_t edits = 1 + below(random, 4);
    for (std::size_t e = 0; e < edits; ++e) {
        // The position is drawn anew from the current length and may equal it: in a text of 10
        // bytes, 10 appends on insert and removes nothing on erase, while 11 would make
        // std::string throw. After a cut to nothing it is 0, which still works.
        const std::size_t at = below(random, text.size() + 1);
        switch (below(random, 4)) {
        case 0: text.insert(at, tokens[below(random, std::size(tokens))]); break;
        case 1: text.erase(at, below(random, 8)); break;
        // A position equal to the size is the string's terminator, which must not be overwritten,
        // so that draw leaves the text as it is.
        case 2: if (at < text.size()) text[at] = static_cast<char>(below(random, 256)); break;
        default: text = text.substr(0, at); break;
        }
    }
    return text;
}

// Valid stored lists to start the mutations from: one full record of each kind, and two more.
const std::string messagesText =
    R"([{"id":"1700000000000_channel_sent","messageType":"channel","senderPublicKeyPrefix":"ChssPU5f",)"
    R"("channelIdx":0,"pathLen":2,"textType":2,"senderTimestamp":1700000000,"text":"S:🔥:0:46.00000,14.50000:Smoke",)"
    R"("isSarMarker":true,"sarGpsLat":46.0,"sarGpsLon":14.5,"receivedAtMillis":1700000000123,"senderName":"Alpha",)"
    R"("deliveryStatus":"delivered","expectedAckTag":305419896,"suggestedTimeoutMs":5000,"roundTripTimeMs":1234,)"
    R"("deliveredAtMillis":1700000001357,"recipientPublicKey":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=","isRead":true},)"
    R"({"id":"x","messageType":"system","senderPublicKeyPrefix":null,"channelIdx":null,"pathLen":0,"textType":0,)"
    R"("senderTimestamp":0,"text":"a\"b\\c\n","isSarMarker":false,"sarGpsLat":null,"sarGpsLon":null,)"
    R"("receivedAtMillis":-5,"senderName":null,"deliveryStatus":"received","expectedAckTag":null,)"
    R"("suggestedTimeoutMs":null,"roundTripTimeMs":null,"deliveredAtMillis":null,"recipientPublicKey":null,"isRead":false}])";
// The first contact has telemetry with a null field and nested extra data; the second has null
// telemetry, an empty path and a length of -1. Damage thus starts from both the filled and the
// empty forms.
const std::string contactsText =
    R"([{"publicKey":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=","type":1,"flags":1,"outPathLen":2,)"
    R"("outPath":"Bwg=","advName":"🧑‍⚕️ Medic","lastAdvert":1700000000,"advLat":46056900,"advLon":-14505800,)"
    R"("lastMod":1700000001,"telemetry":{"gpsLocation":{"latitude":46.0,"longitude":14.5},"batteryPercentage":100.0,)"
    R"("batteryMilliVolts":4200.0,"temperature":21.5,"humidity":null,"pressure":1013.25,"timestampMillis":1700000000123,)"
    R"("extraSensorData":{"luminosity_3":120,"analog_input_2":{"value":3.0,"deeper":{"x":[1,[2,[3]]]}}}}},)"
    R"({"publicKey":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=","type":2,"flags":0,"outPathLen":-1,)"
    R"("outPath":"","advName":"Hill","lastAdvert":0,"advLat":0,"advLon":0,"lastMod":0,"telemetry":null}])";

class QuietLog {
public:
    // The rule is process-wide and stays set after the object is gone, so one object made before
    // the loop is enough. It turns off debug output only, not warnings.
    QuietLog() { QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false")); }
};

} // namespace

// Whatever a damaged list gives, saving it and loading it again gives the same records and text.
TEST(StoredListFuzz, RandomAndDamagedListsLoadSafelyAndRoundTrip)
{
    QuietLog quiet;
    bw::test::TempPreferenceStore prefs;
    const int iterations = runFor(0x5707ed, [&](std::mt19937_64 &random) {
        const bool messages = below(random, 2) == 0;
        const QString key = messages ? MessageStorageService::storageKey : ContactStorageService::storageKey;
        // The text goes in as raw bytes: passing it through a QString here would replace broken
        // UTF-8 before the store got it.
        prefs->setUtf8String(key, mutate(random, messages ? messagesText : contactsText));
        QString first;
        if (messages) {
            const auto loaded = awaitTask(MessageStorageService().loadMessages());
            awaitTask(MessageStorageService().saveMessages(loaded));
            // The damaged text itself is no yardstick, as loading may drop or normalise parts of
            // it. The text of the first save is, and a second load and save must reproduce it.
            first = prefs->getString(key).value_or(QString());
            awaitTask(MessageStorageService().saveMessages(awaitTask(MessageStorageService().loadMessages())));
        } else {
            const auto loaded = awaitTask(ContactStorageService().loadContacts());
            awaitTask(ContactStorageService().saveContacts(loaded));
            first = prefs->getString(key).value_or(QString());
            awaitTask(ContactStorageService().saveContacts(awaitTask(ContactStorageService().loadContacts())));
        }
        ASSERT_EQ(prefs->getString(key).value_or(QString()), first);
        // Unreadable texts kept aside must not pile up in the test's store.
        for (const QString &backup : prefs->keys().filter(QStringLiteral("_unreadable_")))
            prefs->remove(backup);
    });
    // Without a minimum, a loop that spent its time on a few slow loads would pass with hardly
    // anything tried.
    EXPECT_GT(iterations, 100);
}

// The streaming writer puts the same bytes as nlohmann's dump for any text and any double.
TEST(StoredListFuzz, RandomTextsAndNumbersAreWrittenAsNlohmannWritesThem)
{
    runFor(0x7e47, [&](std::mt19937_64 &random) {
        QString text;
        const std::size_t length = below(random, 24);
        for (std::size_t i = 0; i < length; ++i) {
            // A quarter of the characters come from 0 to 0x7f, control characters included, and a
            // quarter are any UTF-16 unit, lone surrogates included. The other half lie in 0x20 to
            // 0x7f, which keeps quotes and backslashes frequent.
            const auto roll = below(random, 4);
            text += roll == 0 ? QChar(char16_t(below(random, 0x80)))
                  : roll == 1 ? QChar(char16_t(below(random, 0x10000)))
                              : QChar(char16_t(0x20 + below(random, 0x60)));
        }
        // Raw bits reach every kind of double: NaN, infinities, denormals and both zeros. They are
        // copied with memcpy because reading them through a cast pointer would break the aliasing
        // rules.
        std::uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        // Random bits spread the exponent over its whole range, so everyday sizes are rare. Half
        // the steps therefore take a number within a million of zero.
        if (below(random, 2))
            number = std::uniform_real_distribution<double>(-1e6, 1e6)(random);
        const qint64 integer = static_cast<qint64>(random());
        // Lengths from 0 to 39 cover each base64 ending: 3 bytes need no padding, 2 need one sign
        // and 1 needs two.
        QByteArray bytes(static_cast<qsizetype>(below(random, 40)), '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random());

        std::string ours;
        bw::stored_json::TextWriter out(ours);
        // The keys must be written in the order in which they are set on the object below, because
        // the two texts are compared and not just the values.
        out.beginObject();
        out.key("t").string(text);
        out.key("n").floatOrNull(number);
        out.key("i").integer(integer);
        out.key("b").base64(bytes);
        out.endObject();
        bw::stored_json::Json object = bw::stored_json::Json::object();
        // A lone surrogate becomes a replacement character here, so dump, which throws on invalid
        // UTF-8, accepts the text. The writer has to make the same replacement.
        object["t"] = text.toStdString();
        // dump prints null for NaN and infinity anyway, but the parsed text then holds a real
        // null, which would not equal a stored NaN in the last check.
        object["n"] = std::isfinite(number) ? bw::stored_json::Json(number) : bw::stored_json::Json(nullptr);
        object["i"] = integer;
        object["b"] = bytes.toBase64().toStdString();
        ASSERT_EQ(ours, object.dump());
        // A non-negative integer is parsed as unsigned though it was set as signed; nlohmann
        // compares the two by value, so they still match.
        ASSERT_EQ(bw::stored_json::Json::parse(ours), object);
    });
}

// A damaged preference file is read or moved aside, never a crash; what the store holds is
// written and read back unchanged.
TEST(PreferenceFileFuzz, RandomAndDamagedFilesOpenSafelyAndRoundTrip)
{
    QuietLog quiet;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    const std::string valid = R"({"brimwave.theme_mode":"sarRed","brimwave.map_last_zoom":13.5,"brimwave.n":3,)"
                              R"("brimwave.list":["a","b"],"brimwave.stored_contacts":"[]","other":{"x":[1,{}]}})";
    const int iterations = runFor(0xf11e, [&](std::mt19937_64 &random) {
        // Files moved aside in earlier steps go too, so each step starts with the damaged file
        // alone.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        {
            // The inner block closes the file, which flushes its buffer, before the store opens
            // the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const std::string text = mutate(random, valid);
            file.write(text.data(), qint64(text.size()));
        }
        QStringList keys;
        std::optional<std::string> zoom;
        {
            // The keys and the zoom are taken before the write, as the state the damaged file
            // gave. The block then ends this store, so the next one has to get its values from the
            // file.
            bw::PreferenceStore store(path);
            keys = store.keys();
            zoom = store.getJsonText(QStringLiteral("map_last_zoom"));
            store.setString(QStringLiteral("written"), QStringLiteral("yes"));
            ASSERT_TRUE(store.flush());
        }
        bw::PreferenceStore again(path);
        ASSERT_EQ(again.getString(QStringLiteral("written")), QStringLiteral("yes"));
        // If the damage cost the zoom its value, both sides are empty; a value that comes back on
        // reopening fails as much as one that is lost.
        ASSERT_EQ(again.getJsonText(QStringLiteral("map_last_zoom")), zoom);
        // The new key is expected on top of those found at first, once even if it was there
        // already. Both lists are sorted because the order of keys is not under test.
        keys.append(QStringLiteral("written"));
        keys.removeDuplicates();
        QStringList now = again.keys();
        keys.sort();
        now.sort();
        ASSERT_EQ(now, keys);
    });
    EXPECT_GT(iterations, 100);
}
