/*
 * Drives the connection provider end to end against a simulated radio and checks what it stores,
 * which callbacks it runs, what it logs and how often it notifies. A test starts a command, which
 * returns a probe around the running task, then moves the virtual clock so that answers and
 * timeouts fall due, and finally reads the probe and the provider's state. Frames pushed by the
 * radio take the same path without a command before them. Most tests connect first through the
 * fixture. The last test uses neither the simulated radio nor the virtual clock and runs on the
 * real Bluetooth stack.
 */
#include "core/clock.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "providers/connection_provider.h"
#include "support/qt_printers.h"
#include "support/simulated_radio.h"
#include "support/task_probe.h"

#include <gtest/gtest.h>

using bw::test::probe;
using bw::test::SimulatedRadio;
using bw::test::TaskProbe;

namespace {

QString colonHex(const QByteArray &bytes) { return bw::toHex(bytes, u":"); }

// The connection holder with its own facade against the simulated radio, on virtual time.
class ProviderFixture : public ::testing::Test {
protected:
    ProviderFixture()
    {
        // The radio is given its scan result and contacts here, before a test connects, since
        // connecting reads the contacts. Tests that need more, such as an inbox or a room
        // password, add it before they call connectRadio().
        radio.scanBatches = {{bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave 01", .rssi = -55}}};
        radio.state.contacts = {SimulatedRadio::makeContact(0x10, "Ana"), SimulatedRadio::makeContact(0x20, "Base Room", 3, -1)};
        // Each change signal adds one, so a test compares the count before and after a step
        // instead of relying on its absolute value.
        QObject::connect(&provider, &bw::ChangeNotifier::changed, [this] { ++notifications; });
    }

    // Connects and lets 300 ms of virtual time pass, enough for the first exchange with the radio
    // to finish. It is a void function because the ASSERT macros return from it on failure; that
    // return ends this helper and not the test that called it.
    void connectRadio()
    {
        auto connected = probe(provider.connectToDevice("C0:FF:EE:00:00:01"));
        clock.advance(300);
        ASSERT_TRUE(connected->succeeded());
        ASSERT_TRUE(*connected->value);
        ASSERT_EQ(provider.deviceInfo().connectionState, ConnectionState::connected);
    }

    QByteArray contactKey(int index) const { return radio.state.contacts[index].publicKey; }

    // The log lines from the first one equal to `first`, `count` of them.
    QStringList linesFrom(const QString &first, int count) const
    {
        // Only the first match is used. When the line is missing the result is an empty list, so
        // the comparison in the test fails and prints the lines it expected.
        const qsizetype at = logs.lines().indexOf(first);
        return at < 0 ? QStringList() : logs.lines().mid(at, count);
    }

    // The order of these members matters. The clock is installed before the radio and the provider
    // are built, and the log capture is already running by then. Destruction goes the other way
    // round, so the provider goes first, while the radio, the log capture and the clock it works
    // with still exist.
    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    bw::LogCapture logs;
    SimulatedRadio radio;
    ConnectionProvider provider{&radio};
    int notifications = 0;
};

// Turns a probe into a short text so that tasks with different result types fit one table and
// failures print readably. An unfinished task and an error are handled first, because the value
// may be read only after success. A type without a branch of its own, void included, gives "done".
template <class T>
QString outcome(const std::shared_ptr<TaskProbe<T>> &task)
{
    if (!task->done)
        return "pending";
    if (task->error)
        return "error: " + *task->error;
    if constexpr (std::is_same_v<T, bool>)
        return *task->value ? "true" : "false";
    else if constexpr (std::is_same_v<T, int>)
        return QString::number(*task->value);
    else if constexpr (std::is_same_v<T, PingResult>)
        return task->value->success ? "ping answered" : "ping failed";
    else
        return "done";
}

} // namespace

TEST_F(ProviderFixture, EveryCommandWithoutARadioRecordsNotConnected)
{
    const QByteArray key = contactKey(0);
    const Contact contact{.publicKey = key, .type = ContactType::chat, .advName = "Ana"};
    // Each row holds a name for the failure message, a function that starts the command, and the
    // expected outcome. The outcome is read straight after the start, with the clock standing
    // still, so a command that waited for anything would show up as "pending".
    const std::vector<std::tuple<const char *, std::function<QString()>, QString>> table = {
        {"getContacts", [&] { return outcome(probe(provider.getContacts())); }, "done"},
        {"sendTextMessage",
         [&] {
             return outcome(probe(provider.sendTextMessage(
                 {.contactPublicKey = key, .text = "hi", .messageId = "m1", .contact = contact})));
         },
         "false"},
        {"sendChannelMessage", [&] { return outcome(probe(provider.sendChannelMessage(0, "hi", "m2"))); }, "done"},
        {"sendSelfAdvert", [&] { return outcome(probe(provider.sendSelfAdvert())); }, "done"},
        {"setAdvertLatLon", [&] { return outcome(probe(provider.setAdvertLatLon(46.05, 14.5))); }, "done"},
        {"setAdvertName", [&] { return outcome(probe(provider.setAdvertName("Unit 4"))); }, "done"},
        {"setRadioParams", [&] { return outcome(probe(provider.setRadioParams(869618, 6, 8, 8))); }, "done"},
        {"setTxPower", [&] { return outcome(probe(provider.setTxPower(20))); }, "done"},
        {"setDeviceOptions", [&] { return outcome(probe(provider.setDeviceOptions(1))); }, "done"},
        {"getDeviceTime", [&] { return outcome(probe(provider.getDeviceTime())); }, "done"},
        {"addContactToDevice", [&] { return outcome(probe(provider.addContactToDevice(contact))); }, "done"},
        {"sendRoomLogin", [&] { return outcome(probe(provider.sendRoomLogin(key, "pw"))); }, "done"},
        {"removeContactFromDevice", [&] { return outcome(probe(provider.removeContactFromDevice(key))); }, "done"},
        {"resetContactPath", [&] { return outcome(probe(provider.resetContactPath(key))); }, "done"},
        {"requestTelemetry", [&] { return outcome(probe(provider.requestTelemetry(key))); }, "done"},
        {"smartPing", [&] { return outcome(probe(provider.smartPing(key, true, [] { FAIL(); }))); }, "ping failed"},
        {"syncAllMessages", [&] { return outcome(probe(provider.syncAllMessages())); }, "0"},
        {"refreshDeviceInfo", [&] { return outcome(probe(provider.refreshDeviceInfo())); }, "done"},
    };
    // Exactly one notification per command is expected: none would leave listeners unaware of the
    // error, and two would mean the failure was reported twice.
    for (const auto &[name, run, expected] : table) {
        const int before = notifications;
        EXPECT_EQ(run(), expected) << name;
        EXPECT_EQ(provider.error(), QStringLiteral("Not connected to device")) << name;
        EXPECT_EQ(notifications, before + 1) << name;
    }
    EXPECT_TRUE(radio.writtenPackets.isEmpty());
    // The sends must leave no id behind. One left in the queue would be paired with the first SENT
    // answer after a later connection and shift every pairing after it.
    EXPECT_TRUE(provider.deliveryTracker().pendingMessageIds().isEmpty());
    EXPECT_TRUE(provider.pendingSendOperationKeys().isEmpty());
}

TEST_F(ProviderFixture, ConnectFillsTheRadioStateWithTheirLogLinesAndNoPin)
{
    QList<Contact> synced;
    QStringList channels;
    // Both callbacks have to be in place before connecting, because the contacts and the channel
    // arrive during the connection itself.
    provider.onContactsComplete = [&](const QList<Contact> &contacts) { synced = contacts; };
    provider.onChannelInfoReceived = [&](int index, const QString &name) { channels << QString::number(index) + name; };
    connectRadio();

    const DeviceInfo &info = provider.deviceInfo();
    EXPECT_EQ(info.selfName, QStringLiteral("Base Camp"));
    EXPECT_EQ(info.txPower, 20);
    EXPECT_EQ(info.maxTxPower, 22);
    EXPECT_EQ(info.publicKey, radio.state.publicKey);
    // Positions are kept as whole millionths of a degree: 46056900 is 46.0569 degrees, which is
    // how the log line further down shows it.
    EXPECT_EQ(info.advLat, 46056900);
    EXPECT_EQ(info.advLon, 14505800);
    EXPECT_EQ(info.manualAddContacts, false);
    EXPECT_EQ(info.radioFreq, 869618);
    EXPECT_EQ(info.radioBw, 6);
    EXPECT_EQ(info.deviceType, 1);
    EXPECT_EQ(info.blePin, 470958);
    EXPECT_EQ(info.firmwareVersion, 3);
    EXPECT_EQ(info.maxContacts, 350);
    EXPECT_EQ(info.manufacturerModel, QStringLiteral("Brimwave Companion v1"));
    EXPECT_EQ(info.batteryMilliVolts, 3900);
    EXPECT_EQ(info.storageUsedKb, 120);
    EXPECT_EQ(info.storageTotalKb, 1024);
    EXPECT_EQ(info.signalRssi, -61);
    ASSERT_EQ(synced.size(), 2);
    EXPECT_EQ(synced[1].advName, "Base Room");
    EXPECT_EQ(synced[1].type, ContactType::room);
    // The callback joins index and name, so "0Public" is channel 0 with the name "Public", and the
    // one entry shows that no other channel was reported.
    EXPECT_EQ(channels, QStringList{"0Public"});

    // The block must be contiguous and in this order. The notification comes last, after both
    // fields have been updated, so listeners that read the device info see the new state.
    EXPECT_EQ(linesFrom("🔔 [Provider] Connection state callback fired: true", 5),
              (QStringList{"🔔 [Provider] Connection state callback fired: true",
                           "  Updated deviceInfo.connectionState: ConnectionState.connected",
                           "  Updated deviceInfo.isConnected: true", "  isReconnecting: false", "  Notified listeners"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Received SelfInfo:", 6),
              (QStringList{"📥 [Provider] Received SelfInfo:", "  TX Power: 20 / 22 dBm",
                           "  Radio: freq=869618, bw=6, sf=8, cr=8", "  Position: 46.0569, 14.5058",
                           "  Self Name: Base Camp", "✅ [Provider] Device info updated with SelfInfo"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Received DeviceInfo:", 8),
              (QStringList{"📥 [Provider] Received DeviceInfo:", "  Firmware Version: 3", "  Max Contacts: 350",
                           "  Max Channels: 4", "  Build Date: 12 Mar 2025", "  Model: Brimwave Companion v1",
                           "  Version: v1.4.2", "✅ [Provider] Device info updated with DeviceInfo"}));
    // The derived figures: 3900 mV divided by 1000 is 3.90 V, and 120 KB of 1024 KB is 11.72
    // percent, shown with one decimal as 11.7%.
    EXPECT_EQ(linesFrom("📥 [Provider] Received BatteryAndStorage:", 6),
              (QStringList{"📥 [Provider] Received BatteryAndStorage:", "  Battery: 3900mV (3.90V)",
                           "  Storage Used: 120KB", "  Storage Total: 1024KB", "  Storage Usage: 11.7%",
                           "✅ [Provider] Device info updated with BatteryAndStorage"}));
    // The pairing PIN is held in the device info, as checked above, but must not appear in any log
    // line, including those written by the layers below the provider.
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains("470958")) << line.toStdString();
}

TEST_F(ProviderFixture, PushedEventsReachTheHolderAndItsCallbacks)
{
    connectRadio();
    const QByteArray key = contactKey(0);
    // Most pushes name a node by the first six bytes of its public key, so the expected texts are
    // built from this prefix.
    const QByteArray prefix = key.left(6);
    QStringList calls;
    provider.onContactReceived = [&](const Contact &c) { calls << "contact " + c.advName; };
    provider.onPathUpdated = [&](const QByteArray &k) { calls << "path " + bw::toHex(k.left(6)); };
    provider.onTelemetryReceived = [&](const QByteArray &p, const QByteArray &d) { calls << "telemetry " + bw::toHex(p) + " " + bw::toHex(d); };
    provider.onBinaryResponse = [&](const QByteArray &p, qint64 tag, const QByteArray &d) {
        calls << "binary " + bw::toHex(p) + " " + QString::number(tag) + " " + bw::toHex(d);
    };
    provider.onMessageDelivered = [&](qint64 ack, int rtt) { calls << "delivered " + QString::number(ack) + " " + QString::number(rtt); };
    // The login state is read inside the callback. It is dereferenced without a check, so the
    // provider has to store the failure before it calls out.
    provider.onLoginFail = [&](const QByteArray &p) {
        calls << "loginFail " + bw::toHex(p) + (provider.getRoomLoginState(p)->isLoggedIn ? " in" : " out");
    };

    radio.pushAdvert(key);
    radio.pushNewAdvert(SimulatedRadio::makeContact(0x30, "Stranger"));
    radio.pushPathUpdated(key);
    radio.pushTelemetry(prefix, QByteArray::fromHex("0167"));
    radio.pushBinaryResponse(prefix, 9, QByteArray::fromHex("ff"));
    radio.pushStatusResponse(prefix, QByteArray::fromHex("010203"));
    radio.pushSendConfirmed(7, 1500);
    radio.pushLoginFail(contactKey(1).left(6));
    // The eight pushes are queued one after another and looked at only after the clock has moved,
    // so the list below also checks their order.
    clock.advance(20);

    const QString keyText = colonHex(prefix);
    // Eight pushes give six entries. The plain advert and the status response have no callback
    // installed here and are checked through their log lines alone.
    EXPECT_EQ(calls, (QStringList{"contact Stranger", "path " + bw::toHex(prefix), "telemetry " + bw::toHex(prefix) + " 0167",
                                  "binary " + bw::toHex(prefix) + " 9 ff", "delivered 7 1500",
                                  "loginFail " + bw::toHex(contactKey(1).left(6)) + " out"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Advert received from node", 3),
              (QStringList{"📥 [Provider] Advert received from node", "  Public key: " + keyText + "...",
                           "  Note: Waiting for PUSH_CODE_NEW_ADVERT (0x8A) with full contact details"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Path updated for contact", 3),
              (QStringList{"📥 [Provider] Path updated for contact", "  Public key: " + keyText + "...",
                           "  Note: Mesh network discovered a new/better routing path to this contact"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Binary response received", 4),
              (QStringList{"📥 [Provider] Binary response received", "  Public key prefix: " + keyText, "  Tag: 9",
                           "  Response data: 1 bytes"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Status response received from node", 3),
              (QStringList{"📥 [Provider] Status response received from node", "  Public key prefix: " + keyText,
                           "  Status data: 3 bytes"}));
    EXPECT_TRUE(logs.contains("📥 [Provider] Message delivered - ACK code: 7, RTT: 1500ms"));
    EXPECT_EQ(linesFrom("📥 [Provider] Login failed to room", 2),
              (QStringList{"📥 [Provider] Login failed to room", "  Public key prefix: " + colonHex(contactKey(1).left(6))}));

    // Each of these events with no callback installed ends in the holder.
    calls.clear();
    // An empty std::function throws when called, so the provider has to test each callback before
    // running it.
    provider.onContactReceived = nullptr;
    provider.onPathUpdated = nullptr;
    radio.pushNewAdvert(SimulatedRadio::makeContact(0x31, "Quiet"));
    radio.pushPathUpdated(key);
    clock.advance(20);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ProviderFixture, WaitingMessagesAreFetchedAndTheirSarTextIsDecoded)
{
    // The inbox is filled before the connection, so that the messages are fetched without a sync
    // request from the test. The first is a plain message from a contact; the second is a channel
    // message whose text carries a marker, a position and a note.
    radio.state.inbox = {
        {.senderPrefix = QByteArray::fromHex("0a1b2c3d4e5f"), .pathLen = 1, .timestamp = 1700000001, .senderName = "Ana",
         .text = "on our way"},
        {.channel = true, .channelIdx = 0, .timestamp = 1700000002, .senderName = "Bo",
         .text = QString::fromUtf8("S:🔥:2:46.05690,14.50580:Smoke seen").toUtf8()},
    };
    QList<Message> received;
    provider.onMessageReceived = [&](const Message &m) { received << m; };
    connectRadio(); // the radio announces waiting messages right after the start of the conversation
    clock.advance(100);
    EXPECT_TRUE(logs.contains("📥 [Provider] PUSH_CODE_MSG_WAITING received - auto-fetching messages via event"));
    EXPECT_TRUE(logs.contains("📥 [Provider] Received NoMoreMessages signal"));
    ASSERT_EQ(received.size(), 2);
    EXPECT_FALSE(received[0].isSarMarker);
    // The kind of message is decided by its text. "on our way" stays plain, while the one
    // beginning with "S:" is split at its colons: 46.05690,14.50580 becomes the coordinates and
    // the last part, "Smoke seen", becomes the notes.
    EXPECT_TRUE(received[1].isSarMarker);
    ASSERT_TRUE(received[1].sarGpsCoordinates);
    EXPECT_DOUBLE_EQ(received[1].sarGpsCoordinates->latitude, 46.0569);
    EXPECT_EQ(received[1].sarNotes, QStringLiteral("Smoke seen"));
    EXPECT_TRUE(logs.contains("✅ [Provider] Synced 2 messages"));

    // A second announcement while a sync runs makes the running sync go on.
    radio.state.inbox = {{.senderPrefix = QByteArray(6, 'x'), .text = "one"}, {.senderPrefix = QByteArray(6, 'y'), .text = "two"}};
    // The sync starts with two messages in the inbox, and the third is added before the clock
    // moves. The running sync takes all three and returns 3. With the two received earlier that
    // makes five, so no message was fetched twice.
    auto sync = probe(provider.syncAllMessages());
    radio.state.inbox.push_back({.senderPrefix = QByteArray(6, 'z'), .text = "three"});
    radio.pushMessageWaiting();
    clock.advance(200);
    EXPECT_EQ(outcome(sync), "3");
    EXPECT_EQ(received.size(), 5);
}

TEST_F(ProviderFixture, SentAnswersArePairedInTheOrderOfSending)
{
    connectRadio();
    QStringList sent;
    provider.onMessageSent = [&](const QString &id, qint64 tag, int timeout) {
        sent << id + " " + QString::number(tag) + " " + QString::number(timeout);
    };
    // All three sends are started before the clock moves, so their ids are queued before the first
    // answer arrives. An answer carries a tag but no message id, which leaves the order of sending
    // as the only way to match them.
    auto first = probe(provider.sendTextMessage({.contactPublicKey = contactKey(0), .text = "one", .messageId = "m1"}));
    auto second = probe(provider.sendTextMessage({.contactPublicKey = contactKey(1), .text = "two", .messageId = "m2"}));
    auto channel = probe(provider.sendChannelMessage(0, "all", "m3"));
    EXPECT_EQ(provider.deliveryTracker().pendingMessageIds(), (QStringList{"m1", "m2", "m3"}));
    clock.advance(100);
    EXPECT_EQ(outcome(first), "true");
    EXPECT_EQ(outcome(second), "true");
    EXPECT_EQ(outcome(channel), "done");
    // The two direct messages get consecutive tags, 4096 and 4097, with a timeout of 6000 ms. The
    // channel message is answered without a tag, as 0 and 0, but still has to take its id from the
    // queue.
    EXPECT_EQ(sent, (QStringList{"m1 4096 6000", "m2 4097 6000", "m3 0 0"}));
    EXPECT_EQ(linesFrom("📥 [Provider] Message sent - ACK tag: 4096, timeout: 6000ms", 2),
              (QStringList{"📥 [Provider] Message sent - ACK tag: 4096, timeout: 6000ms", "  Matched with message ID: m1"}));
    // Pairing also records the tag against the id, so that the id can be looked up later from the
    // tag alone.
    EXPECT_EQ(provider.deliveryTracker().messageIdForAckTag(4097), QStringLiteral("m2"));

    // Echoes of the channel message name it.
    QStringList echoes;
    provider.onMessageEcho = [&](const QString &id, int count, int snr, int rssi) {
        echoes << id + " " + QString::number(count) + " " + QString::number(snr) + " " + QString::number(rssi);
    };
    // The first two echoes repeat the channel, timestamp and text of m3, so its count goes from 1
    // to 2, each time with that echo's own signal values. The third differs in the text alone and
    // must not be counted.
    radio.pushChannelEcho(-8, -92, 0, radio.sentTexts.last().timestamp, "all");
    radio.pushChannelEcho(12, -80, 0, radio.sentTexts.last().timestamp, "all");
    radio.pushChannelEcho(12, -80, 0, radio.sentTexts.last().timestamp, "someone else's");
    clock.advance(20);
    EXPECT_EQ(echoes, (QStringList{"m3 1 -8 -92", "m3 2 12 -80"}));
    EXPECT_TRUE(logs.contains("🔊 [Provider] Echo detected - Message: m3, Count: 2"));

    // A SENT answer that no send of the holder is waiting for pairs with nothing.
    sent.clear();
    // Sending through the service bypasses the provider, so no id is queued. The answer still
    // completes the send, but there is nothing for the provider to report.
    auto direct = probe(provider.bleService().sendTextMessage(contactKey(0), "bypass", 0, 1700000000));
    clock.advance(20);
    EXPECT_TRUE(direct->succeeded());
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(logs.contains("⚠️ [Provider] SENT response received but no pending message IDs"));
}

TEST_F(ProviderFixture, ASendWithoutASentAnswerLeavesThePairingQueue)
{
    connectRadio();
    QStringList sent;
    provider.onMessageSent = [&](const QString &id, qint64 tag, int) { sent << id + " " + QString::number(tag); };

    // A refused send gets an error in place of a SENT answer. Its id has to leave the queue all
    // the same; otherwise the next SENT answer would be credited to "refused".
    radio.refuseNext(radio::cmd::sendTextMessage, radio::err::tableFull);
    auto refused = probe(provider.sendTextMessage({.contactPublicKey = contactKey(0), .text = "a", .messageId = "refused"}));
    clock.advance(20);
    EXPECT_EQ(outcome(refused), "false");

    // The answer is held back for 6000 ms but the send gives up within 5000 ms, so "late" ends as
    // false and its id is removed before the radio has replied.
    radio.delayNext(radio::cmd::sendTextMessage, 6000);
    auto late = probe(provider.sendTextMessage({.contactPublicKey = contactKey(0), .text = "b", .messageId = "late"}));
    clock.advance(5000);
    EXPECT_EQ(outcome(late), "false");
    EXPECT_TRUE(provider.deliveryTracker().pendingMessageIds().isEmpty());

    // This send starts at about 5000 ms, some 1000 ms before the late answer is due. That answer
    // must not be taken for this one: "next" has to be reported with its own tag, 4097.
    auto next = probe(provider.sendTextMessage({.contactPublicKey = contactKey(0), .text = "c", .messageId = "next"}));
    clock.advance(2000); // the late answer of "late" arrives meanwhile and is dropped
    EXPECT_EQ(outcome(next), "true");
    EXPECT_EQ(sent, QStringList{"next 4097"}); // "refused" got no tag, "late" took 4096

    // A link lost while a send waits: false at once, and nothing stays queued for pairing.
    radio.ignoreNext(radio::cmd::sendTextMessage);
    auto lost = probe(provider.sendTextMessage({.contactPublicKey = contactKey(0), .text = "d", .messageId = "lost"}));
    auto queued = probe(provider.sendChannelMessage(0, "e", "queued"));
    clock.advance(20);
    radio.dropLink();
    EXPECT_EQ(outcome(lost), "false");
    EXPECT_TRUE(queued->error);
    EXPECT_TRUE(provider.deliveryTracker().pendingMessageIds().isEmpty());
    EXPECT_EQ(provider.deviceInfo().connectionState, ConnectionState::disconnected);
}

TEST_F(ProviderFixture, AContactTheRadioForgotIsAddedAgainAndTheSendReplayed)
{
    connectRadio();
    QStringList sent;
    provider.onMessageSent = [&](const QString &id, qint64, int) { sent << id; };
    // This contact is not among the two the radio was given, so the first attempt at sending to it
    // is refused as unknown.
    const SimulatedRadio::Contact stranger = SimulatedRadio::makeContact(0x30, "Stranger", 1, 2);
    // The provider's own contact, built from the radio's record. Passing it along with the message
    // is what makes recovery possible, since it holds the path and advert time needed to add the
    // contact again.
    const Contact contact{.publicKey = stranger.publicKey, .type = ContactType::chat, .outPathLen = 2,
                          .outPath = stranger.path, .advName = "Stranger", .lastAdvert = stranger.lastAdvert};
    // Drops the commands sent while connecting, so that the list below holds those of this one
    // send.
    radio.commands.clear();
    auto send = probe(provider.sendTextMessage(
        {.contactPublicKey = contact.publicKey, .text = "found you", .messageId = "m9", .contact = contact}));
    clock.advance(100);
    EXPECT_EQ(outcome(send), "true");
    EXPECT_EQ(sent, QStringList{"m9"});
    // The whole recovery in order: the refused send, the contact added again, the send repeated.
    // The caller sees one task that ends in true, and m9 is reported once although it was sent
    // twice.
    EXPECT_EQ(radio.commandCodes(), (QList<quint8>{radio::cmd::sendTextMessage, radio::cmd::addUpdateContact,
                                                   radio::cmd::sendTextMessage}));
    EXPECT_EQ(radio.state.contacts.size(), 3);
    EXPECT_EQ(radio.state.contacts.last().name, "Stranger");
    EXPECT_TRUE(logs.contains("🔧 [Provider] Contact not found error detected - initiating auto-recovery"));
    EXPECT_TRUE(provider.pendingSendOperationKeys().isEmpty());

    // No key from the radio, and a key with nothing kept for it: logged only.
    radio.refuseNext(radio::cmd::sendTextMessage, radio::err::notFound);
    auto noKey = probe(provider.sendTextMessage({.contactPublicKey = contactKey(0), .text = "x", .messageId = "n1"}));
    const SimulatedRadio::Contact other = SimulatedRadio::makeContact(0x40, "Other");
    // Here the key is known, but the message was passed without a contact, so nothing was kept
    // that could be added again.
    auto noOperation = probe(provider.sendTextMessage({.contactPublicKey = other.publicKey, .text = "y", .messageId = "n2"}));
    clock.advance(100);
    EXPECT_EQ(outcome(noKey), "false");
    EXPECT_EQ(outcome(noOperation), "false");
    EXPECT_TRUE(logs.contains("  ⚠️ No contact public key available for recovery"));
    EXPECT_TRUE(logs.contains("  ⚠️ No pending operation found for recovery: " + colonHex(other.publicKey.left(6))));
}

TEST_F(ProviderFixture, LinkErrorsKeepAConnectedStateAndSetTheErrorStateOtherwise)
{
    connectRadio();
    logs.clear();
    // The push that follows is the frame that gets damaged. A single unreadable frame sets the
    // error text but says nothing about the link, so the connection state must stay as it is.
    radio.corruptNextFrame();
    radio.pushMessageWaiting();
    clock.advance(20);
    EXPECT_EQ(provider.error(), QStringLiteral("Frame error: bad checksum"));
    EXPECT_EQ(provider.deviceInfo().connectionState, ConnectionState::connected);
    EXPECT_EQ(linesFrom("⚠️ [Provider] BLE error received: Frame error: bad checksum", 4),
              (QStringList{"⚠️ [Provider] BLE error received: Frame error: bad checksum", "  Error code: 2",
                           "  Current connection state: ConnectionState.connected",
                           "  Keeping connection state as connected (ignoring data parsing error)"}));

    ASSERT_TRUE(probe(provider.disconnect())->succeeded());
    logs.clear();
    // After the disconnect there is no connection to protect, so the same kind of report now moves
    // the state to error. The scan task itself still succeeds: the failure travels through the
    // error text, and the scanning flag is cleared.
    radio.scanStartError = "Bluetooth is off";
    auto scan = probe(provider.startScan());
    ASSERT_TRUE(scan->succeeded());
    EXPECT_EQ(provider.error(), QStringLiteral("Scan error: Bluetooth is off"));
    EXPECT_EQ(provider.deviceInfo().connectionState, ConnectionState::error);
    // This error comes without a code, and the log line says "none" in its place.
    EXPECT_TRUE(logs.contains("  Error code: none"));
    EXPECT_TRUE(logs.contains("  Setting connection state to error"));
    EXPECT_FALSE(provider.isScanning());
}

TEST_F(ProviderFixture, LampsStayOnUntilAHundredMillisecondsAfterTheLastFrame)
{
    connectRadio();
    // Connecting has just used both lamps, so they are given time to go out before the measurement
    // starts.
    clock.advance(1000);
    EXPECT_FALSE(provider.rxActive());
    EXPECT_FALSE(provider.txActive());
    const int before = notifications;
    // Ten frames 20 ms apart, the first at +10 ms.
    for (int i = 0; i < 10; ++i)
        radio.push(radio::push::advert, contactKey(0), 10 + 20 * i);
    // The frames arrive at 10, 30 and so on up to 190 ms. After step t the clock stands at t + 1,
    // so the lamp is lit from t = 9. The loop ends at 289 ms, which is 99 ms after the last frame.
    // Gaps of 20 ms must not make it flicker, so each frame has to restart the 100 ms.
    for (int t = 0; t < 10 + 180 + 99; ++t) {
        clock.advance(1);
        EXPECT_EQ(provider.rxActive(), t >= 9) << t;
    }
    clock.advance(1);
    EXPECT_FALSE(provider.rxActive()); // 100 ms after the tenth
    // Frames that arrive while the lamp is lit still notify, once each, which gives ten; the lamp
    // going off adds the eleventh.
    EXPECT_EQ(notifications - before, 10 + 1); // every frame, and the lamp going off
    EXPECT_FALSE(provider.txActive());

    auto time = probe(provider.getDeviceTime());
    // The sending lamp lights as soon as the command starts, before the clock moves. It then
    // follows the same rule: lit at 99 ms, dark at 100 ms.
    EXPECT_TRUE(provider.txActive());
    clock.advance(99);
    EXPECT_TRUE(provider.txActive());
    clock.advance(1);
    EXPECT_FALSE(provider.txActive());
    EXPECT_TRUE(time->succeeded());
}

TEST_F(ProviderFixture, BatteryReportsWithoutStorageKeepTheOldValues)
{
    connectRadio();
    radio.state.batteryMilliVolts = 3600;
    // Without these two values the radio reports the voltage alone. An absent value means "not
    // reported" and must not overwrite the 120 and 1024 KB known from connecting.
    radio.state.storageUsedKb.reset();
    radio.state.storageTotalKb.reset();
    logs.clear();
    auto report = probe(provider.bleService().requestBatteryAndStorage());
    clock.advance(20);
    ASSERT_TRUE(report->succeeded());
    EXPECT_EQ(provider.deviceInfo().batteryMilliVolts, 3600);
    EXPECT_EQ(provider.deviceInfo().storageUsedKb, 120);
    EXPECT_EQ(provider.deviceInfo().storageTotalKb, 1024);
    // Taking the first three lines after the clear shows that no storage line stands between the
    // voltage and the closing line.
    EXPECT_EQ(logs.lines().mid(0, 3),
              (QStringList{"📥 [Provider] Received BatteryAndStorage:", "  Battery: 3600mV (3.60V)",
                           "✅ [Provider] Device info updated with BatteryAndStorage"}));

    radio.state.storageUsedKb = 5;
    // A total of 0 is a reported value and is logged, but the percentage would divide by it, so
    // that line has to be left out.
    radio.state.storageTotalKb = 0;
    logs.clear();
    probe(provider.bleService().requestBatteryAndStorage());
    clock.advance(20);
    EXPECT_TRUE(logs.contains("  Storage Total: 0KB"));
    EXPECT_FALSE(logs.containsPrefix("  Storage Usage: "));
}

TEST_F(ProviderFixture, LoginResultsAreStoredBeforeTheSheetsHandlersRun)
{
    // The room accepts the login only when the radio knows this password.
    radio.state.roomPasswords.insert(contactKey(1), "letmein");
    connectRadio();
    const QByteArray roomPrefix = contactKey(1).left(6);
    QStringList calls;
    // The room-login sheet's pattern: one-shot handlers that put the saved ones back while running.
    std::function<void(const QByteArray &, int, bool, qint64)> savedSuccess = [&](const QByteArray &, int, bool, qint64) {
        calls << "app success";
    };
    provider.onLoginSuccess = savedSuccess;
    provider.onLoginSuccess = [&](const QByteArray &prefix, int permissions, bool isAdmin, qint64 tag) {
        // Reading the state from within the handler shows the order: "stored" appears only if the
        // provider recorded the login before calling out.
        const auto state = provider.getRoomLoginState(prefix);
        calls << "sheet " + QString::number(permissions) + (isAdmin ? " admin " : " user ") + QString::number(tag) +
                     (state && state->isLoggedIn ? " stored" : " missing");
        // The handler replaces itself while it is running. Assigning to the std::function destroys
        // the closure stored there, and the next line still uses what that closure captured, so
        // the provider has to run a copy of the handler instead of the stored one.
        provider.onLoginSuccess = savedSuccess;
        provider.onLoginFail = nullptr;
    };
    auto login = probe(provider.sendRoomLogin(contactKey(1), "letmein"));
    clock.advance(1000);
    EXPECT_TRUE(login->succeeded());
    EXPECT_EQ(calls, QStringList{"sheet 3 user 42 stored"});
    EXPECT_EQ(linesFrom("📥 [Provider] Login successful to room", 3),
              (QStringList{"📥 [Provider] Login successful to room", "  Public key prefix: " + colonHex(roomPrefix),
                           "  Permissions: 3, Admin: false, Tag: 42"}));
    // A second result with other values must reach the restored handler and overwrite the stored
    // state: the earlier login was not an admin, this one is.
    radio.pushLoginSuccess(roomPrefix, 1, true, 7);
    clock.advance(20);
    EXPECT_EQ(calls.last(), "app success");
    EXPECT_TRUE(provider.getRoomLoginState(roomPrefix)->isAdmin);
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains("letmein"));
}

TEST_F(ProviderFixture, SmartPingTriesDirectThenFlood)
{
    connectRadio();
    const QByteArray key = contactKey(0);
    radio.telemetryAnswers.insert(key.left(6), QByteArray::fromHex("016700f0"));
    int directTimeouts = 0;

    auto direct = probe(provider.smartPing(key, true, [&] { ++directTimeouts; }));
    clock.advance(2000);
    EXPECT_EQ(outcome(direct), "ping answered");
    EXPECT_EQ(directTimeouts, 0);
    // The flag tells how the request travelled: 0 for the direct path, 1 for flooding. A direct
    // ping that is answered sends one request and leaves the timeout callback alone.
    EXPECT_EQ(radio.telemetryFlags, QList<quint8>{0});

    // From here on the radio leaves direct requests unanswered. Once the direct timeout has passed
    // the callback runs, but the ping stays pending, because the same task goes on with a flooded
    // request.
    radio.telemetryOnlyByFlood = true;
    auto fallback = probe(provider.smartPing(key, true, [&] { ++directTimeouts; }));
    clock.advance(ConnectionProvider::directPingTimeoutMs);
    EXPECT_EQ(directTimeouts, 1);
    EXPECT_EQ(outcome(fallback), "pending");
    clock.advance(2000);
    EXPECT_EQ(outcome(fallback), "ping answered");
    // The first 0 belongs to the answered ping before; the second 0 and the 1 are this ping's
    // direct attempt and its fallback.
    EXPECT_EQ(radio.telemetryFlags, (QList<quint8>{0, 0, 1}));

    radio.telemetryAnswers.clear();
    // With false the ping starts by flooding, so there is no direct attempt to time out and the
    // counter stays at 1. It fails once the flood timeout has passed.
    auto silent = probe(provider.smartPing(key, false, [&] { ++directTimeouts; }));
    clock.advance(ConnectionProvider::floodPingTimeoutMs);
    EXPECT_EQ(outcome(silent), "ping failed");
    EXPECT_EQ(directTimeouts, 1);

    // A ping still waiting when the user disconnects ends at once, as failed.
    auto cleared = probe(provider.smartPing(key, false, [] {}));
    clock.advance(100);
    ASSERT_TRUE(probe(provider.disconnect())->succeeded());
    EXPECT_EQ(outcome(cleared), "ping failed");
}

TEST_F(ProviderFixture, DisconnectDropsEverythingTheRadioReported)
{
    radio.state.roomPasswords.insert(contactKey(1), "pw");
    connectRadio();
    // The login gives the provider a room state to lose. Without it, the check after the
    // disconnect would pass on an empty table.
    probe(provider.sendRoomLogin(contactKey(1), "pw"));
    clock.advance(1000);
    ASSERT_TRUE(provider.getRoomLoginState(contactKey(1).left(6)));
    QList<ConnectionState> states;
    // Connected only now, so the list starts with the first change caused by the disconnect, and
    // the intermediate "disconnecting" can be seen.
    QObject::connect(&provider, &bw::ChangeNotifier::changed, [&] { states << provider.deviceInfo().connectionState; });

    auto done = probe(provider.disconnect());
    ASSERT_TRUE(done->succeeded());
    // Compared with a default device info as a whole, so a field added later and left uncleared is
    // caught as well, provided the comparison covers it.
    EXPECT_EQ(provider.deviceInfo(), DeviceInfo{});
    EXPECT_FALSE(provider.getRoomLoginState(contactKey(1).left(6)));
    EXPECT_EQ(states.first(), ConnectionState::disconnecting);
    EXPECT_EQ(states.last(), ConnectionState::disconnected);
    EXPECT_TRUE(logs.contains("🔔 [Provider] Connection state callback fired: false"));
}

TEST_F(ProviderFixture, ReconnectionAndSignalReadingsReachTheHolder)
{
    connectRadio();
    // A copy, because the provider updates its device info in place and the old time is needed for
    // the comparison.
    const QDateTime connectedAt = *provider.deviceInfo().lastUpdate;
    radio.rssi = -75;
    clock.advance(BleConnectionManager::rssiIntervalMs);
    EXPECT_EQ(provider.deviceInfo().signalRssi, -75);
    EXPECT_GT(provider.deviceInfo().lastUpdate, connectedAt);

    radio.dropLink();
    EXPECT_EQ(provider.deviceInfo().connectionState, ConnectionState::disconnected);
    // 2000 ms for the wait before the first attempt, then the same 300 ms that connectRadio()
    // allows for connecting. The test asks for nothing; the provider returns to the connected
    // state by itself.
    clock.advance(2000 + 300);
    EXPECT_TRUE(logs.contains("🔄 [Provider] Reconnection attempt 1/3"));
    EXPECT_EQ(provider.deviceInfo().connectionState, ConnectionState::connected);
}

TEST_F(ProviderFixture, ScanListsEachRadioOnceAndAlwaysEnds)
{
    // Device A is in both batches with different signal strengths, and C has an empty name. That
    // covers a repeated report and a device that does not say what it is called.
    radio.scanBatches = {{{.deviceId = "A", .name = "Brimwave A", .rssi = -50}, {.deviceId = "B", .name = "Brimwave B"}},
                         {{.deviceId = "A", .name = "Brimwave A", .rssi = -40}, {.deviceId = "C", .name = ""}}};
    auto scan = probe(provider.startScan());
    EXPECT_TRUE(provider.isScanning());
    clock.advance(200);
    // A second scan while the first runs empties the list again; the first one's end still clears
    // the scanning flag.
    auto again = probe(provider.startScan());
    EXPECT_TRUE(provider.scannedDevices().isEmpty());
    EXPECT_TRUE(scan->succeeded());
    EXPECT_FALSE(provider.isScanning());
    clock.advance(BrimwaveBleService::scanTimeoutMs);
    ASSERT_TRUE(again->succeeded());
    QStringList ids;
    for (const ScannedDevice &device : provider.scannedDevices())
        ids << device.deviceId;
    // A is listed once, in the place where it was first seen, and keeps its first reading of -50
    // although -40 came later. C is listed in spite of its empty name.
    EXPECT_EQ(ids, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(provider.scannedDevices()[0].rssi, -50);
    EXPECT_FALSE(provider.isScanning());
    EXPECT_TRUE(logs.contains("🔍 [Provider] startScan() called"));
    EXPECT_TRUE(logs.contains("🏁 [Provider] Scan completed"));
    // The captured log spans both scans, so it holds more results than the final list has entries.
    EXPECT_EQ(logs.lines().count("📱 [Provider] Scan result received from scan stream"), 6);

    ASSERT_TRUE(probe(provider.stopScan())->succeeded());
    EXPECT_GE(radio.stopScanCalls, 1);
}

TEST_F(ProviderFixture, DisposeStopsTheLampsAndTheLink)
{
    connectRadio();
    radio.pushMessageWaiting();
    // The frame has just lit the receiving lamp, so its switch-off is still due when the provider
    // is disposed.
    clock.advance(10);
    EXPECT_TRUE(provider.rxActive());
    provider.dispose();
    // Taken after dispose(), so changes signalled while disposing do not count. The 500 ms that
    // follow cover the moment the lamp would have gone out, which must no longer notify.
    const int before = notifications;
    clock.advance(500);
    EXPECT_EQ(notifications, before);
    EXPECT_TRUE(provider.isDisposed());
}

// This machine has no Bluetooth adapter: the real QtBluetooth central must end the scan at once.
TEST(ConnectionProviderWithoutAdapter, ScanEndsAtOnceWithTheDeviceStateError)
{
    bw::LogCapture logs;
    // Built without a radio argument, unlike in the fixture, so the provider works on the real
    // central. No virtual clock is installed either, so everything expected here has to happen
    // within the call itself.
    ConnectionProvider provider;
    int notifications = 0;
    QObject::connect(&provider, &bw::ChangeNotifier::changed, [&] { ++notifications; });
    auto scan = probe(provider.startScan());
    ASSERT_TRUE(scan->done); // no event loop turn, no timer
    EXPECT_FALSE(scan->error);
    EXPECT_FALSE(provider.isScanning());
    EXPECT_TRUE(provider.scannedDevices().isEmpty());
    ASSERT_TRUE(provider.error());
    EXPECT_TRUE(provider.error()->startsWith("Scan error: ")) << provider.error()->toStdString();
    EXPECT_EQ(provider.deviceInfo().connectionState, ConnectionState::error);
    EXPECT_EQ(notifications, 3); // scan start, the error, scan end
    EXPECT_TRUE(logs.containsPrefix("❌ [BLE] Scan error: "));
    // The error passes through several layers on its way up and must be reported to the provider
    // once, not once per layer.
    EXPECT_EQ(logs.lines().count("⚠️ [Provider] BLE error received: " + *provider.error()), 1);
    EXPECT_TRUE(logs.contains("🏁 [Provider] Scan completed"));

    // A failed connection is an ordinary result, false, and not a task error. Its message replaces
    // the scan error left from above.
    auto connect = probe(provider.connectToDevice("00:11:22:33:44:55"));
    ASSERT_TRUE(connect->done);
    EXPECT_EQ(outcome(connect), "false");
    EXPECT_TRUE(provider.error()->startsWith("Connection error: "));
}
