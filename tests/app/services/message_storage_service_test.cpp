/*
 * Checks how a list of messages is turned into one JSON text in the preference store and read
 * back. Two sample messages, one with its fields filled and one nearly empty, are paired with the
 * exact text expected for them; other cases edit that text to see what the reader accepts. The
 * load and save helpers take no store argument, so a test creates its TempPreferenceStore first
 * and looks at the result through it. The tests also cover the size limit, the backup of
 * unreadable text, a failing store and a locale with a decimal comma.
 */
#include "services/message_storage_service.h"

#include "core/logging.h"
#include "support/await_task.h"
#include "support/comma_decimal_locale.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

#include <functional>

using bw::test::awaitTask;

namespace {

// The preference key that holds the whole list. Tests use it to plant raw text and to read what
// was written, and the backup keys begin with the same word.
const QString key = QStringLiteral("stored_messages");

// Every field that is stored holds a value, and the floats are integral, so the text shows that
// they keep their fraction.
Message fullMessage()
{
    // Some fields here are missing from the expected JSON: the SAR notes, emoji and colour, the
    // retry, echo and drawing fields and the flood flag. They hold non-default values so that the
    // round trip can show that they are dropped and not just empty from the start.
    return Message{
        .id = QStringLiteral("1700000000000_channel_sent"),
        .messageType = MessageType::channel,
        .senderPublicKeyPrefix = QByteArray::fromHex("0a1b2c3d4e5f"),
        .channelIdx = 0,
        .pathLen = 2,
        .textType = MessageTextType::signedPlain,
        .senderTimestamp = 1700000000,
        .text = QStringLiteral("S:🔥:0:46.00000,14.50000:Smoke"),
        .isSarMarker = true,
        .sarGpsCoordinates = LatLng{46.0, 14.5},
        .sarNotes = QStringLiteral("Smoke"),
        .sarCustomEmoji = QStringLiteral("🔥"),
        .sarColorIndex = 0,
        .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000000123),
        .senderName = QStringLiteral("Alpha"),
        .deliveryStatus = MessageDeliveryStatus::delivered,
        .expectedAckTag = 305419896,
        .suggestedTimeoutMs = 5000,
        .roundTripTimeMs = 1234,
        .deliveredAt = QDateTime::fromMSecsSinceEpoch(1700000001357),
        .recipientPublicKey = QByteArray(32, '\x01'),
        .retryAttempt = 5,
        .lastRetryAt = QDateTime::fromMSecsSinceEpoch(1700000000500),
        .usedFloodFallback = true,
        .isRead = true,
        .echoCount = 3,
        .firstEchoAt = QDateTime::fromMSecsSinceEpoch(1700000000600),
        .isDrawing = true,
        .drawingId = QStringLiteral("1700000000000"),
    };
}

// The comparison is by exact text, so key order and the lack of blanks matter. Byte arrays are
// written as base64: the six bytes 0a1b2c3d4e5f become "ChssPU5f", and the 32-byte key becomes 44
// characters. The position is split into two numbers, the message type and delivery status are
// written by name, and the text type is written as a number, 2 for signedPlain.
const QString fullMessageJson = QStringLiteral(
    R"({"id":"1700000000000_channel_sent","messageType":"channel","senderPublicKeyPrefix":"ChssPU5f",)"
    R"("channelIdx":0,"pathLen":2,"textType":2,"senderTimestamp":1700000000,)"
    R"("text":"S:🔥:0:46.00000,14.50000:Smoke","isSarMarker":true,"sarGpsLat":46.0,"sarGpsLon":14.5,)"
    R"("receivedAtMillis":1700000000123,"senderName":"Alpha","deliveryStatus":"delivered",)"
    R"("expectedAckTag":305419896,"suggestedTimeoutMs":5000,"roundTripTimeMs":1234,)"
    R"("deliveredAtMillis":1700000001357,"recipientPublicKey":"AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=",)"
    R"("isRead":true})");

// A system entry: the optional fields have no value and are written as null.
const Message bareMessage{
    .id = QStringLiteral("1700000000000_system_info"),
    .messageType = MessageType::system,
    .text = QStringLiteral("Connected"),
    .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
    .deliveryStatus = MessageDeliveryStatus::received,
};

// Not everything unset becomes null. The path length, text type and sender time are plain numbers
// and are written as 0, and the flags as false, while the empty byte arrays and the optional
// values are written as null.
const QString bareMessageJson = QStringLiteral(
    R"({"id":"1700000000000_system_info","messageType":"system","senderPublicKeyPrefix":null,)"
    R"("channelIdx":null,"pathLen":0,"textType":0,"senderTimestamp":0,"text":"Connected",)"
    R"("isSarMarker":false,"sarGpsLat":null,"sarGpsLon":null,"receivedAtMillis":1700000000000,)"
    R"("senderName":null,"deliveryStatus":"received","expectedAckTag":null,"suggestedTimeoutMs":null,)"
    R"("roundTripTimeMs":null,"deliveredAtMillis":null,"recipientPublicKey":null,"isRead":false})");

// An absent key and an empty stored text both come out as an empty string here, so tests that must
// tell them apart have to ask the store itself.
QString storedText(bw::test::TempPreferenceStore &prefs) { return prefs->getString(key).value_or(QString()); }

// Both helpers make a new service for each call. Nothing can pass from a save to a load inside one
// instance, so what is loaded has come from the store.
QList<Message> load() { return awaitTask(MessageStorageService().loadMessages()); }
void save(const QList<Message> &messages) { awaitTask(MessageStorageService().saveMessages(messages)); }

// The bare message's object with one piece of its text replaced (or removed with an empty `to`).
QString bareWith(const QString &from, const QString &to) { return QString(bareMessageJson).replace(from, to); }

} // namespace

TEST(MessageStorageService, StoresEveryKeyInOrderAndReadsItBack)
{
    bw::test::TempPreferenceStore prefs;
    bw::LogCapture log;
    save({fullMessage(), bareMessage});
    // The two objects are joined by a bare comma in the order they were passed, so this one
    // comparison fixes list order, key order and number format together.
    EXPECT_EQ(storedText(prefs), QLatin1Char('[') + fullMessageJson + QLatin1Char(',') + bareMessageJson + QLatin1Char(']'));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessageStorage] Saved 2 messages to storage")));

    const QList<Message> loaded = load();
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessageStorage] Loaded 2 messages from storage")));
    ASSERT_EQ(loaded.size(), 2);
    const Message &m = loaded[0];
    const Message original = fullMessage();
    EXPECT_EQ(m.id, original.id);
    EXPECT_EQ(m.messageType, MessageType::channel);
    EXPECT_EQ(m.senderPublicKeyPrefix, original.senderPublicKeyPrefix);
    // Channel 0 is a real value and must not turn into "no channel", which is what null stands for
    // in the second message.
    EXPECT_EQ(m.channelIdx, 0);
    EXPECT_EQ(m.pathLen, 2);
    EXPECT_EQ(m.textType, MessageTextType::signedPlain);
    EXPECT_EQ(m.senderTimestamp, 1700000000);
    EXPECT_EQ(m.text, original.text);
    EXPECT_TRUE(m.isSarMarker);
    EXPECT_EQ(m.sarGpsCoordinates, (LatLng{46.0, 14.5}));
    EXPECT_EQ(m.receivedAt.toMSecsSinceEpoch(), 1700000000123);
    // Kept in UTC on the storage path (no time-zone lookup per record); pages show it in local time.
    EXPECT_EQ(m.receivedAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(m.senderName, QStringLiteral("Alpha"));
    EXPECT_EQ(m.deliveryStatus, MessageDeliveryStatus::delivered);
    EXPECT_EQ(m.expectedAckTag, 305419896);
    EXPECT_EQ(m.suggestedTimeoutMs, 5000);
    EXPECT_EQ(m.roundTripTimeMs, 1234);
    // Stops here if the time is missing, because the next line dereferences it.
    ASSERT_TRUE(m.deliveredAt);
    EXPECT_EQ(m.deliveredAt->toMSecsSinceEpoch(), 1700000001357);
    EXPECT_EQ(m.recipientPublicKey, original.recipientPublicKey);
    EXPECT_TRUE(m.isRead);
    // Not stored: the holder derives the SAR and drawing fields again from the text.
    EXPECT_EQ(m.sarNotes, std::nullopt);
    EXPECT_EQ(m.sarCustomEmoji, std::nullopt);
    EXPECT_EQ(m.sarColorIndex, std::nullopt);
    EXPECT_EQ(m.retryAttempt, 0);
    EXPECT_EQ(m.lastRetryAt, std::nullopt);
    EXPECT_EQ(m.echoCount, 0);
    EXPECT_EQ(m.firstEchoAt, std::nullopt);
    EXPECT_FALSE(m.isDrawing);
    EXPECT_EQ(m.drawingId, std::nullopt);

    const Message &bare = loaded[1];
    // A null in the stored text comes back as an empty byte array for the prefix and the recipient
    // key, since these two fields are not optional values.
    EXPECT_TRUE(bare.senderPublicKeyPrefix.isEmpty());
    EXPECT_EQ(bare.channelIdx, std::nullopt);
    EXPECT_EQ(bare.sarGpsCoordinates, std::nullopt);
    EXPECT_EQ(bare.senderName, std::nullopt);
    EXPECT_EQ(bare.deliveredAt, std::nullopt);
    EXPECT_TRUE(bare.recipientPublicKey.isEmpty());
    // Saving what was loaded writes the same text again.
    const QString first = storedText(prefs);
    // Works although fields were dropped on the first pass, because those fields are not in the
    // text. It would fail if loading changed a value that is written, for example by turning an
    // empty key into something other than null.
    save(loaded);
    EXPECT_EQ(storedText(prefs), first);
}

TEST(MessageStorageService, KeepsTheLastThousand)
{
    bw::test::TempPreferenceStore prefs;
    QList<Message> messages;
    // One more than the limit: ids run from 0 to 1000, so the oldest, "0", has to go and "1"
    // becomes the first. The limit is applied on saving, as the logged count of 1000 shows.
    for (int i = 0; i < 1001; ++i)
        messages.append(Message{.id = QString::number(i), .text = QStringLiteral("m"), .receivedAt = QDateTime::fromMSecsSinceEpoch(i)});
    bw::LogCapture log;
    save(messages);
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessageStorage] Saved 1000 messages to storage")));
    const QList<Message> loaded = load();
    ASSERT_EQ(loaded.size(), 1000);
    EXPECT_EQ(loaded.front().id, QStringLiteral("1"));
    EXPECT_EQ(loaded.back().id, QStringLiteral("1000"));
}

TEST(MessageStorageService, EmptyAbsentAndClearedLists)
{
    bw::test::TempPreferenceStore prefs;
    bw::LogCapture log;
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [MessageStorage] No stored messages found")));

    // An empty text counts as nothing stored and not as broken JSON, so it gives the same notice
    // as an absent key. The log is cleared because that notice has already been seen once.
    prefs->setString(key, QString());
    log.clear();
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [MessageStorage] No stored messages found")));

    // Saving an empty list writes "[]" and does not remove the key. Loading it is then a success
    // with 0 messages, reported differently from a store with nothing in it.
    save({});
    EXPECT_EQ(storedText(prefs), QStringLiteral("[]"));
    log.clear();
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessageStorage] Loaded 0 messages from storage")));
}

TEST(MessageStorageService, ReadsDefaultsAndDropsOnlyUnreadableObjects)
{
    using Check = std::function<bool(const Message &)>;
    const Check received = [](const Message &m) { return m.deliveryStatus == MessageDeliveryStatus::received; };
    const Check contact = [](const Message &m) { return m.messageType == MessageType::contact; };
    // One edited object with the test its loaded message must pass. A case without a check expects
    // the object to be dropped.
    struct Case {
        const char *what;
        QString object;
        Check check; // empty: the object is unreadable
    };
    // Unknown or missing enum values fall back to a default, but a wrong JSON type drops the
    // object: latitude 46 is refused where 46.0 is read, and a path length of 0.0 is refused where
    // 0 is read. The out-of-range time still fits a signed 64-bit integer, so fitting is not
    // enough. The timeout 4294967296 is 2^32 and would become 0 if cut to 32 bits. When adding a
    // case, the text to replace must match bareMessageJson exactly, since otherwise the object
    // stays unchanged.
    const Case cases[] = {
        {"no deliveryStatus gives received", bareWith(QStringLiteral(R"("deliveryStatus":"received",)"), QString()), received},
        {"unknown deliveryStatus gives received", bareWith(QStringLiteral(R"("deliveryStatus":"received")"), QStringLiteral(R"("deliveryStatus":"lost")")), received},
        {"unknown messageType gives contact", bareWith(QStringLiteral(R"("messageType":"system")"), QStringLiteral(R"("messageType":"pigeon")")), contact},
        {"no messageType gives contact", bareWith(QStringLiteral(R"("messageType":"system",)"), QString()), contact},
        {"unknown textType gives plain", bareWith(QStringLiteral(R"("textType":0)"), QStringLiteral(R"("textType":7)")),
         [](const Message &m) { return m.textType == MessageTextType::plain; }},
        {"SAR position as floats", bareWith(QStringLiteral(R"("sarGpsLat":null,"sarGpsLon":null)"), QStringLiteral(R"("sarGpsLat":46.0,"sarGpsLon":14.5)")),
         [](const Message &m) { return m.sarGpsCoordinates == LatLng{46.0, 14.5}; }},
        {"no text", bareWith(QStringLiteral(R"("text":"Connected",)"), QString()), {}},
        {"null id", bareWith(QStringLiteral(R"("id":"1700000000000_system_info")"), QStringLiteral(R"("id":null)")), {}},
        {"SAR latitude as integer", bareWith(QStringLiteral(R"("sarGpsLat":null,"sarGpsLon":null)"), QStringLiteral(R"("sarGpsLat":46,"sarGpsLon":14.5)")), {}},
        {"pathLen as float", bareWith(QStringLiteral(R"("pathLen":0)"), QStringLiteral(R"("pathLen":0.0)")), {}},
        {"channelIdx as text", bareWith(QStringLiteral(R"("channelIdx":null)"), QStringLiteral(R"("channelIdx":"0")")), {}},
        {"prefix not base64", bareWith(QStringLiteral(R"("senderPublicKeyPrefix":null)"), QStringLiteral(R"("senderPublicKeyPrefix":"#?")")), {}},
        {"isRead as text", bareWith(QStringLiteral(R"("isRead":false)"), QStringLiteral(R"("isRead":"yes")")), {}},
        {"time out of range", bareWith(QStringLiteral(R"("receivedAtMillis":1700000000000)"), QStringLiteral(R"("receivedAtMillis":9000000000000000000)")), {}},
        {"timeout beyond int", bareWith(QStringLiteral(R"("suggestedTimeoutMs":null)"), QStringLiteral(R"("suggestedTimeoutMs":4294967296)")), {}},
        {"element is null", QStringLiteral("null"), {}},
        {"element is a number", QStringLiteral("5"), {}},
    };
    for (const Case &c : cases) {
        bw::test::TempPreferenceStore prefs;
        // The edited object comes first and an unchanged one follows, so a bad object must not
        // take its neighbour with it.
        prefs->setString(key, QLatin1Char('[') + c.object + QLatin1Char(',') + bareMessageJson + QLatin1Char(']'));
        bw::LogCapture log;
        const QList<Message> loaded = load();
        // An empty std::function converts to false, which is how the table marks an unreadable
        // object.
        const bool readable = bool(c.check);
        // Two messages if the edited object was read, one if it was dropped. This has to stop the
        // test on failure, because front() below would otherwise be the wrong message or none.
        ASSERT_EQ(loaded.size(), readable ? 2 : 1) << c.what;
        // Compares both ways: a dropped object must be logged, and one read with defaults must not
        // be reported as an error.
        EXPECT_EQ(log.containsPrefix(QStringLiteral("❌ [MessageStorage] Error parsing message from JSON: ")), !readable)
            << c.what;
        if (readable) {
            EXPECT_TRUE(c.check(loaded.front())) << c.what;
        }
    }
}

TEST(MessageStorageService, AnUnreadableListIsKeptAsideBeforeItIsOverwritten)
{
    // Three ways for the whole text to be unusable: JSON cut off in the middle, a valid object
    // where an array is expected, and a valid string.
    const QString texts[] = {QStringLiteral("[{\"id\":"), QStringLiteral("{}"), QStringLiteral("\"text\"")};
    for (const QString &text : texts) {
        bw::test::TempPreferenceStore prefs;
        prefs->setString(key, text);
        bw::LogCapture log;
        EXPECT_TRUE(load().isEmpty());
        EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [MessageStorage] Error loading messages: "))) << text.toStdString();
        // This save replaces the broken text under the main key, so from here on the original
        // survives only in the backup.
        save({bareMessage});
        EXPECT_EQ(storedText(prefs), QLatin1Char('[') + bareMessageJson + QLatin1Char(']'));
        QStringList backups;
        // The backup key has an ending that the test cannot know, so it is found by its beginning.
        for (const QString &k : prefs->keys()) {
            if (k.startsWith(QStringLiteral("stored_messages_unreadable_")))
                backups.append(k);
        }
        // Exactly one copy is expected after the load and the save together. The check also guards
        // front() on the next line.
        ASSERT_EQ(backups.size(), 1) << text.toStdString();
        EXPECT_EQ(prefs->getString(backups.front()), text);
    }
}

TEST(MessageStorageService, AnUnusableStoreLosesNothing)
{
    bw::test::TempPreferenceStore prefs;
    save({bareMessage});
    const QString before = storedText(prefs);
    // From here on the store refuses its work. Both helpers must still return normally, with the
    // problem visible only in the log; an error passed on would end the test at that call.
    prefs->setFailing(true);
    bw::LogCapture log;
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [MessageStorage] Error loading messages: ")));
    // Saves a different message on purpose. If any part of it got through, the stored text would
    // differ from the one noted before.
    save({fullMessage()});
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [MessageStorage] Error saving messages: ")));
    // The store has to work again before its content can be compared.
    prefs->setFailing(false);
    EXPECT_EQ(storedText(prefs), before);
}

TEST(MessageStorageService, WritesAndReadsTheSameTextUnderACommaLocale)
{
    bw::test::TempPreferenceStore prefs;
    // Under such a locale, C number formatting writes 46.05143 as "46,05143", which would break
    // the JSON, and C parsing stops at the point and yields 46. The object must exist before the
    // save and stay alive until after the load, so that both directions are covered.
    bw::test::CommaDecimalLocale locale;
    ASSERT_TRUE(locale.active()) << "no German or French locale installed";
    Message message = fullMessage();
    // A real fraction and a negative number are used, because 46.0 would look the same after its
    // fraction had been lost on reading.
    message.sarGpsCoordinates = LatLng{46.05143, -14.5};
    save({message});
    EXPECT_TRUE(storedText(prefs).contains(QStringLiteral(R"("sarGpsLat":46.05143,"sarGpsLon":-14.5,)")));
    const QList<Message> loaded = load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.front().sarGpsCoordinates, (LatLng{46.05143, -14.5}));
}
