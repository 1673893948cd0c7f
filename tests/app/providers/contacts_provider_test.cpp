/*
 * Checks how the contact list is loaded, merged, counted, sorted, removed and saved, driving a
 * real ContactsProvider against a temporary preference store and a clock moved by hand. Small
 * builders make contacts whose keys and names follow from a number, and the fixture counts the
 * provider's change signals. A typical test feeds contacts or telemetry in, looks a contact up
 * again, and compares both the list and the number of signals. Saving is deferred, so a test that
 * looks at stored data must let the event loop run first. Restarts are imitated by a second
 * provider reading the same store.
 */
#include "providers/contacts_provider.h"

#include "core/clock.h"
#include "core/logging.h"
#include "services/contact_storage_service.h"
#include "support/await_task.h"
#include "support/change_counter.h"
#include "support/temp_preference_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using bw::test::awaitTask;
using bw::test::ChangeCounter;

namespace {

// The second number goes into byte 6, the seventh byte, just past the six-byte prefix that
// telemetry is matched by. So keyOf(1, 1) and keyOf(1, 2) are different keys with the same prefix
// 01 11 11 11 11 11. Moving it to a lower index would break the prefix test.
QByteArray keyOf(int first, int second = 0)
{
    QByteArray key(32, '\x11');
    key[0] = static_cast<char>(first);
    key[6] = static_cast<char>(second);
    return key;
}

const QByteArray zeroKey(32, '\0');

// The name depends on the first number alone, so two nodes that differ only in the second share a
// name and must be told apart by key.
Contact node(int first, ContactType type = ContactType::chat, qint64 lastAdvert = 1'700'000'000, int second = 0)
{
    return Contact{
        .publicKey = keyOf(first, second),
        .type = type,
        .advName = QStringLiteral("Node ") + QString::number(first),
        .lastAdvert = lastAdvert,
    };
}

// Works on its own copy, so one node can be placed several times. Coordinates are in millionths of
// a degree: 46'010'000 is read back as 46.01.
Contact at(Contact contact, int latE6, int lonE6, qint64 lastAdvert)
{
    contact.advLat = latE6;
    contact.advLon = lonE6;
    contact.lastAdvert = lastAdvert;
    return contact;
}

// Channel 1, temperature 22.5 °C.
const QByteArray temperaturePayload = QByteArray::fromHex("016700e1");

QStringList names(const QList<Contact> &contacts)
{
    QStringList result;
    for (const Contact &contact : contacts)
        result.append(contact.advName);
    return result;
}

// Saves of a burst run on the next event-loop turn.
void flushSaves()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Flushes first, because a read straight after a change could miss a save that is still pending.
// It reads through a storage service of its own, so the result shows what was written and not what
// the provider holds in memory.
QList<Contact> stored()
{
    flushSaves();
    return awaitTask(ContactStorageService().loadContacts());
}

// Member order matters. The store and the clock are in place before the provider is built, since
// its constructor stamps the public channel with the current time. The counter comes last, so it
// starts with a finished provider.
class ContactsProviderTest : public ::testing::Test {
protected:
    bw::test::TempPreferenceStore prefs;
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    ContactsProvider provider;
    ChangeCounter changes{provider};

    // Returns a copy, so a result kept in a variable is a snapshot that later updates do not
    // change. An unknown key gives nullopt.
    std::optional<Contact> find(const QByteArray &key) const
    {
        for (const Contact &contact : provider.contacts()) {
            if (contact.publicKey == key)
                return contact;
        }
        return std::nullopt;
    }
};

TEST_F(ContactsProviderTest, StartsWithThePublicChannelOnly)
{
    const QList<Contact> contacts = provider.contacts();
    ASSERT_EQ(contacts.size(), 1);
    const Contact &channel = contacts.first();
    EXPECT_EQ(channel.publicKey, zeroKey);
    EXPECT_EQ(channel.advName, QStringLiteral("Public Channel"));
    EXPECT_EQ(channel.type, ContactType::channel);
    EXPECT_EQ(channel.outPathLen, 0);
    EXPECT_EQ(channel.outPath, QByteArray(64, '\0'));
    // Exact equality is possible because the manual clock stands still until a test advances it.
    EXPECT_EQ(channel.lastAdvert, clock.nowSecs());
    EXPECT_FALSE(channel.isNew);
    EXPECT_FALSE(provider.isInitialized());
    EXPECT_EQ(provider.newContactsCount(), 0);
}

TEST_F(ContactsProviderTest, EarlyLoadSkipsAStoredPublicChannelAndRunsOnce)
{
    Contact storedChannel = node(0, ContactType::channel);
    // The stored channel gets the public channel's key but another name, so the skip has to go by
    // the key. Three contacts are saved and two count as loaded.
    storedChannel.publicKey = zeroKey;
    storedChannel.advName = QStringLiteral("Old channel");
    awaitTask(ContactStorageService().saveContacts({node(1), storedChannel, node(2)}));

    bw::LogCapture log;
    awaitTask(provider.initializeEarly());
    EXPECT_TRUE(provider.isInitialized());
    // One signal covers the whole load, not one per contact. Taking the count also resets it, so
    // the check after the second call sees only what that call caused.
    EXPECT_EQ(changes.take(), 1);
    EXPECT_EQ(names(provider.contacts()),
              (QStringList{QStringLiteral("Public Channel"), QStringLiteral("Node 1"), QStringLiteral("Node 2")}));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [ContactsProvider] Early loaded 2 persisted contacts")));

    awaitTask(provider.initializeEarly());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(provider.contacts().size(), 3);
}

TEST_F(ContactsProviderTest, EarlyLoadWithAFailingStoreStillEnds)
{
    // With the list emptied first, the public channel found at the end must have been put back by
    // the load itself, even though the store failed.
    provider.clearContacts();
    prefs->setFailing(true);
    awaitTask(provider.initializeEarly());
    EXPECT_TRUE(provider.isInitialized());
    EXPECT_EQ(names(provider.contacts()), QStringList{QStringLiteral("Public Channel")});
}

TEST_F(ContactsProviderTest, TheRadiosOwnKeyIsIgnoredOnlyWhenKnown)
{
    bw::LogCapture log;
    provider.addOrUpdateContact(node(1), keyOf(1));
    EXPECT_EQ(provider.contacts().size(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [ContactsProvider] Ignoring contact with device's own public key: Node 1")));

    // The same contact is accepted once no device key is passed, so the exclusion depends on that
    // argument alone.
    provider.addOrUpdateContact(node(1));
    EXPECT_EQ(provider.contacts().size(), 2);

    provider.addContacts({node(2), node(3)}, keyOf(2));
    EXPECT_TRUE(log.contains(QStringLiteral("ℹ️ [ContactsProvider] Excluded 1 contact(s) matching device public key")));
    // The public channel sits at index 0, so mid(1) leaves just the added contacts. Node 2 was
    // dropped without affecting Node 3 from the same list.
    EXPECT_EQ(names(provider.contacts()).mid(1), (QStringList{QStringLiteral("Node 1"), QStringLiteral("Node 3")}));
}

// The radio's records carry no telemetry: a report keeps what a ping fetched a moment ago.
TEST_F(ContactsProviderTest, AReportKeepsNewFlagHistoryAndTelemetry)
{
    provider.addOrUpdateContact(at(node(1), 46'000'000, 14'000'000, 1'700'000'000));
    EXPECT_EQ(provider.newContactsCount(), 1);
    EXPECT_EQ(changes.take(), 1);
    provider.updateTelemetry(keyOf(1).first(6), temperaturePayload);
    ASSERT_TRUE(find(keyOf(1))->telemetry);
    // The last two payload bytes, 00e1, are 225 in tenths of a degree, hence 22.5.
    EXPECT_EQ(find(keyOf(1))->telemetry->temperature, 22.5);

    // Moved about 1.1 km: a second history entry, newest first.
    provider.addOrUpdateContact(at(node(1), 46'010'000, 14'000'000, 1'700'000'100));
    const auto merged = find(keyOf(1));
    EXPECT_TRUE(merged->isNew);
    // The second report updates a contact that is already flagged as new, so the count stays at 1.
    EXPECT_EQ(provider.newContactsCount(), 1);
    ASSERT_TRUE(merged->telemetry);
    EXPECT_EQ(merged->telemetry->temperature, 22.5);
    ASSERT_EQ(merged->advertHistory.size(), 2);
    EXPECT_EQ(merged->advertHistory.first().location, (LatLng{46.01, 14.0}));
    EXPECT_EQ(merged->advertHistory.first().timestamp, QDateTime::fromSecsSinceEpoch(1'700'000'100));
}

TEST_F(ContactsProviderTest, HistoryGrowsOnlyWithRealMoves)
{
    // A position of 0, 0 adds no history entry.
    provider.addOrUpdateContact(at(node(1), 0, 0, 1'700'000'000));
    EXPECT_TRUE(find(keyOf(1))->advertHistory.isEmpty());
    provider.addOrUpdateContact(at(node(1), 46'000'000, 14'000'000, 1'700'000'000));
    // One millionth of a degree of latitude is about 11 cm. The later advert time alone does not
    // add an entry, so the history stays at one.
    provider.addOrUpdateContact(at(node(1), 46'000'001, 14'000'000, 1'700'000'030));
    EXPECT_EQ(find(keyOf(1))->advertHistory.size(), 1);
}

// On connect and on every refresh: the list replaces each contact but keeps the telemetry and the
// position history that its records do not carry.
TEST_F(ContactsProviderTest, AContactListReplacesContactsButKeepsTelemetryAndHistory)
{
    provider.addOrUpdateContact(at(node(1), 46'000'000, 14'000'000, 1'700'000'000));
    provider.updateTelemetry(keyOf(1), temperaturePayload);
    changes.take();

    Contact fromList = at(node(1), 46'000'000, 14'000'000, 1'700'000'500);
    fromList.advName = QStringLiteral("Renamed");
    provider.addContacts({fromList, node(2)});
    EXPECT_EQ(changes.take(), 1);
    const auto replaced = find(keyOf(1));
    // A contact list clears the new flag that the single report had set, and Node 2, first seen
    // through the list, is not counted either.
    EXPECT_EQ(replaced->advName, QStringLiteral("Renamed"));
    EXPECT_FALSE(replaced->isNew);
    EXPECT_EQ(replaced->advertHistory.size(), 1);
    ASSERT_TRUE(replaced->telemetry);
    EXPECT_EQ(replaced->telemetry->temperature, 22.5);
    // Index 0 is the renamed contact here, because the public channel is not saved.
    ASSERT_TRUE(stored().at(0).telemetry);
    EXPECT_EQ(provider.newContactsCount(), 0);
    // Replaced in place: first-seen order stays.
    EXPECT_EQ(names(provider.contacts()).mid(1), (QStringList{QStringLiteral("Renamed"), QStringLiteral("Node 2")}));

    // An empty list still signals a change once.
    provider.addContacts({});
    EXPECT_EQ(changes.take(), 1);
}

TEST_F(ContactsProviderTest, NewChannelsAreNeverCounted)
{
    provider.addOrUpdateContact(node(1, ContactType::channel));
    provider.addOrUpdateContact(node(2, ContactType::repeater));
    // Both contacts are new, but only the repeater counts.
    EXPECT_EQ(provider.newContactsCount(), 1);
    changes.take();
    provider.markAllAsViewed();
    EXPECT_EQ(provider.newContactsCount(), 0);
    EXPECT_EQ(changes.take(), 1);
    EXPECT_TRUE(find(keyOf(1))->isNew); // a channel keeps its flag
    provider.markAllAsViewed();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ContactsProviderTest, TelemetryGoesToTheFirstContactMatchingTheSixBytePrefix)
{
    // Same first 6 key bytes, different 7th.
    provider.addOrUpdateContact(node(1, ContactType::chat, 1'700'000'000, 1));
    provider.addOrUpdateContact(node(1, ContactType::chat, 1'700'000'000, 2));
    provider.addOrUpdateContact(node(3));
    changes.take();

    bw::LogCapture log;
    // Five bytes are too short to match, although both Node 1 keys begin with them.
    provider.updateTelemetry(keyOf(1).first(5), temperaturePayload);
    EXPECT_TRUE(log.contains(QStringLiteral("  ❌ Contact not found for this prefix")));
    EXPECT_EQ(changes.count(), 0);

    // The prefix is cut from the second contact's key, yet the first one listed gets the reading,
    // since six bytes cannot tell the two apart.
    provider.updateTelemetry(keyOf(1, 2).first(6), temperaturePayload);
    EXPECT_EQ(changes.take(), 1);
    EXPECT_TRUE(find(keyOf(1, 1))->telemetry);
    EXPECT_FALSE(find(keyOf(1, 2))->telemetry);
    EXPECT_FALSE(find(keyOf(3))->telemetry);
    EXPECT_TRUE(log.contains(QStringLiteral("  Public key prefix (hex): 01:11:11:11:11:11")));

    // The new telemetry replaces the old whole, and is stored.
    provider.updateTelemetry(keyOf(1), QByteArray::fromHex("026864"));
    // The full key passed here has 0 in its seventh byte and equals neither contact's key, so the
    // match still rests on the first six bytes. The humidity byte 64 is 100 in half percents,
    // giving 50.0, and the earlier temperature is gone.
    const auto updated = find(keyOf(1, 1));
    EXPECT_FALSE(updated->telemetry->temperature);
    EXPECT_EQ(updated->telemetry->humidity, 50.0);
    EXPECT_EQ(stored().at(0).telemetry->humidity, 50.0);
}

TEST_F(ContactsProviderTest, ClearingRemovesThePublicChannelUntilChannelsAreRead)
{
    provider.addOrUpdateContact(node(1));
    provider.clearContacts();
    EXPECT_TRUE(provider.contacts().isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    // One signal for the add and one for the clear.
    EXPECT_EQ(changes.take(), 2);

    // Reading the channels puts the public channel back into the list as a side effect, without a
    // change signal. roomsAndChannels does the same after the second clear.
    EXPECT_EQ(names(provider.channels()), QStringList{QStringLiteral("Public Channel")});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(provider.contacts().size(), 1);

    provider.clearContacts();
    EXPECT_EQ(names(provider.roomsAndChannels()), QStringList{QStringLiteral("Public Channel")});
}

TEST_F(ContactsProviderTest, TypeListsAreNewestFirst)
{
    // The advert times are deliberately out of step with the insertion order, so a list left
    // unsorted would fail.
    provider.addContacts({
        node(1, ContactType::chat, 100),
        node(2, ContactType::room, 300),
        node(3, ContactType::chat, 500),
        node(4, ContactType::repeater, 200),
        node(5, ContactType::channel, 400),
        node(6, ContactType::room, 600),
    });
    EXPECT_EQ(names(provider.chatContacts()), (QStringList{QStringLiteral("Node 3"), QStringLiteral("Node 1")}));
    EXPECT_EQ(names(provider.repeaters()), QStringList{QStringLiteral("Node 4")});
    EXPECT_EQ(names(provider.rooms()), (QStringList{QStringLiteral("Node 6"), QStringLiteral("Node 2")}));
    // The public channel was made "now", after every advert here.
    EXPECT_EQ(names(provider.channels()), (QStringList{QStringLiteral("Public Channel"), QStringLiteral("Node 5")}));
    EXPECT_EQ(names(provider.roomsAndChannels()),
              (QStringList{QStringLiteral("Public Channel"), QStringLiteral("Node 6"), QStringLiteral("Node 5"),
                           QStringLiteral("Node 2")}));
}

TEST_F(ContactsProviderTest, ContactsWithLocationKeepMapOrder)
{
    provider.addContacts({at(node(1), 46'000'000, 14'000'000, 10), node(2), at(node(3), 45'000'000, 13'000'000, 20)});
    // Node 1 has the older advert and still comes first, so this list is not sorted by time. Node
    // 2 has no position and is left out.
    EXPECT_EQ(names(provider.contactsWithLocation()), (QStringList{QStringLiteral("Node 1"), QStringLiteral("Node 3")}));
}

TEST_F(ContactsProviderTest, RemovingWaitsForTheRadio)
{
    provider.addOrUpdateContact(node(1));
    provider.addOrUpdateContact(node(2));
    changes.take();

    QByteArray removedFromRadio;
    auto task = provider.removeContact(node(1).publicKeyHex(), [&](QByteArray key) -> QCoro::Task<> {
        removedFromRadio = key;
        co_await bw::delay(500);
    });
    // The removal runs up to the callback's delay before anything awaits it, so the radio already
    // has the key while the contact is still listed and nothing has been signalled.
    EXPECT_EQ(removedFromRadio, keyOf(1));
    EXPECT_TRUE(find(keyOf(1)));
    EXPECT_EQ(changes.count(), 0);

    // Ends the callback's 500 ms wait. Without this step the task could not finish, as the manual
    // clock does not move by itself.
    clock.advance(500);
    awaitTask(std::move(task));
    EXPECT_FALSE(find(keyOf(1)));
    EXPECT_EQ(changes.take(), 1);
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().publicKey, keyOf(2));

    // A key that is not listed never reaches the radio.
    bool called = false;
    awaitTask(provider.removeContact(node(9).publicKeyHex(), [&](QByteArray) -> QCoro::Task<> {
        called = true;
        co_return;
    }));
    EXPECT_FALSE(called);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ContactsProviderTest, AFailedRadioRemovalKeepsTheContact)
{
    provider.addOrUpdateContact(node(1));
    changes.take();
    EXPECT_THROW(awaitTask(provider.removeContact(node(1).publicKeyHex(),
                                                  [](QByteArray) -> QCoro::Task<> {
                                                      throw std::runtime_error("radio refused");
                                                      // Never reached, but it makes the lambda a
                                                      // coroutine. The exception is then carried by the
                                                      // returned task and rethrown when that is awaited,
                                                      // instead of leaving the call directly.
                                                      co_return;
                                                  })),
                 std::runtime_error);
    EXPECT_TRUE(find(keyOf(1)));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(ContactsProviderTest, StorageKeepsTheLast500WithoutThePublicChannel)
{
    QList<Contact> many;
    for (int i = 0; i < 501; ++i) {
        Contact contact = node(1);
        // The index is split over two key bytes because one byte holds only 256 values: 300
        // becomes 2c and 01, while the low byte alone would give 44 and 300 the same key.
        contact.publicKey[1] = static_cast<char>(i & 0xff);
        contact.publicKey[2] = static_cast<char>(i >> 8);
        contact.advName = QString::number(i);
        many.append(contact);
    }
    provider.addContacts(many);
    EXPECT_EQ(provider.contacts().size(), 502);

    const QList<Contact> saved = stored();
    // Of the 501 contacts the oldest entry in list order, "0", is dropped, leaving "1" to "500".
    // The limit applies to storage only; the list in memory keeps 502 with the public channel.
    ASSERT_EQ(saved.size(), 500);
    EXPECT_EQ(saved.first().advName, QStringLiteral("1"));
    EXPECT_EQ(saved.last().advName, QStringLiteral("500"));

    ContactsProvider restarted;
    awaitTask(restarted.initializeEarly());
    const QList<Contact> contacts = restarted.contacts();
    ASSERT_EQ(contacts.size(), 501);
    EXPECT_TRUE(contacts.first().isPublicChannel());
    EXPECT_EQ(contacts.at(1).advName, QStringLiteral("1"));
}

TEST_F(ContactsProviderTest, ARestartKeepsTelemetryButNotHistoryOrNewFlag)
{
    provider.addOrUpdateContact(at(node(1), 46'000'000, 14'000'000, 1'700'000'000));
    provider.updateTelemetry(keyOf(1), temperaturePayload);
    // The save has to reach the store before the second provider reads it, otherwise the restart
    // would find old data.
    flushSaves();

    ContactsProvider restarted;
    awaitTask(restarted.initializeEarly());
    const QList<Contact> contacts = restarted.contacts();
    ASSERT_EQ(contacts.size(), 2);
    const Contact &back = contacts.at(1);
    EXPECT_EQ(back.telemetry->temperature, 22.5);
    EXPECT_TRUE(back.advertHistory.isEmpty());
    EXPECT_FALSE(back.isNew);
    EXPECT_EQ(restarted.newContactsCount(), 0);
}

} // namespace

TEST_F(ContactsProviderTest, ARecordWithTelemetryOfItsOwnReplacesTheOld)
{
    provider.addOrUpdateContact(node(1));
    provider.updateTelemetry(keyOf(1), temperaturePayload);
    // Sample data brings its own readings.
    Contact withOwn = node(1);
    // Only the battery level is set, so the missing temperature at the end proves that the old
    // reading is replaced whole and not merged field by field.
    withOwn.telemetry = ContactTelemetry{.batteryPercentage = 80.0, .timestamp = clock.now()};
    provider.addContacts({withOwn});
    EXPECT_EQ(find(keyOf(1))->telemetry->batteryPercentage, 80.0);
    EXPECT_EQ(find(keyOf(1))->telemetry->temperature, std::nullopt);
}
