/*
 * Runs the coordinator over real holders for the connection, contacts, messages, drawings and
 * channels, with a simulated radio at one end and a manual clock. Events enter at the radio or at
 * the message callback of the BLE service, pass through the callbacks that the coordinator
 * installs when it is made, and end in the holders' state, the stored settings and the captured
 * log, which the tests read. Timers and radio replies move when the clock is advanced, so the size
 * and order of the advances matter. The coordinator must exist before the events it is to handle.
 */
#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "models/map_drawing.h"
#include "providers/app_provider.h"
#include "providers/channels_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "services/ble/radio_protocol.h"
#include "services/location_tracking_service.h"
#include "services/tile_cache_service.h"
#include "support/change_counter.h"
#include "support/coordinated_holders.h"
#include "support/qt_printers.h"
#include "utils/drawing_message_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using bw::test::awaitTask;
using bw::test::ChangeCounter;
using bw::test::probe;
using bw::test::SimulatedRadio;

namespace {

// The default sender time is fixed, so two calls with the same text and sender give messages that
// differ in id alone; the duplicate test relies on this. A sender of nullopt stands for a message
// without a name.
Message channelMessage(const QString &id, const QString &text, const std::optional<QString> &sender,
                       qint64 senderTimestamp = 1700000100)
{
    return Message{
        .id = id,
        .messageType = MessageType::channel,
        .channelIdx = 0,
        .senderTimestamp = senderTimestamp,
        .text = text,
        .receivedAt = QDateTime::fromMSecsSinceEpoch(1700000100000),
        .senderName = sender,
        .deliveryStatus = MessageDeliveryStatus::received,
    };
}

Contact contactNamed(char keyByte, const QString &name)
{
    // A key of 32 equal bytes makes the six-byte prefix easy to predict: '\x31' gives six times
    // 0x31.
    return Contact{.publicKey = QByteArray(32, keyByte), .type = ContactType::chat, .advName = name};
}

QString lineDrawingText()
{
    // The text is written by the parser itself, so the tests do not depend on how a drawing is
    // spelled out. The id given here does not fix the id on the receiving side, where two
    // decodings of this text give two different ids.
    return DrawingMessageParser::createDrawingMessage(MapDrawing{
        .id = QStringLiteral("1"),
        .color = DrawingColors::palette[1].argb,
        .shape = LineDrawing{.points = {LatLng{46.05, 14.5}, LatLng{46.06, 14.51}}},
    });
}

// Counts how often the radio was given one command. Tests compare it with an earlier count, so
// commands sent while connecting do not disturb the result.
int commandCount(const SimulatedRadio &radio, quint8 code) { return static_cast<int>(radio.commandCodes().count(code)); }

// The coordinator over real holders; each test makes it (its constructor is what many of them check).
class AppProviderTest : public ::testing::Test, protected bw::test::CoordinatedHolders {
protected:
    AppProviderTest()
    {
        // Set before a test connects, so that the first contact sync delivers both. Ana then
        // stands at index 1 of the contacts holder, after the public channel, but at index 0 of
        // the radio's own list.
        radio.state.contacts = {SimulatedRadio::makeContact(0x10, "Ana"), SimulatedRadio::makeContact(0x20, "Base Room", 3, -1)};
    }

    // Enters where the BLE service reports a message, so it takes the way through the connection
    // holder to the coordinator without a connected radio.
    void receive(const Message &message) { connection.bleService().onMessageReceived(message); }
};

// --- Construction ---------------------------------------------------------------------------------

TEST_F(AppProviderTest, TheConstructorWiresTheHoldersAndStartsItsSteps)
{
    // Empty beforehand, so the filled slots below can be put down to the coordinator.
    EXPECT_FALSE(connection.onMessageReceived);
    makeApp();

    EXPECT_TRUE(connection.onContactReceived && connection.onContactsComplete && connection.onMessageReceived
                && connection.onTelemetryReceived && connection.onChannelInfoReceived && connection.onBinaryResponse
                && connection.onPathUpdated && connection.onMessageSent && connection.onMessageDelivered
                && connection.onMessageEcho);
    EXPECT_FALSE(connection.onLoginSuccess) << "the room-login sheet's";
    EXPECT_FALSE(connection.onLoginFail) << "the room-login sheet's";
    EXPECT_TRUE(messages.sendMessageCallback);
    EXPECT_EQ(&app->connectionProvider(), &connection);
    EXPECT_EQ(&app->tileCacheService(), &tileCache);

    EXPECT_TRUE(tracking.isInitialized());
    EXPECT_TRUE(tracking.hasLink());
    // The tile store starts on its own worker; the coordinator does not wait for it.
    bw::test::awaitTask(tileCache.initialize());
    EXPECT_TRUE(tileCache.isInitialized());
    const QStringList &lines = logs.lines();
    const qsizetype service = lines.indexOf("✅ [LocationTracking] Service initialized");
    const qsizetype coordinator = lines.indexOf("✅ [AppProvider] Location tracking service initialized");
    EXPECT_TRUE(lines.contains("Tile cache initialized"));
    // indexOf gives -1 for an absent line, which would also be less than the coordinator's
    // position, so the presence is checked first.
    ASSERT_GE(service, 0);
    EXPECT_LT(service, coordinator);

    // The four tracking callbacks only log.
    logs.clear();
    tracking.onPositionUpdate(bw::test::FakeLocationService::at(46.0569, 14.5));
    tracking.onPositionBroadcast(bw::test::FakeLocationService::at(46.0569, 14.5));
    tracking.onTrackingError("GPS stream error. Retrying...");
    tracking.onTrackingStateChanged(true);
    tracking.onTrackingStateChanged(false);
    // The log was cleared before these calls, so the full comparison also rules out further lines
    // from a callback.
    EXPECT_EQ(logs.lines(), (QStringList{"📍 [AppProvider] Position updated: 46.0569, 14.5",
                                         "📡 [AppProvider] Position broadcast to mesh network",
                                         "❌ [AppProvider] Location tracking error: GPS stream error. Retrying...",
                                         "🔄 [AppProvider] Location tracking state: started",
                                         "🔄 [AppProvider] Location tracking state: stopped"}));
}

TEST_F(AppProviderTest, SimpleModeIsReadFromTheStore)
{
    // Each makeApp call here gives a coordinator that reads the setting anew. An absent key and a
    // failing store both give false, the second even though true was stored before.
    EXPECT_FALSE(makeApp().isSimpleMode()) << "absent";

    prefs->setBool("simple_mode", true);
    EXPECT_TRUE(makeApp().isSimpleMode());

    prefs->setFailing(true);
    EXPECT_FALSE(makeApp().isSimpleMode());
    EXPECT_TRUE(logs.containsPrefix("Error loading simple mode setting: "));
    EXPECT_TRUE(logs.contains("✅ [AppProvider] Location tracking service initialized")) << "the other steps go on";
}

TEST_F(AppProviderTest, ToggleSimpleModeStoresThenNotifies)
{
    makeApp();
    ChangeCounter changes(*app);
    awaitTask(app->toggleSimpleMode(true));
    EXPECT_TRUE(app->isSimpleMode());
    EXPECT_EQ(prefs->getBool("simple_mode"), true);
    EXPECT_EQ(changes.take(), 1);

    // A failed write keeps the new value in memory without a notification.
    prefs->setFailing(true);
    awaitTask(app->toggleSimpleMode(false));
    EXPECT_FALSE(app->isSimpleMode());
    EXPECT_EQ(changes.take(), 0);
    EXPECT_TRUE(logs.containsPrefix("Error saving simple mode setting: "));
}

// --- Start-up drawing restore ---------------------------------------------------------------------

TEST_F(AppProviderTest, DrawingSyncWaitsOnlyTheLastStepWhenTheMessagesAreIn)
{
    // With the messages loaded before the coordinator is made, its first look finds them ready,
    // and what remains is the final wait of 100 ms, tested from both sides with steps of 99 and 1.
    awaitTask(messages.initialize());
    // A drawing message whose drawing the drawing holder lacks, as after a restart.
    messages.addMessage(channelMessage("d1", lineDrawingText(), "Ana"));
    // The messages holder recognises the drawing text and sets the id by itself, so the id is
    // present here although the drawing holder has no such drawing.
    const QString drawingId = *messages.messages().at(0).drawingId;
    ASSERT_FALSE(drawings.getDrawingById(drawingId));

    makeApp();
    const QString line = "🔄 [AppProvider] Early sync: syncing drawings from messages...";
    clock.advance(99);
    EXPECT_FALSE(logs.contains(line));
    clock.advance(1);
    EXPECT_TRUE(logs.contains(line));
    EXPECT_TRUE(drawings.getDrawingById(drawingId));
}

TEST_F(AppProviderTest, DrawingSyncPollsEveryFiftyMillisecondsAtMostTwentyTimes)
{
    const QString line = "🔄 [AppProvider] Early sync: syncing drawings from messages...";
    struct Case {
        std::optional<qint64> loadedAtMs; // when the stored messages come in; never when unset
        qint64 syncAtMs;
    };
    // The wait is rounded up to a poll and followed by 100 ms. Messages in at 120 ms are seen by
    // the poll at 150, giving 250. If they do not come, twenty polls of 50 ms make 1000, giving
    // 1100, and the sync runs anyway; messages in at 1000 change nothing about that.
    for (const Case &c : {Case{std::nullopt, 1100}, Case{120, 250}, Case{1000, 1100}}) {
        // A new message holder per case, because one that has already loaded would make the next
        // case start as ready. The clock is shared and runs on, so times are counted from start.
        MessagesProvider fresh;
        bw::ManualClock &caseClock = clock;
        bw::LogCapture caseLogs;
        AppProvider coordinator(channels, connection, contacts, drawings, fresh, tileCache, &tracking);
        const qint64 start = caseClock.nowMs();
        if (c.loadedAtMs) {
            caseClock.advance(*c.loadedAtMs);
            awaitTask(fresh.initialize());
        }
        // Moves to one millisecond before the expected sync. In the second case 120 of the 250 ms
        // have passed, so it advances by 129.
        caseClock.advance(c.syncAtMs - 1 - (caseClock.nowMs() - start));
        EXPECT_FALSE(caseLogs.contains(line)) << c.syncAtMs;
        caseClock.advance(1);
        EXPECT_TRUE(caseLogs.contains(line)) << c.syncAtMs;
        EXPECT_EQ(caseClock.pendingTimerCount(), 0) << "no further poll";
        fresh.dispose();
    }
}

// --- The received-message road --------------------------------------------------------------------

TEST_F(AppProviderTest, AChannelSenderGetsTheKeyOfTheFirstContactOfThatName)
{
    // Two contacts share the name Ana, and the one added first must supply the key.
    contacts.addContacts({contactNamed('\x31', "Ana"), contactNamed('\x32', "Ana"), contactNamed('\x33', "Bo")});
    makeApp();

    receive(channelMessage("c1", "first", "Ana"));
    receive(channelMessage("c2", "second", "Nobody"));
    receive(channelMessage("c3", "third", "ana")); // names compare exactly
    Message direct = channelMessage("c4", "direct", "Bo");
    direct.messageType = MessageType::contact;
    direct.channelIdx.reset();
    // Bo is a known contact with another key, so a lookup by name would replace this prefix with
    // six times 0x33.
    direct.senderPublicKeyPrefix = QByteArray(6, '\x0a');
    receive(direct);

    const QList<Message> list = messages.messages();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].senderPublicKeyPrefix, QByteArray(6, '\x31'));
    EXPECT_TRUE(list[1].senderPublicKeyPrefix.isEmpty());
    EXPECT_TRUE(list[2].senderPublicKeyPrefix.isEmpty());
    EXPECT_EQ(list[3].senderPublicKeyPrefix, QByteArray(6, '\x0a')) << "a direct message keeps its sender";
}

TEST_F(AppProviderTest, ADecodableDrawingTextGivesOneDrawingAndOneFlaggedMessage)
{
    makeApp();
    receive(channelMessage("m1", lineDrawingText(), "Ana"));

    const QList<MapDrawing> held = drawings.drawings();
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(held[0].isReceived);
    EXPECT_EQ(held[0].senderName, QStringLiteral("Ana"));
    EXPECT_EQ(held[0].messageId, QStringLiteral("m1"));
    ASSERT_EQ(messages.messages().size(), 1);
    const Message message = messages.messages().at(0);
    EXPECT_TRUE(message.isDrawing);
    EXPECT_EQ(message.drawingId, held[0].id);
    EXPECT_TRUE(message.senderPublicKeyPrefix.isEmpty()) << "no sender lookup for a drawing";
    const qsizetype at = logs.lines().indexOf("🎨 [AppProvider] Drawing message received, parsing...");
    ASSERT_GE(at, 0);
    EXPECT_EQ(logs.lines().mid(at, 3), (QStringList{"🎨 [AppProvider] Drawing message received, parsing...",
                                                    "🎨 [AppProvider] Drawing parsed successfully: line from Ana",
                                                    "   Drawing linked to message ID: m1"}));

    // Without a sender name the drawing is "unknown"'s.
    receive(channelMessage("m2", lineDrawingText(), std::nullopt, 1700000200));
    EXPECT_EQ(drawings.drawings().at(1).senderName, QStringLiteral("unknown"));
    EXPECT_TRUE(logs.contains("🎨 [AppProvider] Drawing parsed successfully: line from unknown"));
}

TEST_F(AppProviderTest, AnUndecodableDrawingTextGivesNeitherDrawingNorMessage)
{
    makeApp();
    // A text that looks like a drawing but cannot be decoded is dropped; it is not kept as plain
    // text either, so the message holder has nothing to notify.
    ChangeCounter messageChanges(messages);
    receive(channelMessage("bad", R"(D:{"t":0,"c":1,"p":[46,14]})", "Ana")); // integer coordinates
    EXPECT_TRUE(drawings.drawings().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(messageChanges.count(), 0);
    EXPECT_TRUE(logs.contains("⚠️ [AppProvider] Failed to parse drawing message"));
}

TEST_F(AppProviderTest, TheSameDrawingTextTwiceAddsASecondDrawingButNoSecondMessage)
{
    makeApp();
    receive(channelMessage("m1", lineDrawingText(), "Ana"));
    receive(channelMessage("m2", lineDrawingText(), "Ana")); // same sender time and text
    // The drawing holder takes the second drawing although its text is the same, while the message
    // holder skips m2 despite its new id. The message that is kept goes on pointing to the first
    // drawing.
    const QList<MapDrawing> held = drawings.drawings();
    ASSERT_EQ(held.size(), 2);
    EXPECT_NE(held[0].id, held[1].id);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().at(0).drawingId, held[0].id);
    EXPECT_TRUE(logs.contains("⚠️ [MessagesProvider] Duplicate message detected, skipping: m2"));
}

// --- Link events ----------------------------------------------------------------------------------

TEST_F(AppProviderTest, NoLinkEventIsLostOnceTheCoordinatorExists)
{
    radio.state.channels = {{0, "Public"}, {1, "Search Team"}};
    // Direct and channel messages are mixed so that the final order shows the inbox being read in
    // sequence, whatever kind a message is.
    radio.state.inbox = {
        {.senderPrefix = radio.state.contacts[0].publicKey.left(6), .timestamp = 1700000001, .senderName = "Ana", .text = "one"},
        {.channel = true, .channelIdx = 1, .timestamp = 1700000002, .senderName = "Ana", .text = "two"},
        {.senderPrefix = radio.state.contacts[0].publicKey.left(6), .timestamp = 1700000003, .senderName = "Ana", .text = "three"},
    };
    makeApp(); // before the radio connects, as the root's scope makes it
    connectRadio();
    clock.advance(200);

    EXPECT_TRUE(logs.contains("Received 2 contacts"));
    EXPECT_EQ(contacts.contacts().size(), 3) << "the public channel and the radio's two";
    ASSERT_EQ(channels.channels().size(), 2);
    EXPECT_EQ(channels.channels().value(1).name, QStringLiteral("Search Team"));
    EXPECT_TRUE(logs.contains("📻 [AppProvider] Channel 0: \"Public\""));
    EXPECT_TRUE(logs.contains("📻 [AppProvider] Channel 1: \"Search Team\""));
    QStringList texts;
    for (const Message &message : messages.messages())
        texts << message.text;
    EXPECT_EQ(texts, (QStringList{"one", "two", "three"}));

    // A contact report with the radio's own key is ignored now that the radio's key is known; a
    // stranger's is kept.
    SimulatedRadio::Contact self = SimulatedRadio::makeContact(0x01, "Base Camp");
    self.publicKey = radio.state.publicKey;
    radio.pushNewAdvert(self);
    radio.pushNewAdvert(SimulatedRadio::makeContact(0x30, "Stranger"));
    clock.advance(20);
    // Four is the earlier three plus the stranger; the radio's own report would make it five.
    EXPECT_EQ(contacts.contacts().size(), 4);
    EXPECT_EQ(contacts.contacts().last().advName, QStringLiteral("Stranger"));
    EXPECT_TRUE(contacts.contacts().last().isNew);

    // Telemetry and binary answers reach the contact.
    const QByteArray prefix = radio.state.contacts[0].publicKey.left(6);
    radio.pushTelemetry(prefix, QByteArray::fromHex("0167010e")); // channel 1 temperature 27.0 °C
    clock.advance(20);
    EXPECT_TRUE(logs.contains("📊 [AppProvider] Telemetry response (0x8B) received - updating contact"));
    ASSERT_TRUE(contacts.contacts().at(1).telemetry);
    EXPECT_DOUBLE_EQ(*contacts.contacts().at(1).telemetry->temperature, 27.0);
    // The last two bytes are the temperature in tenths of a degree: 0x011e is 286, hence 28.6,
    // where the push before had 0x010e, 270, hence 27.0. The new value shows that the binary
    // answer replaced the earlier reading.
    radio.pushBinaryResponse(prefix, 5, QByteArray::fromHex("0167011e"));
    clock.advance(20);
    EXPECT_TRUE(logs.contains("📊 [AppProvider] Binary response (0x8C) received - updating contact telemetry"));
    EXPECT_DOUBLE_EQ(*contacts.contacts().at(1).telemetry->temperature, 28.6);
}

TEST_F(AppProviderTest, APathUpdateSyncsTheContactsAHundredMillisecondsLaterWhileConnected)
{
    makeApp();
    connectRadio();
    const QByteArray key = radio.state.contacts[0].publicKey;
    const int before = commandCount(radio, radio::cmd::getContacts);

    // Two updates close together are not merged; each starts its own delayed sync.
    radio.pushPathUpdated(key);
    radio.pushPathUpdated(key);
    clock.advance(radio.latencyMs);
    EXPECT_TRUE(logs.contains("🔄 [AppProvider] Path updated for contact: " + bw::toHex(key.left(6), u":") + "..."));
    // The delay runs from the arrival of the update, which is why the latency was advanced first.
    // One millisecond short of the delay nothing has been asked for yet.
    clock.advance(AppProvider::pathUpdateRefreshMs - 1);
    EXPECT_EQ(commandCount(radio, radio::cmd::getContacts), before);
    clock.advance(1);
    EXPECT_EQ(commandCount(radio, radio::cmd::getContacts), before + 1);
    clock.advance(100); // the radio takes one command at a time
    EXPECT_EQ(commandCount(radio, radio::cmd::getContacts), before + 2) << "one sync per update";

    // Gone by the time the delay ends: no sync.
    clock.advance(200);
    // The link is lost after the update arrived but before its delay ran out, so the connection
    // has to be looked at when the timer fires and not just when it is set.
    radio.pushPathUpdated(key);
    clock.advance(radio.latencyMs);
    radio.dropLink();
    clock.advance(200);
    EXPECT_EQ(commandCount(radio, radio::cmd::getContacts), before + 2);
}

TEST_F(AppProviderTest, DeliveryReportsReachTheMessageHolder)
{
    makeApp();
    connectRadio();
    const Contact ana = contacts.contacts().at(1);
    // Must be in the holder before the send, since the sent report that follows names it by its
    // id, out1.
    messages.addSentMessage(Message{.id = "out1", .messageType = MessageType::contact, .senderTimestamp = 1700000300,
                                    .text = "status?", .receivedAt = clock.now(),
                                    .deliveryStatus = MessageDeliveryStatus::sending, .recipientPublicKey = ana.publicKey});
    radio.confirmAfterMs = 1200;
    auto sent = probe(connection.sendTextMessage({.contactPublicKey = ana.publicKey, .text = "status?", .messageId = "out1"}));
    clock.advance(radio.latencyMs);
    EXPECT_TRUE(logs.contains("📤 [AppProvider] Message sent - Message ID: out1, ACK tag: 4096"));
    EXPECT_EQ(messages.messages().at(0).deliveryStatus, MessageDeliveryStatus::sent);
    // The delivery report names the tag 4096 and not out1, so it reaches the message through the
    // link between the two that the sent report made.
    clock.advance(1200);
    EXPECT_TRUE(logs.contains("✅ [AppProvider] Message delivered - ACK: 4096, RTT: 1200ms"));
    EXPECT_EQ(messages.messages().at(0).deliveryStatus, MessageDeliveryStatus::delivered);

    // An echo of an own channel message.
    messages.addSentMessage(Message{.id = "out2", .messageType = MessageType::channel, .channelIdx = 0,
                                    .senderTimestamp = 1700000400, .text = "all teams", .receivedAt = clock.now(),
                                    .deliveryStatus = MessageDeliveryStatus::sending});
    auto channelSend = probe(connection.sendChannelMessage(0, "all teams", "out2"));
    clock.advance(radio.latencyMs);
    // The echo repeats the timestamp the radio recorded for the sent text. The senderTimestamp of
    // the held message, 1700000400, was not passed to the send call and is not used here.
    radio.pushChannelEcho(20, -70, 0, radio.sentTexts.last().timestamp, "all teams");
    clock.advance(radio.latencyMs);
    EXPECT_TRUE(logs.contains("🔊 [AppProvider] Echo detected - Message: out2, Count: 1"));
    EXPECT_EQ(messages.messages().at(1).echoCount, 1);
}

TEST_F(AppProviderTest, TheResendPathSendsThroughTheConnectionHolder)
{
    makeApp();
    const Contact ana = contactNamed('\x10', "Ana");
    auto offline = probe(messages.sendMessageCallback(
        {.contactPublicKey = ana.publicKey, .text = "again", .messageId = "r1", .contact = ana, .retryAttempt = 1}));
    // Finished without an advance of the clock: with no radio the resend answers false at once
    // instead of waiting for a connection.
    EXPECT_TRUE(offline->done);
    EXPECT_EQ(offline->value, false) << "no radio";

    connectRadio();
    const Contact known = contacts.contacts().at(1);
    auto online = probe(messages.sendMessageCallback(
        {.contactPublicKey = known.publicKey, .text = "again", .messageId = "r1", .contact = known, .retryAttempt = 2}));
    clock.advance(radio.latencyMs);
    EXPECT_EQ(online->value, true);
    ASSERT_FALSE(radio.sentTexts.isEmpty());
    EXPECT_EQ(radio.sentTexts.last().text, QByteArray("again"));
    EXPECT_EQ(radio.sentTexts.last().attempt, 2);
}

// --- Tracking, refresh and the end of the coordinator ---------------------------------------------

TEST_F(AppProviderTest, WithoutARadioTheConnectionHoldersChangesLeaveGpsOnlyTrackingRunning)
{
    makeApp();
    ASSERT_TRUE(awaitTask(tracking.startTracking()));
    logs.clear();

    probe(connection.getContacts()); // a failed command notifies
    radio.scanStartError = QStringLiteral("No Bluetooth adapter found");
    probe(connection.startScan());
    clock.advance(100);
    // The connection holder has reported a failed command and a failed scan, but was never
    // connected. If the coordinator took such a change for a lost link, it would stop tracking
    // here.
    ASSERT_EQ(connection.deviceInfo().connectionState, ConnectionState::error);
    EXPECT_TRUE(tracking.isTracking());
    EXPECT_FALSE(logs.contains("🔴 [AppProvider] BLE disconnected - stopping location tracking"));
    EXPECT_EQ(prefs->getBool("background_tracking_enabled"), true);

    // A radio that connects later finds the stream running and starts no second one.
    radio.scanStartError.reset();
    connectRadio();
    EXPECT_TRUE(tracking.isTracking());
    EXPECT_EQ(location.streamFilters.size(), 1u);
}

// Not built on the fixture, because each case needs holders and a coordinator of its own inside
// the loop.
TEST(AppProviderTracking, LosingTheRadioPausesTrackingUntilTheRadioIsBack)
{
    struct Case {
        const char *name;
        std::function<void(bw::test::CoordinatedHolders &)> lose;
        std::function<void(bw::test::CoordinatedHolders &)> bringBack;
    };
    // The first case waits out the first reconnection delay, with 300 ms more for the link to come
    // up.
    const Case cases[] = {
        {"the link drops and reconnects by itself", [](auto &h) { h.radio.dropLink(); },
         [](auto &h) { h.clock.advance(BleConnectionManager::reconnectionDelaysMs[0] + 300); }},
        // Disconnecting comes before disconnected: the first state without a radio stops tracking.
        {"the user disconnects and connects again", [](auto &h) { probe(h.connection.disconnect()); },
         [](auto &h) { h.connectRadio(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bw::test::CoordinatedHolders h;
        h.makeApp();
        h.connectRadio();
        ASSERT_TRUE(awaitTask(h.tracking.startTracking()));
        ASSERT_EQ(h.prefs->getBool("background_tracking_enabled"), true);
        std::vector<ConnectionState> statesAtStop;
        // The state is recorded at the moment tracking stops, since by the later checks it may
        // have moved on from disconnecting to disconnected. A single entry means that the second
        // change did not stop tracking again.
        h.tracking.onTrackingStateChanged.set([&](bool started) {
            if (!started)
                statesAtStop.push_back(h.connection.deviceInfo().connectionState);
        });

        c.lose(h);
        h.clock.advance(20);
        EXPECT_FALSE(h.tracking.isTracking());
        ASSERT_EQ(statesAtStop.size(), 1u);
        EXPECT_NE(statesAtStop.front(), ConnectionState::connected);
        // The pause flag keeps a stop by the link apart from a stop by the user. With the setting
        // still true, tracking may resume on reconnection.
        EXPECT_TRUE(h.tracking.isPausedByLink());
        EXPECT_EQ(h.prefs->getBool("background_tracking_enabled"), true) << "the link's stop is not the user's";
        EXPECT_TRUE(h.logs.contains("✅ [AppProvider] Location tracking stopped"));

        c.bringBack(h);
        ASSERT_EQ(h.connection.deviceInfo().connectionState, ConnectionState::connected);
        EXPECT_TRUE(h.tracking.isTracking());
        EXPECT_FALSE(h.tracking.isPausedByLink());
        EXPECT_EQ(h.location.activeStreams(), 1);
        EXPECT_TRUE(h.logs.contains("🟢 [AppProvider] BLE connected - resuming location tracking"));
        EXPECT_TRUE(h.logs.contains("✅ [AppProvider] Location tracking resumed"));
    }
}

TEST_F(AppProviderTest, AfterTheUsersStopTheRadioDoesNotStartTracking)
{
    makeApp();
    connectRadio();
    ASSERT_TRUE(awaitTask(tracking.startTracking()));
    radio.dropLink();
    clock.advance(20);
    ASSERT_TRUE(tracking.isPausedByLink());
    // Tracking is already paused, yet this stop must still take effect: it turns the setting off,
    // and the reconnection below must not resume tracking.
    awaitTask(tracking.stopTracking()); // the user switches it off meanwhile
    EXPECT_EQ(prefs->getBool("background_tracking_enabled"), false);

    clock.advance(BleConnectionManager::reconnectionDelaysMs[0] + 300);
    ASSERT_EQ(connection.deviceInfo().connectionState, ConnectionState::connected);
    EXPECT_FALSE(tracking.isTracking());
    EXPECT_EQ(location.activeStreams(), 0);
}

TEST_F(AppProviderTest, RefreshSyncsContactsOnlyWithARadio)
{
    makeApp();
    ChangeCounter changes(*app);
    ChangeCounter connectionChanges(connection);
    auto offline = probe(app->refresh());
    EXPECT_TRUE(offline->succeeded());
    EXPECT_EQ(changes.take(), 0);
    EXPECT_EQ(connectionChanges.take(), 0) << "the radio was not asked";
    EXPECT_TRUE(radio.writtenPackets.isEmpty());

    connectRadio();
    const int before = commandCount(radio, radio::cmd::getContacts);
    // Discards the notifications from connecting, so the next take counts those of refresh.
    changes.take();
    auto online = probe(app->refresh());
    clock.advance(100);
    EXPECT_TRUE(online->succeeded());
    EXPECT_EQ(commandCount(radio, radio::cmd::getContacts), before + 1);
    EXPECT_EQ(changes.take(), 1);

    // A refused command ends in the log. The task still succeeds, so what a listener can see of
    // the failure is that no notification comes.
    radio.refuseNext(radio::cmd::getContacts, radio::err::badState);
    auto refused = probe(app->refresh());
    clock.advance(100);
    EXPECT_TRUE(refused->succeeded()) << "the error is not passed on";
    EXPECT_EQ(changes.take(), 0);
    EXPECT_TRUE(logs.containsPrefix("Refresh error: "));
}

TEST_F(AppProviderTest, ADisposedCoordinatorGivesItsCallbacksBack)
{
    makeApp();
    connectRadio();
    // A page that took a tracking slot over keeps it.
    int pageFixes = 0;
    // From here the slot no longer holds the coordinator's callback, so dispose must leave it
    // alone. onTrackingStateChanged was not taken over and is expected to be empty afterwards.
    tracking.onPositionUpdate.set([&](const bw::Position &) { ++pageFixes; });

    radio.pushPathUpdated(radio.state.contacts[0].publicKey);
    // Lets the update arrive, so its sync is waiting on the timer when dispose runs.
    clock.advance(radio.latencyMs);
    const int before = commandCount(radio, radio::cmd::getContacts);
    app->dispose();

    EXPECT_FALSE(connection.onMessageReceived);
    EXPECT_FALSE(connection.onContactsComplete);
    EXPECT_FALSE(messages.sendMessageCallback);
    EXPECT_FALSE(tracking.onTrackingStateChanged);
    tracking.onPositionUpdate(bw::test::FakeLocationService::at(46, 14));
    EXPECT_EQ(pageFixes, 1);
    clock.advance(AppProvider::pathUpdateRefreshMs);
    EXPECT_EQ(commandCount(radio, radio::cmd::getContacts), before) << "the pending sync was dropped";

    // The link is still up, so the radio can announce a message; with the callback slot empty it
    // does not get as far as the message holder.
    radio.state.inbox = {{.channel = true, .text = "late"}};
    radio.pushMessageWaiting();
    clock.advance(100);
    EXPECT_TRUE(messages.messages().isEmpty()) << "the event ended in the connection holder";

    app.reset(); // destroying after dispose is safe
}

// --- Channels -------------------------------------------------------------------------------------

TEST(ChannelsProviderTest, AChannelIsStoredUnderItsIndexAndReplacedByTheNextReport)
{
    ChannelsProvider holder;
    ChangeCounter changes(holder);
    holder.addOrUpdateChannel(0, "Public");
    holder.addOrUpdateChannel(2, "Team B");
    holder.addOrUpdateChannel(2, "Team Bravo");
    EXPECT_EQ(changes.count(), 3);
    // Indices may have gaps: 0 and 2 are held, and the second report for 2 replaced the name
    // instead of adding an entry.
    ASSERT_EQ(holder.channels().size(), 2);
    EXPECT_EQ(holder.channels().value(2), (Channel{.index = 2, .name = "Team Bravo"}));
    EXPECT_FALSE(holder.channels().value(2).flags);

    // Dispose empties the list without a notification, and the later call does not notify either,
    // so the count stays at 3.
    holder.dispose();
    EXPECT_TRUE(holder.channels().isEmpty());
    holder.addOrUpdateChannel(1, "x");
    EXPECT_EQ(changes.count(), 3) << "a disposed holder is silent";
}

} // namespace
