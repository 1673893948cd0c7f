/*
 * Runs the BLE service against a simulated radio, from connecting through commands, pushes and
 * scans to the loss of the link. A service call is queued, written as a frame in small packets and
 * answered by the radio; the fixture records the resulting callbacks as short strings in events,
 * which the tests compare in order. Time is virtual, so nothing delayed arrives until the clock is
 * advanced, and a check made without an advance shows that something happened at once. The last
 * test builds its own service to leave the callbacks unset.
 */
#include "link_fixture.h"

#include <QCoreApplication>

using bw::frame::Frame;
using bw::test::probe;
using bw::test::SimulatedRadio;
using radio::RadioError;

namespace {

// Gathers the stream into a list and finishes only when the stream ends, so a probe of it also
// shows that the scan came to its end. The service is held by reference and has to outlive the
// task.
QCoro::Task<QList<bw::BleScanResult>> collectScan(BrimwaveBleService &service)
{
    QList<bw::BleScanResult> results;
    QCORO_FOREACH(const bw::BleScanResult &result, service.scanForDevices())
    {
        results.append(result);
    }
    co_return results;
}

// The encoded result is dereferenced unchecked, so the payload must be one that fits into a frame.
QByteArray frameBytes(quint8 code, quint8 sequence, const QByteArray &payload)
{
    return *bw::frame::encode(Frame{.code = code, .sequence = sequence, .payload = payload});
}

} // namespace

TEST_F(LinkFixture, ConnectSequenceRunsTheConversationInOrder)
{
    connectRadio();
    // The channels are read one by one until the radio refuses. Index 0 is answered and index 1 is
    // refused, which gives two getChannel commands but a single channel event.
    EXPECT_EQ(radio.commandCodes(), (QList<quint8>{radio::cmd::appStart, radio::cmd::deviceQuery,
                                                   radio::cmd::getBatteryAndStorage, radio::cmd::getContacts,
                                                   radio::cmd::getChannel, radio::cmd::getChannel}));
    EXPECT_EQ(events, (QStringList{"selfInfo(Base Camp)", "deviceInfo(Brimwave Companion v1)", "connection(true)",
                                   "rssi(-61)", "battery(3900,120,1024)", "contacts(Ana|🏠 Base Room)",
                                   "channel(0,Public)"}));
    // Byte for byte: the first frame is CMD_APP_START, sequence 1, version 1 and the app name.
    const QByteArray appStart =
        frameBytes(radio::cmd::appStart, 1, QByteArray(1, '\x01') + QCoreApplication::applicationName().toUtf8());
    EXPECT_TRUE(radio.writtenBytes().startsWith(appStart));
    EXPECT_EQ(radio.commands[1].sequence, 2);
    // The payload of the last command is the channel index 1, the one that the radio refuses.
    EXPECT_EQ(radio.commands[5].payload, QByteArray(1, '\x01'));
    for (const QByteArray &packet : radio.writtenPackets)
        EXPECT_LE(packet.size(), bw::frame::minPacketSize);
    EXPECT_EQ(service.txPacketCount(), 6);
    EXPECT_EQ(service.rxPacketCount(), 9); // self, device, battery, start + 2 contacts + end, channel, refusal
    EXPECT_EQ(txEvents, 6);
    EXPECT_EQ(rxEvents, 9);

    EXPECT_EQ(selfInfo.value("publicKey").toByteArray(), radio.state.publicKey);
    EXPECT_EQ(selfInfo.value("advLat").toInt(), 46056900);
    EXPECT_EQ(selfInfo.value("radioFreq").toInt(), 869618);
    EXPECT_EQ(selfInfo.value("txPower").toInt(), 20);
    EXPECT_EQ(selfInfo.value("manualAddContacts").toBool(), false);
    EXPECT_EQ(deviceInfo.value("blePin").toInt(), 470958);
    EXPECT_EQ(deviceInfo.value("maxContacts").toInt(), 350);
    EXPECT_EQ(deviceInfo.value("semanticVersion").toString(), "v1.4.2");
}

TEST_F(LinkFixture, EveryPushRaisesItsEvent)
{
    // The events of the connection are of no interest here, as each case clears the list before
    // its push.
    connectRadio();
    const QByteArray key = radio.state.contacts[0].publicKey;
    const QByteArray prefix = key.left(6);
    const QString prefixHex = bw::toHex(prefix);
    const SimulatedRadio::Contact stranger = SimulatedRadio::makeContact(0x30, "Stranger");
    struct Case {
        std::function<void()> push;
        QString event;
    };
    const QList<Case> cases = {
        {[&] { radio.pushAdvert(key); }, "advert(" + prefixHex + ")"},
        {[&] { radio.pushNewAdvert(stranger); }, "contact(Stranger)"},
        {[&] { radio.pushPathUpdated(key); }, "pathUpdated(" + prefixHex + ")"},
        {[&] { radio.pushSendConfirmed(0xDEADBEEF, 1234); }, "delivered(3735928559,1234)"},
        {[&] { radio.pushMessageWaiting(); }, "messageWaiting()"},
        {[&] { radio.pushLoginSuccess(prefix, 3, true, 42); }, "loginSuccess(" + prefixHex + ",3,admin,42)"},
        {[&] { radio.pushLoginFail(prefix); }, "loginFail(" + prefixHex + ")"},
        {[&] { radio.pushStatusResponse(prefix, QByteArray::fromHex("0102")); }, "status(" + prefixHex + ",0102)"},
        {[&] { radio.pushTelemetry(prefix, QByteArray::fromHex("016700f0")); }, "telemetry(" + prefixHex + ",016700f0)"},
        {[&] { radio.pushBinaryResponse(prefix, 7, QByteArray::fromHex("ff")); }, "binary(" + prefixHex + ",7,ff)"},
    };
    for (const Case &c : cases) {
        events.clear();
        c.push();
        clock.advance(20);
        // Comparing the whole list also catches a push that raises a second event next to its own.
        EXPECT_EQ(events, QStringList{c.event});
    }
}

TEST_F(LinkFixture, SendsRaiseSentBeforeTheyCompleteAndEchoesNameTheMessage)
{
    connectRadio();
    events.clear();
    const QByteArray key = radio.state.contacts[0].publicKey;
    auto direct = probe(service.sendTextMessage(key, "hello", 1, 1700000500));
    clock.advance(20);
    ASSERT_TRUE(direct->succeeded());
    // The tag 0x1000 is the 4096 in the sent event below.
    EXPECT_EQ(direct->value->ackTag, 0x1000);
    EXPECT_EQ(direct->value->suggestedTimeoutMs, 6000);
    EXPECT_EQ(radio.sentTexts.last().recipientKey, key);
    EXPECT_EQ(radio.sentTexts.last().text, "hello");
    EXPECT_EQ(radio.sentTexts.last().attempt, 1);
    EXPECT_EQ(radio.sentTexts.last().timestamp, 1700000500u);

    // Both channel messages are echoed twice, so four echoes arrive, but only the two for m-1 can
    // be given a message and become events.
    radio.echoesPerChannelMessage = 2;
    auto channel = probe(service.sendChannelMessage(0, "team ok", "m-1", 1700000600));
    auto anonymous = probe(service.sendChannelMessage(0, "no id", QString(), 1700000601));
    clock.advance(500);
    EXPECT_TRUE(channel->succeeded());
    EXPECT_TRUE(anonymous->succeeded());
    // The channel send without an id is not a message to pair, and its echoes name nothing.
    EXPECT_EQ(events, (QStringList{"sent(4096,6000,0)", "sent(0,0,1)", "echo(m-1,1,20,-70)", "echo(m-1,2,20,-70)"}));
}

TEST_F(LinkFixture, MessageSyncDeliversEachMessageThenNoMore)
{
    // Filled before the connection is made, so the radio announces the waiting messages while the
    // link is being set up.
    radio.state.inbox = {
        {.senderPrefix = QByteArray::fromHex("0a1b2c3d4e5f"), .pathLen = 2, .timestamp = 1700000001,
         .senderName = "Ana", .text = "at the hut"},
        {.channel = true, .channelIdx = 0, .pathLen = 1, .timestamp = 1700000002, .senderName = "Bo",
         .text = QByteArray(440, 'x')},
    };
    // With one byte per notification, each frame has to be put together from many pieces, and no
    // boundary of a frame helps the decoder.
    radio.notifyPacketSize = 1; // the hardest cut of the stream
    connectRadio();
    EXPECT_EQ(eventsNamed("messageWaiting"), QStringList{"messageWaiting()"});
    QList<bool> fetched;
    // One call more than there are messages: the third returns false, and that is what raises the
    // noMoreMessages event.
    for (int i = 0; i < 3; ++i) {
        auto next = probe(service.syncNextMessage());
        clock.advance(20);
        ASSERT_TRUE(next->succeeded());
        fetched << *next->value;
    }
    EXPECT_EQ(fetched, (QList<bool>{true, true, false}));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].senderPublicKeyPrefix, QByteArray::fromHex("0a1b2c3d4e5f"));
    EXPECT_EQ(messages[0].senderName, QStringLiteral("Ana"));
    EXPECT_EQ(messages[1].messageType, MessageType::channel);
    EXPECT_EQ(messages[1].text.size(), 440);
    EXPECT_NE(messages[0].id, messages[1].id);
    EXPECT_EQ(eventsNamed("noMoreMessages").size(), 1);
}

TEST_F(LinkFixture, LongestTextIsWrittenInPacketsOfTwentyBytes)
{
    connectRadio();
    // Drops the packets of the connection, so that the count below covers this one command.
    radio.writtenPackets.clear();
    const QString text(radio::maxTextBytes, 'y');
    auto send = probe(service.sendTextMessage(radio.state.contacts[0].publicKey, text, 0, 1700000500));
    clock.advance(20);
    ASSERT_TRUE(send->succeeded());
    const int frameSize = bw::frame::headerSize + 2 + 6 + 32 + radio::maxTextBytes + bw::frame::trailerSize;
    // Adding 19 before the division rounds up: 40 bytes make 2 packets and 41 make 3.
    EXPECT_EQ(radio.writtenPackets.size(), (frameSize + 19) / 20);
    for (const QByteArray &packet : radio.writtenPackets)
        EXPECT_LE(packet.size(), 20);
    EXPECT_EQ(radio.sentTexts.last().text, text.toUtf8());
    // One byte over the limit is refused while the payload is built, before anything could be
    // written.
    EXPECT_THROW(radio::sendTextPayload(MessageTextType::plain, 0, 0, QByteArray(32, 'k'), text + "y"), RadioError);
}

TEST_F(LinkFixture, DamagedFramesAreReportedAndTheStreamResynchronises)
{
    connectRadio();
    const QByteArray key = radio.state.contacts[0].publicKey;
    const QString prefixHex = bw::toHex(key.left(6));
    events.clear();
    // Damages the frame of the message push only. The advert directly behind it has to come
    // through, which shows that the decoder finds the next start after a bad checksum.
    radio.corruptNextFrame();
    radio.pushMessageWaiting();
    radio.pushAdvert(key);
    clock.advance(20);
    EXPECT_EQ(events, (QStringList{"error(Frame error: bad checksum,2)", "advert(" + prefixHex + ")"}));

    // A false start marker whose length is impossible, right before a real frame.
    events.clear();
    // Five bytes of noise, the two marker bytes and one more. The decoder must go on searching
    // right behind the false marker; if it threw away everything received so far, the advert would
    // be lost with it.
    radio.sendRaw(QByteArray("noise\xB5\x7E\x05", 8));
    radio.pushAdvert(key);
    clock.advance(20);
    EXPECT_EQ(events, (QStringList{"error(Frame error: bad length,1)", "advert(" + prefixHex + ")"}));

    // A false start whose length swallows the real frame, then silence: given up after 1 s.
    events.clear();
    radio.sendRaw(QByteArray::fromHex("b57e4000"));
    radio.pushAdvert(key);
    clock.advance(20);
    EXPECT_TRUE(events.isEmpty());
    // Only the time limit can end this wait, because the false length asks for more bytes than
    // will come. The bytes held back are then searched again, and the advert among them is still
    // delivered.
    clock.advance(BleResponseHandler::staleFrameMs);
    EXPECT_EQ(events, (QStringList{"error(Frame error: truncated frame,3)", "advert(" + prefixHex + ")"}));
    EXPECT_TRUE(service.isConnected());
}

TEST_F(LinkFixture, LateAnswerAfterATimeOutIsNotPairedWithTheNextSend)
{
    connectRadio();
    events.clear();
    const QByteArray key = radio.state.contacts[0].publicKey;
    // The answer is due at 6000 ms and the time-out at 5000, so it arrives 1000 ms after the
    // second command has been sent.
    radio.delayNext(radio::cmd::sendTextMessage, 6000);
    auto first = probe(service.sendTextMessage(key, "first", 0, 1700000500));
    clock.advance(5000);
    ASSERT_TRUE(first->done);
    ASSERT_TRUE(first->error);
    EXPECT_TRUE(first->error->contains("No answer to CMD_SEND_TXT_MSG within 5000 ms"));
    auto second = probe(service.sendTextMessage(key, "second", 0, 1700000501));
    clock.advance(2000); // the late answer to the first arrives meanwhile
    ASSERT_TRUE(second->succeeded());
    // The radio gave 0x1000 to the first message and 0x1001 to the second. Taking the late answer
    // for the second would show the wrong tag and confirm the wrong message.
    EXPECT_EQ(second->value->ackTag, 0x1001);
    EXPECT_EQ(events, QStringList{"sent(4097,6000,0)"});
    EXPECT_TRUE(logs.containsPrefix("⚠️ [BLE] Dropping late answer RESP_CODE_SENT"));
}

TEST_F(LinkFixture, TheAnswerTimeOutCountsFromTheLastPacketWritten)
{
    connectRadio();
    events.clear();
    // At 800 ms a packet, writing 150 characters alone outlasts the 5 s time-out.
    radio.writePacketDelayMs = 800;
    const QString text(150, QLatin1Char('x'));
    const qint64 start = clock.nowMs();
    auto sent = probe(service.sendTextMessage(radio.state.contacts[0].publicKey, text, 0, 1700000500));
    // The limit of 30 seconds of virtual time turns a send that never ends into a failed check
    // instead of an endless loop.
    while (!sent->done && clock.nowMs() - start < 30'000)
        clock.advance(100);
    ASSERT_TRUE(sent->done);
    ASSERT_FALSE(sent->error) << sent->error->toStdString();
    EXPECT_GT(clock.nowMs() - start, 5000 + 800);
    EXPECT_EQ(events, QStringList{"sent(4096,6000,0)"});

    // Written, then silence: the time-out runs from the end of the write.
    radio.ignoreNext(radio::cmd::getDeviceTime);
    auto silent = probe(service.getDeviceTime());
    // This command fits into one packet: 800 ms to write it, then 5000 ms of waiting. One
    // millisecond before that sum it must still be open.
    clock.advance(800 + 4999);
    EXPECT_FALSE(silent->done);
    clock.advance(1);
    ASSERT_TRUE(silent->done);
    EXPECT_TRUE(silent->error);
}

TEST_F(LinkFixture, ACommandBehindAnEndlessContactListEndsWithATimeOut)
{
    connectRadio();
    // The radio starts a contact list and then sends an entry every second, never its end.
    radio.onCommand = [this](const Frame &command) {
        if (command.code != radio::cmd::getContacts)
            return false;
        radio.sendFrame(Frame{.code = radio::resp::contactsStart, .sequence = command.sequence,
                              .payload = QByteArray::fromHex("e8030000")});
        // Entries up to 70 seconds reach past the 60000 ms limit for a turn. They come 1000 ms
        // apart, which keeps renewing the 5000 ms answer time-out of the list.
        for (int second = 1; second <= 70; ++second)
            radio.sendFrame(Frame{.code = radio::resp::contact, .sequence = command.sequence,
                                  .payload = SimulatedRadio::contactRecord(radio.state.contacts[0])},
                            second * 1000);
        return true;
    };
    auto contacts = probe(service.getContacts());
    auto time = probe(service.getDeviceTime());
    clock.advance(BleCommandQueue::maxTurnWaitMs - 1);
    EXPECT_FALSE(time->done);
    // The limit counts from the moment the command was queued, which was at the same virtual time
    // as the list was requested.
    clock.advance(1);
    ASSERT_TRUE(time->done);
    ASSERT_TRUE(time->error);
    EXPECT_EQ(*time->error, "No turn for CMD_GET_DEVICE_TIME within 60000 ms: the radio is still busy with an "
                            "earlier command");
    EXPECT_FALSE(contacts->done) << "the contact list itself goes on";
    EXPECT_TRUE(service.isConnected());
}

TEST_F(LinkFixture, RefusalsMalformedAnswersAndUnknownContacts)
{
    connectRadio();
    events.clear();
    radio.refuseNext(radio::cmd::setTxPower, radio::err::illegalArgument);
    auto refused = probe(service.setTxPower(30));
    clock.advance(20);
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(*refused->error, "Radio refused CMD_SET_TX_POWER: ERR_CODE_ILLEGAL_ARG");

    radio.replaceNextAnswer(radio::cmd::getDeviceTime, {Frame{.code = radio::resp::currentTime, .payload = "ab"}});
    auto malformed = probe(service.getDeviceTime());
    clock.advance(20);
    ASSERT_TRUE(malformed->error);
    // Since events was cleared before the refusal, this also shows that a refusal by itself raises
    // no error event, while an answer that cannot be read does.
    EXPECT_EQ(events, QStringList{"error(Frame error: malformed RESP_CODE_CURR_TIME payload,4)"});

    events.clear();
    const SimulatedRadio::Contact stranger = SimulatedRadio::makeContact(0x30, "Stranger");
    auto unknown = probe(service.sendTextMessage(stranger.publicKey, "hi", 0, 1700000500));
    clock.advance(20);
    ASSERT_TRUE(unknown->error);
    // The radio does not know this key. The send fails like a refusal, but the event names the
    // contact by the first six bytes of its key.
    EXPECT_EQ(events, QStringList{"contactNotFound(" + bw::toHex(stranger.publicKey.left(6)) + ")"});

    // The link keeps working.
    auto time = probe(service.getDeviceTime());
    clock.advance(20);
    // Would wait in vain if one of the three failed commands had kept its turn in the queue.
    ASSERT_TRUE(time->succeeded());
    EXPECT_EQ(*time->value, 1700000000);
}

TEST_F(LinkFixture, LinkLostInTheMiddleOfACommandEndsItAndReconnects)
{
    connectRadio();
    events.clear();
    radio.ignoreNext(radio::cmd::getDeviceTime);
    auto time = probe(service.getDeviceTime());
    // Waits behind the first command, so the drop has to end one command that awaits its answer
    // and one that has not been written. The log line counted below names one of each.
    auto queued = probe(service.getContacts());
    clock.advance(100);
    EXPECT_FALSE(time->done);
    radio.dropLink();
    ASSERT_TRUE(time->done); // no waiting for a time-out
    ASSERT_TRUE(queued->done);
    EXPECT_TRUE(time->error);
    EXPECT_TRUE(queued->error);
    EXPECT_EQ(events, QStringList{"connection(false)"});
    EXPECT_FALSE(service.isConnected());
    EXPECT_TRUE(service.isReconnecting());
    EXPECT_TRUE(logs.contains("🗑️ [CommandQueue] Clearing queue (1 commands, 1 pending responses)"));

    auto whileDown = probe(service.getDeviceTime());
    // Refused at once and not kept for the time after the reconnection.
    ASSERT_TRUE(whileDown->error);
    EXPECT_EQ(*whileDown->error, "Not connected to device");

    // The first attempt starts after 2000 ms; the other 300 leave room for the conversation that
    // follows it.
    clock.advance(2000 + 300);
    EXPECT_EQ(events.mid(0, 5), (QStringList{"connection(false)", "reconnect(1,3)", "selfInfo(Base Camp)",
                                             "deviceInfo(Brimwave Companion v1)", "connection(true)"}));
    EXPECT_TRUE(service.isConnected());
    EXPECT_FALSE(service.isReconnecting());
}

TEST_F(LinkFixture, ReconnectionGivesUpAfterThreeAttempts)
{
    connectRadio();
    events.clear();
    radio.connectError = "Device out of range";
    radio.dropLink();
    // The wait doubles with each attempt: 2000, 4000 and 8000 ms, with 100 to spare for the end.
    clock.advance(2000 + 4000 + 8000 + 100);
    EXPECT_EQ(events, (QStringList{"connection(false)", "reconnect(1,3)", "reconnect(2,3)", "reconnect(3,3)",
                                   "error(Reconnection failed after 3 attempts,none)"}));
    EXPECT_FALSE(service.isReconnecting());
    // The original connection counts as well: one and three attempts make four.
    EXPECT_EQ(radio.connectAttempts, 4);
}

TEST_F(LinkFixture, DisconnectEndsWaitingCommandsAndAlwaysLeavesTheLinkClosed)
{
    connectRadio();
    events.clear();
    logs.clear();
    radio.ignoreNext(radio::cmd::getDeviceTime);
    auto pending = probe(service.getDeviceTime());
    auto waiting = probe(service.getContacts());
    clock.advance(20);
    auto closed = probe(service.disconnect());
    // The clock has not moved since the call, so closing the link does not wait for the open
    // command to time out.
    ASSERT_TRUE(closed->succeeded());
    EXPECT_TRUE(pending->error);
    EXPECT_TRUE(waiting->error);
    EXPECT_FALSE(service.isConnected());
    // No reconnect event follows: a link that the user closes stays closed, unlike one that is
    // lost.
    EXPECT_EQ(events, QStringList{"connection(false)"});
    const QStringList expected = {"🔴 [BLE] Disconnect requested by user", "🔴 [BLE] Cancelling reconnection attempts",
                                  "📡 [BLE] RSSI monitoring stopped"};
    EXPECT_EQ(logs.lines().mid(0, 3), expected);
    EXPECT_TRUE(service.commandSender().queue().isFree());

    // While not connected: the same three lines and the event.
    events.clear();
    logs.clear();
    ASSERT_TRUE(probe(service.disconnect())->succeeded());
    EXPECT_EQ(logs.lines().mid(0, 3), expected);
    EXPECT_EQ(events, QStringList{"connection(false)"});

    // A failing disconnect reports it, raises no state event, and the link is closed all the same.
    connectRadio();
    events.clear();
    radio.disconnectError = "Controller busy";
    // The call succeeds even though the radio reports an error. The service goes by its own
    // decision to close, so a stuck controller cannot leave it counting as connected.
    ASSERT_TRUE(probe(service.disconnect())->succeeded());
    EXPECT_EQ(events, QStringList{"error(Disconnect error: Controller busy,none)"});
    EXPECT_FALSE(service.isConnected());
    auto after = probe(service.getDeviceTime());
    ASSERT_TRUE(after->error);
}

TEST_F(LinkFixture, DisposeEndsACommandWaitingForItsAnswer)
{
    connectRadio();
    radio.ignoreNext(radio::cmd::getDeviceTime);
    auto pending = probe(service.getDeviceTime());
    clock.advance(20);
    EXPECT_FALSE(pending->done);
    // Disposal ends the pending command at once, with an error. A caller still awaiting the answer
    // would otherwise never be resumed.
    service.dispose();
    EXPECT_TRUE(pending->done);
    EXPECT_TRUE(pending->error);
    EXPECT_TRUE(service.commandSender().queue().isFree());
    EXPECT_TRUE(service.packetLogs().isEmpty());
}

TEST_F(LinkFixture, PacketLogsAreSortedCopiesWithoutSecrets)
{
    EXPECT_TRUE(service.packetLogs().isEmpty());
    radio.state.roomPasswords.insert(radio.state.contacts[1].publicKey, "s3cret-pass");
    connectRadio();
    auto login = probe(service.sendLogin(radio.state.contacts[1].publicKey, "s3cret-pass"));
    clock.advance(1000);
    ASSERT_TRUE(login->succeeded());

    const QList<BlePacketLog> logged = service.packetLogs();
    // Each frame sent or received leaves exactly one entry, so the log and the two counters have
    // to agree.
    ASSERT_EQ(logged.size(), service.txPacketCount() + service.rxPacketCount());
    for (int i = 1; i < logged.size(); ++i)
        EXPECT_LE(logged[i - 1].timestamp, logged[i].timestamp);
    const QByteArray pin = QByteArray::fromHex("362d0700"); // 470958 little-endian
    // The two flags make sure that both masked entries were met. Without them the loop would also
    // pass on a log in which they are absent.
    bool sawLogin = false;
    bool sawDeviceInfo = false;
    for (const BlePacketLog &entry : logged) {
        EXPECT_FALSE(entry.data.contains("s3cret"));
        EXPECT_FALSE(entry.data.contains(pin));
        EXPECT_FALSE(entry.description.contains("s3cret"));
        if (entry.direction == PacketDirection::tx && entry.opcodeName == "CMD_SEND_LOGIN") {
            sawLogin = true;
            // The password is replaced by asterisks in the logged copy, so the entry still shows
            // that there was one.
            EXPECT_TRUE(entry.data.contains("********"));
        }
        if (entry.opcodeName == "RESP_CODE_DEVICE_INFO") {
            sawDeviceInfo = true;
            // The device info is masked with four 0xff bytes, which are not text and so do not
            // look like a shortened answer.
            EXPECT_TRUE(entry.data.contains(QByteArray(4, '\xff')));
        }
    }
    EXPECT_TRUE(sawLogin);
    EXPECT_TRUE(sawDeviceInfo);
    // The masking must touch only the copy in the log; if it reached the written bytes, the login
    // itself would fail.
    EXPECT_EQ(radio.logins, QList<QByteArray>{"s3cret-pass"}); // the radio got the real one
    for (const QString &line : logs.lines()) {
        EXPECT_FALSE(line.contains("s3cret"));
        EXPECT_FALSE(line.contains("470958"));
    }

    service.clearPacketLogs();
    EXPECT_TRUE(service.packetLogs().isEmpty());
    // Clearing resets neither the counters nor a list handed out earlier, so the old sum still
    // fits the copy.
    EXPECT_EQ(logged.size(), service.txPacketCount() + service.rxPacketCount()); // the copy keeps its entries
}

TEST_F(LinkFixture, ScanStreamsResultsAndReportsItsEnd)
{
    // Device A is in both batches. The stream passes on all 3 results, while the closing log line
    // counts the 2 different devices. B, with neither a name nor a signal strength, is not left
    // out.
    radio.scanBatches = {{{.deviceId = "A", .name = "Brimwave A", .rssi = -50}, {.deviceId = "B", .name = "", .rssi = {}}},
                         {{.deviceId = "A", .name = "Brimwave A", .rssi = -48}}};
    auto scan = probe(collectScan(service));
    // The scan runs for its full time even after results have come in, so the stream ends only
    // when this limit is reached.
    clock.advance(BrimwaveBleService::scanTimeoutMs);
    ASSERT_TRUE(scan->succeeded());
    EXPECT_EQ(scan->value->size(), 3);
    EXPECT_TRUE(logs.contains("🔍 [BLE] Starting scan for Brimwave devices..."));
    EXPECT_TRUE(logs.contains("  Service UUID: 6E400001-B5A3-F393-E0A9-E50E24DCCA9E"));
    EXPECT_TRUE(logs.contains("  Timeout: 10s"));
    EXPECT_TRUE(logs.contains("✅ [BLE] Scan started successfully"));
    EXPECT_TRUE(logs.contains("📡 [BLE] Scan results batch received: 2 results"));
    EXPECT_TRUE(logs.contains("  Device: Brimwave A (A), RSSI: -50 dBm"));
    EXPECT_TRUE(logs.contains("🏁 [BLE] Scan completed. Found 2 Brimwave devices"));
    EXPECT_TRUE(events.isEmpty());

    radio.scanStartError = "Bluetooth is off";
    auto failed = probe(collectScan(service));
    // A scan that cannot start ends its stream at once and empty. The reason goes to the error
    // event and the log, so a caller that only reads the stream sees no difference from finding
    // nothing.
    ASSERT_TRUE(failed->succeeded()); // the stream ends without an error of its own
    EXPECT_TRUE(failed->value->isEmpty());
    EXPECT_EQ(events, QStringList{"error(Scan error: Bluetooth is off,none)"});
    EXPECT_TRUE(logs.contains("❌ [BLE] Scan error: Bluetooth is off"));
}

// Runs without the fixture, since that one records events through callbacks. The clock comes
// first, so that it exists before the radio and the service and outlives both.
TEST(LinkWithoutCallbacks, EventsWithoutCallbacksAreDropped)
{
    bw::ManualClock clock;
    bw::ScopedClock scopedClock(clock);
    SimulatedRadio radio;
    radio.state.contacts = {SimulatedRadio::makeContact(0x10, "Ana")};
    BrimwaveBleService bare{&radio};
    auto connected = probe(bare.connectToDevice("C0:FF:EE:00:00:01"));
    clock.advance(300);
    ASSERT_TRUE(connected->succeeded());
    // From here on a push, a damaged frame, an advert and a lost link would each raise an event;
    // with no callback set, each has to be passed over without stopping the service.
    radio.pushMessageWaiting();
    radio.corruptNextFrame();
    radio.pushAdvert(radio.state.contacts[0].publicKey);
    radio.dropLink();
    // Covers the 2000 ms before the first attempt and leaves 1000 for connecting.
    clock.advance(3000);
    EXPECT_TRUE(bare.isConnected()); // reconnected, with nobody listening
    EXPECT_GT(bare.rxPacketCount(), 0);
}
