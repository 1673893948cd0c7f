// The stored texts of the message and contact lists are what every earlier version wrote and reads:
// a change of the writers or readers must leave them byte for byte the same. The lists are made
// from a fixed seed, so the same records come every run, and their texts are compared by digest.
#include "services/contact_storage_service.h"
#include "services/message_storage_service.h"

#include "support/await_task.h"
#include "support/temp_preference_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using bw::test::awaitTask;

namespace {

// Text with what a writer must escape or keep: quotes, backslashes, control characters, DEL,
// non-ASCII letters and emoji (with joiners and variation selectors).
QString randomText(QRandomGenerator &random, int maxLength)
{
    // Some pieces are several UTF-16 units long, the joined emoji 5, so maxLength counts pieces
    // and not characters. The order and number of pieces decide what a seed yields: changing the
    // table changes the digests.
    static const char16_t *const pieces[] = {u"a", u"Z", u"7", u" ", u"\"", u"\\", u"/", u"\n", u"\r", u"\t", u"\b",
                                             u"\f", u"\x01", u"\x1f", u"\x7f", u"é", u"Š", u"ž", u"€", u"🔥",
                                             u"🧑‍🚒", u"⚕️", u":", u",", u"{", u"]", u"\u2028", u"\u00a0"};
    // The upper bound is exclusive, hence the + 1: lengths run from 0, an empty text, to maxLength
    // itself.
    const int length = random.bounded(maxLength + 1);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
    return text;
}

// The length is random as well, so a key field asked for with 33 gets anything from 0 to 33 bytes.
// The records test the text format and need not be valid keys.
QByteArray randomBytes(QRandomGenerator &random, int maxLength)
{
    QByteArray bytes(random.bounded(maxLength + 1), '\0');
    for (char &byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

// Doubles of every form the writer may meet: integral ones, tiny and huge ones (exponent forms),
// negative zero, denormals, the extremes, and values with long fractions.
double randomDouble(QRandomGenerator &random)
{
    // Cases 0 to 6 come up once in ten each, and the default takes the other three.
    switch (random.bounded(10)) {
    case 0: return double(random.bounded(2000) - 1000);
    case 1: return -0.0;
    // The fraction is below 1 and the exponent at most 1019, so the result stays finite; at the
    // low end it can sink into the denormals.
    case 2: return std::ldexp(random.generateDouble(), random.bounded(-1070, 1020));
    case 3: return -std::ldexp(random.generateDouble(), random.bounded(-60, 60));
    case 4: return std::numeric_limits<double>::denorm_min() * random.bounded(1, 1000);
    case 5: return random.bounded(2) ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    // Gives 0 to 100 with at most five decimals: 0.46056904 becomes 4605690.4, is rounded to
    // 4605690 and ends as 46.0569.
    case 6: return std::round(random.generateDouble() * 1e7) / 1e5;
    default: return (random.generateDouble() - 0.5) * 360.0;
    }
}

std::optional<double> maybeDouble(QRandomGenerator &random)
{
    // One value in five is absent, and one in thirty of the rest is NaN. As NaN never equals
    // itself, the tests compare texts and not records.
    if (random.bounded(5) == 0)
        return std::nullopt;
    if (random.bounded(30) == 0)
        return std::nan(""); // stored as null
    return randomDouble(random);
}

qint64 randomEpochMs(QRandomGenerator &random)
{
    // Around now, far in the past (before 1970) and far ahead.
    switch (random.bounded(3)) {
    // Reaches at most about eleven and a half days past the fixed starting point; the real clock
    // is not used, as it would change the digest.
    case 0: return 1'700'000'000'000 + random.bounded(1'000'000'000);
    // bounded returns an int, so it is widened before the multiplication: 1'999'999'999 * 1000
    // does not fit in 32 bits. The earliest result is about 63 years before 1970.
    case 1: return -qint64(random.bounded(2'000'000'000)) * 1000 - random.bounded(1000);
    default: return qint64(random.bounded(2'000'000'000)) * 10'000 + random.bounded(1000);
    }
}

// Each draw moves the generator on, so adding, removing or reordering one changes the records
// after it and with them the expected size and digest.
QList<Message> randomMessages(QRandomGenerator &random, int count)
{
    QList<Message> messages;
    for (int i = 0; i < count; ++i) {
        // The id starts with 13 digits that differ for each i, so ids stay unique whatever random
        // text follows. The braces evaluate their initialisers in the order written, which fixes
        // the order of these draws.
        Message m{
            .id = QString::number(1'700'000'000'000 + i) + randomText(random, 6),
            .messageType = MessageType(MessageType::Member(random.bounded(3))),
            .senderPublicKeyPrefix = random.bounded(4) ? randomBytes(random, 8) : QByteArray(),
            .pathLen = random.bounded(-2, 70),
            .textType = MessageTextType::fromValue(random.bounded(3)),
            .senderTimestamp = qint64(random.bounded(-10, 2'000'000'000)) * (random.bounded(2) ? 1 : 3),
            .text = randomText(random, 60),
            .isSarMarker = random.bounded(2) == 1,
            .receivedAt = QDateTime::fromMSecsSinceEpoch(randomEpochMs(random)),
            .deliveryStatus = MessageDeliveryStatus(MessageDeliveryStatus::Member(random.bounded(5))),
            .isRead = random.bounded(2) == 1,
        };
        if (random.bounded(2))
            m.channelIdx = random.bounded(-1, 8);
        // Drawn apart from isSarMarker, so there are markers without a position and plain messages
        // with one.
        if (random.bounded(3) == 0)
            m.sarGpsCoordinates = LatLng{randomDouble(random), randomDouble(random)};
        if (random.bounded(2))
            m.senderName = randomText(random, 12);
        // These five fields are set together or left at their defaults together.
        if (random.bounded(2)) {
            // generate gives 32 unsigned bits, widened before the sign is applied, so tags go up
            // to 4294967295 either way, beyond a 32-bit int.
            m.expectedAckTag = qint64(random.generate()) * (random.bounded(2) ? 1 : -1);
            m.suggestedTimeoutMs = random.bounded(0, 100000);
            m.roundTripTimeMs = random.bounded(-5, 100000);
            m.deliveredAt = QDateTime::fromMSecsSinceEpoch(randomEpochMs(random));
            m.recipientPublicKey = randomBytes(random, 33);
        }
        messages.append(m);
    }
    return messages;
}

// Builds an object of up to three keys, possibly none. The nested choice is open only up to depth
// 2, so from depth 0 there are at most four levels of objects and the recursion ends.
nlohmann::ordered_json randomExtra(QRandomGenerator &random, int depth)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    const int keys = random.bounded(4);
    for (int k = 0; k < keys; ++k) {
        // The index at the end keeps keys apart: two empty random texts give "_0" and "_1" instead
        // of one overwriting the other.
        const std::string key = randomText(random, 8).toStdString() + "_" + std::to_string(k);
        switch (random.bounded(depth > 2 ? 3 : 4)) {
        case 0: object[key] = random.bounded(-1000, 1000); break;
        case 1: object[key] = randomDouble(random); break;
        // JSON has no number for NaN or infinity, so the writer's handling of them is tried inside
        // the nested data as well.
        case 2: object[key] = random.bounded(2) ? std::nan("") : -std::numeric_limits<double>::infinity(); break;
        default: object[key] = randomExtra(random, depth + 1); break;
        }
    }
    return object;
}

QList<Contact> randomContacts(QRandomGenerator &random, int count)
{
    QList<Contact> contacts;
    for (int i = 0; i < count; ++i) {
        // Half the contacts draw their type from 0 to 3 and the others use 99. lastAdvert can fall
        // to -5, and lastMod can pass 30 thousand million, well beyond 32 bits.
        Contact c{
            .publicKey = randomBytes(random, 33),
            .type = ContactType::fromValue(random.bounded(2) ? random.bounded(4) : 99),
            .flags = random.bounded(-3, 256),
            .outPathLen = random.bounded(-1, 66),
            .outPath = randomBytes(random, 64),
            .advName = randomText(random, 20),
            .lastAdvert = qint64(random.bounded(0, 2'000'000'000)) - 5,
            .advLat = random.bounded(-90'000'000, 90'000'000),
            .advLon = random.bounded(-180'000'000, 180'000'000),
            .lastMod = qint64(random.generate()) * 7,
        };
        // Two contacts in three have telemetry; its position and extra data are then drawn
        // separately, so either can be missing.
        if (random.bounded(3)) {
            ContactTelemetry t{
                .batteryPercentage = maybeDouble(random),
                .batteryMilliVolts = maybeDouble(random),
                .temperature = maybeDouble(random),
                .timestamp = QDateTime::fromMSecsSinceEpoch(randomEpochMs(random)),
                .humidity = maybeDouble(random),
                .pressure = maybeDouble(random),
            };
            if (random.bounded(2))
                t.gpsLocation = LatLng{randomDouble(random), randomDouble(random)};
            if (random.bounded(2))
                t.extraSensorData = randomExtra(random, 0);
            c.telemetry = t;
        }
        contacts.append(c);
    }
    return contacts;
}

// Hashes the UTF-8 bytes, so a short constant can stand for a text of several hundred thousand
// bytes. A mismatch shows only that something differs, which is why the tests print the start of
// the text with it.
QByteArray digest(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

} // namespace

TEST(StoredTextGolden, MessagesAreWrittenAsEverAndReadBackToTheSameText)
{
    bw::test::TempPreferenceStore prefs;
    QRandomGenerator random(20240611);
    const QList<Message> messages = randomMessages(random, 1000);
    awaitTask(MessageStorageService().saveMessages(messages));
    const QString text = prefs->getString(MessageStorageService::storageKey).value_or(QString());
    // Counts UTF-8 bytes, not QString units. This check and the digest do not stop the test, so
    // the round trip is still tried when the written form has changed.
    EXPECT_EQ(text.toUtf8().size(), 543043);
    EXPECT_EQ(digest(text).toStdString(), "0d0d63780c99d4a2767f960b5d2a1bf0d8c41d796adb25ff3af148ad4403fa40") << text.left(2000).toStdString();

    // What is read back is written again as the very same text.
    const QList<Message> loaded = awaitTask(MessageStorageService().loadMessages());
    // A dropped record would also change the text, but the count shows that cause directly.
    ASSERT_EQ(loaded.size(), messages.size());
    // Saves over the same key what was loaded from it, through new service objects, so the stored
    // text is what carries the data from one to the next.
    awaitTask(MessageStorageService().saveMessages(loaded));
    EXPECT_EQ(prefs->getString(MessageStorageService::storageKey), text);
}

TEST(StoredTextGolden, ContactsAreWrittenAsEverAndReadBackToTheSameText)
{
    bw::test::TempPreferenceStore prefs;
    QRandomGenerator random(20240612);
    const QList<Contact> contacts = randomContacts(random, 500);
    awaitTask(ContactStorageService().saveContacts(contacts));
    const QString text = prefs->getString(ContactStorageService::storageKey).value_or(QString());
    EXPECT_EQ(text.toUtf8().size(), 224018);
    EXPECT_EQ(digest(text).toStdString(), "5ef3030b6e103d359378e3403a55c870db5a05794c2ffde218406f1a23043c12") << text.left(2000).toStdString();

    const QList<Contact> loaded = awaitTask(ContactStorageService().loadContacts());
    // About one key in 34 is empty, so a list of 500 normally has several contacts with equal
    // keys, and each of them must come back.
    ASSERT_EQ(loaded.size(), contacts.size());
    awaitTask(ContactStorageService().saveContacts(loaded));
    EXPECT_EQ(prefs->getString(ContactStorageService::storageKey), text);
}
