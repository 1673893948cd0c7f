/*
 * Exercises the message list as a whole: what is let in, what a text turns into, how entries are
 * read and what survives a restart. A received text is checked against the list, decoded if it is
 * a marker or drawing, announced and saved; own messages are not announced. Saves wait for the end
 * of the turn, so a test calls flushSaves before it counts writes. A restart puts a new provider
 * on the same store, which separates stored state from memory. The drawing tests run a second
 * provider beside it, linked through the drawing ids that messages carry.
 */
#include "messages_test_support.h"

#include "l10n/app_localizations.h"
#include "providers/drawing_provider.h"
#include "utils/drawing_message_parser.h"
#include "utils/sar_message_parser.h"

#include <nlohmann/json.hpp>

using namespace messages_test;

namespace {

// Built by the codec itself, so the text does not have to be kept in step with the format by hand.
// Its position and note come back in the marker, alert and restart checks below.
const QString fireText = SarMessageParser::createSarMessage(QStringLiteral("🔥"), 0, LatLng{46.05, 14.5}, QStringLiteral("Smoke"));

nlohmann::json storedMessages(bw::test::TempPreferenceStore &prefs)
{
    // A missing entry reads as an empty array, so size checks work before the first save.
    return nlohmann::json::parse(prefs->getString(QStringLiteral("stored_messages")).value_or(QStringLiteral("[]")).toStdString());
}

// Keeps the list order, so one comparison covers which messages are there and in what sequence.
QStringList ids(const QList<Message> &messages)
{
    QStringList result;
    for (const Message &message : messages)
        result.append(message.id);
    return result;
}

} // namespace

// --- Duplicates ----------------------------------------------------------------------------------

struct DuplicateCase {
    const char *name;
    Message listed;
    bool listedIsOwn; // added through addSentMessage
    Message incoming;
    bool dropped;
};

class DuplicateRule : public MessagesFixture, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateRule, DropsOnlyReceivedCopiesOfListedMessages)
{
    const DuplicateCase &c = GetParam();
    if (c.listedIsOwn)
        provider->addSentMessage(c.listed);
    else
        provider->addMessage(c.listed);
    // Saves the listed message before the baseline is taken; otherwise its own write would be
    // counted against the incoming one.
    flushSaves();
    const int writes = prefs->writeCount();
    const auto shown = platform.shown.size();
    const int unread = provider->unreadCount();

    const int changes = changesDuring([&] { provider->addMessage(c.incoming); });
    // A save wrongly requested for a dropped copy would still be waiting; this makes it show in
    // the write count.
    flushSaves();

    if (c.dropped) {
        EXPECT_EQ(provider->messages().size(), 1);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(prefs->writeCount(), writes) << "a dropped duplicate is not saved";
        EXPECT_EQ(platform.shown.size(), shown) << "a dropped duplicate is not announced";
        EXPECT_EQ(provider->unreadCount(), unread);
        EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] Duplicate message detected, skipping: ") + c.incoming.id));
    } else {
        EXPECT_EQ(provider->messages().size(), 2);
        EXPECT_EQ(changes, 1);
    }
}

// A direct copy is recognised by sender, timestamp and text together: changing 100 to 101, one
// character or the key prefix lets it in. For channel messages the channel number counts and the
// sender name does not, so the same text from Alpha and Charlie is one message. The last case is
// an own channel message heard again under another sender's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateRule,
    ::testing::Values(
        DuplicateCase{"sameDirect", receivedDirect("a", "hello", 100), false, receivedDirect("b", "hello", 100), true},
        DuplicateCase{"otherSender", receivedDirect("a", "hello", 100), false,
                      receivedDirect("b", "hello", 100, prefixOf('\x0b')), false},
        DuplicateCase{"otherTimestamp", receivedDirect("a", "hello", 100), false, receivedDirect("b", "hello", 101), false},
        DuplicateCase{"otherText", receivedDirect("a", "hello", 100), false, receivedDirect("b", "hello!", 100), false},
        DuplicateCase{"sameChannelOtherSenderName", receivedChannel("a", "hi", 1, 100, "Alpha"), false,
                      receivedChannel("b", "hi", 1, 100, "Charlie"), true},
        DuplicateCase{"otherChannel", receivedChannel("a", "hi", 1, 100), false, receivedChannel("b", "hi", 2, 100), false},
        DuplicateCase{"channelVersusDirect", receivedChannel("a", "hi", 0, 100), false, receivedDirect("b", "hi", 100), false},
        DuplicateCase{"echoOfOwnChannelMessage", outgoing("own", "hi", MessageType::channel, 100), true,
                      receivedChannel("b", "hi", 0, 100, "Relay"), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MessagesFixture, OutgoingMessagesAreNeverDuplicates)
{
    const Message message = outgoing("own", "hello");
    provider->addSentMessage(message);
    // The very same message, id included, is added twice and both entries stay.
    provider->addSentMessage(message);
    ASSERT_EQ(provider->messages().size(), 2);
    EXPECT_EQ(provider->messages().at(1).deliveryStatus, MessageDeliveryStatus::sending);
    EXPECT_TRUE(provider->messages().at(1).isRead);
}

TEST_F(MessagesFixture, AReceivedMessageHandedToTheSendPathCanStillBeADuplicate)
{
    provider->addMessage(receivedDirect("a", "hello", 100));
    // The exemption from the duplicate check goes by the message, not by the method it came
    // through: this one is a received message.
    provider->addSentMessage(receivedDirect("b", "hello", 100));
    EXPECT_EQ(provider->messages().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] Duplicate sent message detected, skipping: b")));
}

TEST_F(MessagesFixture, BulkAddSkipsDuplicatesWithinTheSameCall)
{
    // Message b has the sender, text and timestamp of a, which was added a moment earlier in this
    // call, so the check must see the list as it grows.
    provider->addMessages({receivedDirect("a", "x", 1), receivedDirect("b", "x", 1), outgoing("c", "x")});
    EXPECT_EQ(ids(provider->messages()), QStringList({"a", "c"}));
    EXPECT_TRUE(log.contains(QStringLiteral("📥 [MessagesProvider] Added 2 messages, skipped 1 duplicates")));
    EXPECT_TRUE(platform.shown.empty()) << "sample data is not announced";
}

// --- SAR markers and notifications ---------------------------------------------------------------

TEST_F(MessagesFixture, AReceivedSarTextBecomesAMarkerAndAsksOnlyForTheSarNotification)
{
    provider->addMessage(receivedChannel("sar1", fireText));

    const Message message = provider->messages().at(0);
    EXPECT_TRUE(message.isSarMarker);
    EXPECT_EQ(message.sarNotes, QStringLiteral("Smoke"));
    ASSERT_EQ(provider->fireMarkers().size(), 1);
    EXPECT_EQ(provider->sarMarkers().size(), 1);
    EXPECT_TRUE(provider->foundPersonMarkers().isEmpty());
    // One notification in all: the alert takes the place of the ordinary message notification.
    ASSERT_EQ(platform.shown.size(), 1u);
    EXPECT_EQ(platform.shown[0].title, QStringLiteral("SAR ALERT: Alpha"));
    // Coordinates have five decimals, and the note follows on a line of its own.
    EXPECT_EQ(platform.shown[0].body, QStringLiteral("46.05000, 14.50000\nSmoke"));
    EXPECT_TRUE(log.contains(QStringLiteral("🔔 [MessagesProvider] Triggering SAR notification for Fire")));
    EXPECT_TRUE(log.contains(QStringLiteral("   Coordinates: 46.05000, 14.50000")));
    EXPECT_FALSE(log.contains(QStringLiteral("🔔 [MessagesProvider] Triggering message notification")));
}

TEST_F(MessagesFixture, AnOwnSarTextAddsTheMarkerAndAnnouncesNothing)
{
    // An own text yields a marker just as a received one does; the notification depends on the
    // message being received.
    provider->addSentMessage(outgoing("own", fireText, MessageType::channel));
    EXPECT_EQ(provider->fireMarkers().size(), 1);
    EXPECT_TRUE(platform.shown.empty());
}

TEST_F(MessagesFixture, AnSTextTheCodecRejectsIsAnOrdinaryMessage)
{
    // The prefix alone does not make a marker; a text that fails to decode keeps its normal
    // notification.
    provider->addMessage(receivedChannel("m", QStringLiteral("S:not a marker")));
    EXPECT_FALSE(provider->messages().at(0).isSarMarker);
    EXPECT_TRUE(provider->sarMarkers().isEmpty());
    ASSERT_EQ(platform.shown.size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("🔔 [MessagesProvider] Triggering message notification")));
}

TEST_F(MessagesFixture, DeletingASarMessageRemovesItsMarker)
{
    provider->addMessage(receivedChannel("sar1", fireText));
    // Markers have no life of their own: removing the message takes its marker along.
    provider->deleteMessage(QStringLiteral("sar1"));
    EXPECT_TRUE(provider->messages().isEmpty());
    EXPECT_TRUE(provider->sarMarkers().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("🗑️ [MessagesProvider] Message sar1 deleted")));
    EXPECT_EQ(changesDuring([&] { provider->deleteMessage(QStringLiteral("nope")); }), 0);
}

struct NotificationCase {
    const char *name;
    Message message;
    QString title;
};

class MessageNotification : public MessagesFixture, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(MessageNotification, NamesTheChannelAndTheSender)
{
    provider->addMessage(GetParam().message);
    ASSERT_EQ(platform.shown.size(), 1u);
    EXPECT_EQ(platform.shown[0].title, GetParam().title);
    EXPECT_EQ(platform.shown[0].body, GetParam().message.text);
}

// Channel 0 has a name of its own, while channel 3 is shown by number.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageNotification,
    ::testing::Values(NotificationCase{"publicChannel", receivedChannel("a", "hi", 0), "Alpha · Public Channel"},
                      NotificationCase{"channel3", receivedChannel("a", "hi", 3), "Alpha · Channel 3"},
                      NotificationCase{"direct", receivedDirect("a", "hi"), "Alpha · Direct Message"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MessagesFixture, NotificationSenderFallsBackToTheKeyPrefixThenUnknown)
{
    Message byKey = receivedDirect("a", "hi");
    // Without a name, a direct message still has the sender's six-byte key prefix, shown as twelve
    // hex digits. The channel message below has neither and becomes Unknown.
    byKey.senderName.reset();
    Message anonymous = receivedChannel("b", "hi");
    anonymous.senderName.reset();
    provider->addMessage(byKey);
    provider->addMessage(anonymous);
    ASSERT_EQ(platform.shown.size(), 2u);
    EXPECT_EQ(platform.shown[0].title, QStringLiteral("0a0a0a0a0a0a · Direct Message"));
    EXPECT_EQ(platform.shown[1].title, QStringLiteral("Unknown · Public Channel"));
}

TEST_F(MessagesFixture, NotificationsUseTheAssignedCatalogue)
{
    const auto german = lookupAppLocalizations(QStringLiteral("de"));
    provider->setLocalizations(*german);
    ASSERT_NE(provider->localizations(), nullptr);
    provider->addMessage(receivedChannel("a", "hi", 0));
    ASSERT_EQ(platform.shown.size(), 1u);
    // The expected title takes its channel name from the catalogue itself, so a changed
    // translation does not break the test.
    EXPECT_EQ(platform.shown[0].title, QStringLiteral("Alpha · ") + german->publicChannel());
}

TEST_F(MessagesFixture, ASkippedNotificationKeepsTheMessage)
{
    NotificationService uninitialised(platform);
    NotificationService::setInstance(&uninitialised);
    provider->addMessage(receivedDirect("a", "hi"));
    // The fixture's service is put back before the local one goes out of scope; otherwise the
    // registered address would point to a dead object.
    NotificationService::setInstance(&notifications.service);
    EXPECT_EQ(provider->messages().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [NotificationService] Not initialized, skipping notification")));
}

// --- Sender key of channel messages --------------------------------------------------------------

TEST_F(MessagesFixture, ChannelSenderGetsTheKeyPrefixOfTheMatchingContact)
{
    QStringList asked;
    // Returns the contact's key as hex, or an empty string for an unknown name, and records which
    // names were asked for.
    auto lookup = [&](const QString &name) {
        asked.append(name);
        return name == QStringLiteral("Alpha") ? QStringLiteral("0102030405060708090a") : QString();
    };
    provider->addMessage(receivedChannel("a", "one", 0, 1, "Alpha"), lookup);
    provider->addMessage(receivedChannel("b", "two", 0, 2, "Nobody"), lookup);
    // This lookup gives two bytes, fewer than the six of a prefix, and the prefix stays empty. It
    // does not record the name, so Short is absent from the list checked at the end.
    provider->addMessage(receivedChannel("c", "three", 0, 3, "Short"), [](const QString &) { return QStringLiteral("0102"); });
    provider->addMessage(receivedDirect("d", "four"), lookup);

    // The first six of the ten bytes returned.
    EXPECT_EQ(provider->messages().at(0).senderPublicKeyPrefix, QByteArray::fromHex("010203040506"));
    EXPECT_TRUE(provider->messages().at(1).senderPublicKeyPrefix.isEmpty());
    EXPECT_TRUE(provider->messages().at(2).senderPublicKeyPrefix.isEmpty());
    EXPECT_EQ(asked, QStringList({"Alpha", "Nobody"})) << "only channel messages are looked up";
}

// --- Drawings ------------------------------------------------------------------------------------

TEST_F(MessagesFixture, DrawingTextsAreFlaggedWithTheIdOfTheirDrawing)
{
    // The D: start is enough for the drawing flag, but an id is assigned only when the rest
    // decodes.
    provider->addMessage(receivedChannel("bad", QStringLiteral("D:not json")));
    provider->addMessage(receivedChannel("good", QStringLiteral("D:{\"t\":0,\"c\":1,\"p\":[46.0,14.0]}"), 0, 2));
    const Message bad = provider->messages().at(0);
    const Message good = provider->messages().at(1);
    EXPECT_TRUE(bad.isDrawing);
    EXPECT_FALSE(bad.drawingId.has_value());
    EXPECT_TRUE(good.isDrawing);
    EXPECT_TRUE(good.drawingId.has_value());
}

// The drawing holder beside the message holder, restarted with it on the same store.
class DrawingsFixture : public MessagesFixture {
protected:
    void SetUp() override
    {
        MessagesFixture::SetUp();
        startDrawings();
    }
    void TearDown() override
    {
        // Goes first, the reverse of SetUp, so the drawing provider is gone before the base
        // fixture takes down its own state.
        drawings.reset();
        MessagesFixture::TearDown();
    }
    void startDrawings()
    {
        drawings = std::make_unique<DrawingProvider>();
        // Waits until the stored drawings are loaded, so a sync right after a restart compares
        // against the full list.
        bw::test::awaitTask(drawings->initialize());
    }
    void restartBoth()
    {
        // Checks after a restart then see log lines of the new run, not those of the earlier one.
        log.clear();
        restart();
        // The old holder is closed before a new one reads the same store.
        drawings->dispose();
        startDrawings();
    }
    // What the coordinator does with a received drawing text.
    QString receiveDrawing(const Message &message)
    {
        const auto drawing = DrawingMessageParser::parseDrawingMessage(message.text, message.id, message.senderName);
        EXPECT_TRUE(drawing);
        drawings->addReceivedDrawing(*drawing);
        // The message carries the drawing's id; this link is what the sync later goes by.
        provider->addMessage(message.copyWith({.isDrawing = true, .drawingId = drawing->id}));
        return drawing->id;
    }
    QStringList drawingIds() const
    {
        QStringList result;
        for (const MapDrawing &drawing : drawings->drawings())
            result.append(drawing.id);
        return result;
    }

    std::unique_ptr<DrawingProvider> drawings;
};

const QString lineText = QStringLiteral("D:{\"t\":0,\"c\":1,\"p\":[46.0,14.0]}");
const QString rectangleText = QStringLiteral("D:{\"t\":1,\"c\":2,\"b\":[46.1,14.4,46.0,14.6]}");

TEST_F(DrawingsFixture, DrawingsDoNotMultiplyAcrossRestarts)
{
    const QString lineId = receiveDrawing(receivedChannel("m1", lineText, 0, 1));
    const QString rectangleId = receiveDrawing(receivedChannel("m2", rectangleText, 0, 2));
    ASSERT_NE(lineId, rectangleId);

    // Runs twice, because the second start works on what the first one left behind: ids changed
    // there would show up as extra drawings.
    for (int run = 0; run < 2; ++run) {
        restartBoth();
        provider->syncDrawingsWithProvider(*drawings);
        EXPECT_EQ(drawingIds(), QStringList({lineId, rectangleId}));
        EXPECT_EQ(provider->messages().at(0).drawingId, lineId);
        EXPECT_EQ(provider->messages().at(1).drawingId, rectangleId);
        EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessagesProvider] Sync complete: restored 0 drawings")));
    }
}

TEST_F(DrawingsFixture, OwnSharedDrawingsAreNotRestoredAsReceivedCopies)
{
    drawings->setDrawingMode(DrawingMode::line);
    drawings->startLine(LatLng{46.0, 14.0});
    drawings->addLinePoint(LatLng{46.1, 14.1});
    drawings->completeLine();
    const MapDrawing own = drawings->drawings().at(0);
    // The drawing toolbar flags the message it sends with the drawing's id.
    provider->addSentMessage(outgoing("own", DrawingMessageParser::createDrawingMessage(own), MessageType::channel)
                                 .copyWith({.isDrawing = true, .drawingId = own.id}));

    restartBoth();
    // The own drawing already has the id the message carries, so nothing is restored and no
    // second, received copy appears.
    provider->syncDrawingsWithProvider(*drawings);
    ASSERT_EQ(drawings->drawings().size(), 1);
    EXPECT_FALSE(drawings->drawings().at(0).isReceived);
}

TEST_F(DrawingsFixture, AMissingDrawingIsRestoredOnceUnderItsMessagesDrawingId)
{
    const QString id = receiveDrawing(receivedChannel("m1", lineText, 0, 1));
    const MapDrawing original = *drawings->getDrawingById(id);
    // Removes the drawing but leaves the message and its link, which is the state the sync has to
    // mend.
    drawings->removeDrawing(id);

    restartBoth();
    provider->syncDrawingsWithProvider(*drawings);
    // The restored drawing takes the old id and not a new one, which keeps the message's link
    // valid.
    ASSERT_EQ(drawingIds(), QStringList({id}));
    const MapDrawing restored = *drawings->getDrawingById(id);
    EXPECT_EQ(restored.shape, original.shape);
    EXPECT_EQ(restored.color, original.color);
    EXPECT_TRUE(restored.isReceived);
    EXPECT_EQ(restored.senderName, QStringLiteral("Alpha"));
    EXPECT_TRUE(log.contains(QStringLiteral("🔧 [MessagesProvider] Restoring missing drawing: ") + id));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessagesProvider] Restored drawing ") + id));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessagesProvider] Sync complete: restored 1 drawings")));

    restartBoth();
    // The drawing restored in the previous run was saved, so this sync finds it and adds nothing.
    provider->syncDrawingsWithProvider(*drawings);
    EXPECT_EQ(drawingIds(), QStringList({id}));
}

TEST_F(DrawingsFixture, DrawingMessagesStoredWithoutALinkGetIdsThatNeverRepeat)
{
    // Messages stored without links (sample data has no drawing flags): each gets a drawing of its own.
    provider->addMessages({receivedChannel("m1", lineText, 0, 1), receivedChannel("m2", rectangleText, 0, 2)});
    // The save has to be out before the links are removed; one still due would write them back.
    flushSaves();
    prefs->remove(MessagesProvider::drawingLinksKey);
    restartBoth();
    EXPECT_TRUE(log.contains(QStringLiteral("🎨 [MessagesProvider] Detected drawing message during initialization: m1")));
    provider->syncDrawingsWithProvider(*drawings);
    const QStringList ids = drawingIds();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids.at(0), ids.at(1));
}

TEST_F(DrawingsFixture, AnUndecodableDrawingIsReportedAndSkipped)
{
    // Shaped like a valid line text, but with whole numbers where the others have decimals; no
    // drawing comes of it.
    provider->addMessage(receivedChannel("bad", QStringLiteral("D:{\"t\":0,\"c\":1,\"p\":[46,14]}")));
    // Flagged with an id but no drawing text behind it.
    provider->addMessage(receivedChannel("flagged", QStringLiteral("D:[1,2]"), 0, 2)
                             .copyWith({.isDrawing = true, .drawingId = QStringLiteral("123")}));
    provider->syncDrawingsWithProvider(*drawings);
    EXPECT_TRUE(drawings->drawings().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] Failed to parse drawing from message flagged")));
}

// --- Reading, read marks, system entries ---------------------------------------------------------

TEST_F(MessagesFixture, RecentMessagesAreTheHundredNewestBySenderTime)
{
    QList<Message> messages;
    // Timestamps rise from 1000 to 1148 with the ids 0 to 148. The newest hundred are therefore
    // 148 down to 49, and the late arrival with timestamp 10 falls out although it was added last.
    for (int i = 0; i < 149; ++i)
        messages.append(receivedDirect(QString::number(i), QString::number(i), 1000 + i));
    messages.append(receivedDirect("late", "late", 10)); // arrives last, written long ago
    provider->addMessages(messages);

    const QList<Message> recent = provider->getRecentMessages();
    ASSERT_EQ(recent.size(), 100);
    EXPECT_EQ(recent.first().id, QStringLiteral("148"));
    EXPECT_EQ(recent.last().id, QStringLiteral("49"));
    EXPECT_FALSE(ids(recent).contains("late"));
    EXPECT_EQ(provider->messages().size(), 150) << "the held list is untouched";
}

TEST_F(MessagesFixture, MarkAllAsReadChangesOnlyUnreadReceivedMessages)
{
    provider->addMessage(receivedDirect("a", "one", 1));
    provider->addMessage(receivedChannel("b", "two", 0, 2));
    // Held in the list as unread, but left out of the unread count.
    provider->logSystemMessage(QStringLiteral("info"), QStringLiteral("Connected"));
    EXPECT_EQ(provider->unreadCount(), 2);
    // One notification for the whole batch, not one per message.
    EXPECT_EQ(changesDuring([&] { provider->markAllAsRead(); }), 1);
    EXPECT_EQ(provider->unreadCount(), 0);
    EXPECT_FALSE(provider->messages().at(2).isRead) << "system entries are never marked read";
    flushSaves();
    EXPECT_TRUE(storedMessages(prefs)[0]["isRead"].get<bool>());

    const int writes = prefs->writeCount();
    EXPECT_EQ(changesDuring([&] { provider->markAllAsRead(); }), 0);
    flushSaves();
    EXPECT_EQ(prefs->writeCount(), writes) << "nothing unread: nothing saved";
}

TEST_F(MessagesFixture, SystemEntriesReachStorageOnlyWithTheNextSave)
{
    provider->logSystemMessage(QStringLiteral("error"), QStringLiteral("Failed to resend message"));
    const Message entry = provider->messages().at(0);
    EXPECT_TRUE(entry.id.endsWith(QStringLiteral("_system_error")));
    // The id joins the clock's milliseconds and the level; the level also serves as the sender
    // name.
    EXPECT_EQ(entry.id, QString::number(clock.nowMs()) + QStringLiteral("_system_error"));
    EXPECT_EQ(entry.senderName, QStringLiteral("error"));
    EXPECT_EQ(entry.messageType, MessageType::system);
    EXPECT_EQ(entry.deliveryStatus, MessageDeliveryStatus::received);
    EXPECT_EQ(provider->unreadCount(), 0);
    EXPECT_TRUE(platform.shown.empty());

    // Logging an entry does not request a save, so nothing was due when the provider went down.
    restart();
    EXPECT_TRUE(provider->messages().isEmpty()) << "lost when the app stops before the next save";

    provider->logSystemMessage(QStringLiteral("info"), QStringLiteral("kept"));
    // A sent message does request a save, and that save writes the whole list, the system entry
    // included.
    provider->addSentMessage(outgoing("own", "hello"));
    restart();
    EXPECT_EQ(provider->messages().size(), 2);
}

TEST_F(MessagesFixture, NavigationRequestNotifiesWhenSetButNotWhenCleared)
{
    EXPECT_EQ(changesDuring([&] { provider->navigateToMessage(QStringLiteral("m1")); }), 1);
    EXPECT_EQ(provider->navigateToMessageId(), QStringLiteral("m1"));
    provider->navigateToMessage(QStringLiteral("m2"));
    EXPECT_EQ(provider->navigateToMessageId(), QStringLiteral("m2"));
    EXPECT_EQ(changesDuring([&] { provider->clearNavigationRequest(); }), 0);
    EXPECT_FALSE(provider->navigateToMessageId().has_value());
}

TEST_F(MessagesFixture, ClearAllEmptiesListMarkersAndStorage)
{
    provider->addMessage(receivedChannel("sar1", fireText));
    provider->clearAll();
    EXPECT_TRUE(provider->messages().isEmpty());
    EXPECT_TRUE(provider->sarMarkers().isEmpty());
    flushSaves();
    // Clearing stores an empty array; the entry itself stays in the store.
    EXPECT_EQ(prefs->getString(QStringLiteral("stored_messages")), QStringLiteral("[]"));
}

// --- Storage through the holder ------------------------------------------------------------------

TEST_F(MessagesFixture, ABurstOfChangesIsSavedOnceWithTheLastList)
{
    flushSaves();
    const int writes = prefs->writeCount();
    // Sender and text are the same, but each message has its own timestamp, so none is taken for a
    // duplicate.
    for (int i = 0; i < 50; ++i)
        provider->addMessage(receivedDirect(QString::number(i), QStringLiteral("burst"), i));
    provider->deleteMessage(QStringLiteral("0"));
    // Nothing is written while the test's own code is still running; the 51 changes collapse into
    // one write of the final 49 messages.
    EXPECT_FALSE(prefs->containsKey(QStringLiteral("stored_messages"))) << "saved at the end of the turn";
    flushSaves();
    EXPECT_EQ(prefs->writeCount(), writes + 1);
    const auto stored = storedMessages(prefs);
    ASSERT_EQ(stored.size(), 49u);
    EXPECT_EQ(stored.front()["id"], "1");
}

TEST_F(MessagesFixture, StorageKeepsTheLastThousandMessages)
{
    QList<Message> messages;
    // One message over the limit of 1000: the oldest, id 0, is left out of the store, and the list
    // in memory shrinks at the next start.
    for (int i = 0; i < 1001; ++i)
        messages.append(receivedDirect(QString::number(i), QString::number(i), i));
    provider->addMessages(messages);
    flushSaves();
    const auto stored = storedMessages(prefs);
    ASSERT_EQ(stored.size(), 1000u);
    EXPECT_EQ(stored.front()["id"], "1");
    EXPECT_EQ(provider->messages().size(), 1001) << "memory keeps them until the next start";

    restart();
    EXPECT_EQ(provider->messages().size(), 1000);
    EXPECT_EQ(provider->messages().first().id, QStringLiteral("1"));
}

TEST_F(MessagesFixture, RestartKeepsStatusesAndRebuildsSarFieldsButNoTracking)
{
    provider->addSentMessage(outgoing("sending", "one"), contactWithRoute(1));
    provider->addSentMessage(outgoing("sent", "two"), contactWithRoute(1));
    // Tag 77 starts a 6000 ms wait, which is not carried over the restart.
    provider->markMessageSent(QStringLiteral("sent"), 77, 6000);
    provider->addMessage(receivedChannel("sar1", fireText));
    provider->addMessage(receivedDirect("unread", "three"));

    restart();
    ASSERT_EQ(provider->messages().size(), 4);
    EXPECT_EQ(provider->messages().at(0).deliveryStatus, MessageDeliveryStatus::sending);
    EXPECT_EQ(provider->messages().at(1).deliveryStatus, MessageDeliveryStatus::sent);
    EXPECT_EQ(provider->messages().at(2).sarNotes, QStringLiteral("Smoke"));
    EXPECT_EQ(provider->fireMarkers().size(), 1);
    // These are the marker message and the direct one; own messages do not count.
    EXPECT_EQ(provider->unreadCount(), 2);
    EXPECT_TRUE(provider->pendingAckTags().isEmpty());
    EXPECT_TRUE(provider->retryContacts().isEmpty());
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_TRUE(platform.shown.size() == 2u) << "loaded messages are not announced again";

    // Ten times the old wait passes and the status stays: without tracking there is neither a
    // timeout nor a resend.
    clock.advance(60000);
    EXPECT_EQ(provider->messages().at(1).deliveryStatus, MessageDeliveryStatus::sent);
}

TEST_F(MessagesFixture, InitializeLoadsOnceAndAppendsAfterEarlierMessages)
{
    provider->addMessage(receivedDirect("stored", "one"));
    flushSaves();
    dropProvider();

    provider = std::make_unique<MessagesProvider>();
    // Added before loading, so it holds the first place and the stored message goes behind it.
    provider->addSentMessage(outgoing("early", "two"));
    EXPECT_FALSE(provider->isInitialized());
    EXPECT_EQ(changesDuring([&] { bw::test::awaitTask(provider->initialize()); }), 1);
    // A second call must not load again; the list below still has two entries.
    bw::test::awaitTask(provider->initialize());
    EXPECT_TRUE(provider->isInitialized());
    EXPECT_EQ(ids(provider->messages()), QStringList({"early", "stored"}));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessagesProvider] Loaded 1 persisted messages")));
}

TEST_F(MessagesFixture, AFailedSaveKeepsTheListAndTheNextChangeSavesIt)
{
    prefs->setFailing(true);
    provider->addSentMessage(outgoing("a", "one"));
    flushSaves();
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [MessageStorage] Error saving messages: ")));
    EXPECT_EQ(provider->messages().size(), 1);

    prefs->setFailing(false);
    // A save writes the full list, so this one also brings in the message whose save failed.
    provider->addSentMessage(outgoing("b", "two"));
    flushSaves();
    EXPECT_EQ(storedMessages(prefs).size(), 2u);
}

TEST_F(MessagesFixture, DisposeWritesASaveThatIsStillDue)
{
    provider->addSentMessage(outgoing("a", "one"));
    provider->dispose();
    // No flush comes before this check: dispose itself must have written the list.
    EXPECT_EQ(storedMessages(prefs).size(), 1u);
    EXPECT_EQ(changesDuring([&] { provider->addSentMessage(outgoing("b", "two")); }), 0) << "a disposed holder is silent";
}
