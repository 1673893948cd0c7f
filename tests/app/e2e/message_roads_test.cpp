// The two roads a message takes through the holders, end to end over the simulated radio: a SAR
// marker arriving from the mesh, and a SAR marker and a direct message sent from below the pages.

#include "core/text_format.h"
#include "prefs/preference_store.h"
#include "services/message_storage_service.h"
#include "support/coordinated_holders.h"
#include "support/qt_printers.h"
#include "utils/sar_message_parser.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

using bw::test::awaitTask;
using bw::test::probe;
using bw::test::SimulatedRadio;

namespace {

// The coordinator made before the radio connects, as the root's scope makes it.
class MessageRoads : public ::testing::Test, protected bw::test::CoordinatedHolders {
protected:
    // Ana and Bo are put into the simulated radio before it connects, so that the connection
    // brings them in. The holders finish initialising before the app object is made, and the radio
    // comes last.
    MessageRoads()
    {
        radio.state.contacts = {SimulatedRadio::makeContact(0x10, "Ana"), SimulatedRadio::makeContact(0x20, "Bo")};
        awaitTask(contacts.initializeEarly());
        awaitTask(messages.initialize());
        awaitTask(drawings.initialize());
        makeApp();
        connectRadio();
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_EQ(contacts.contacts().size(), 3) << "the public channel and the radio's two";
    }

    // An unknown name is recorded as a failure and gives an empty contact, so the test goes on; a
    // fatal assertion cannot be used in a function that returns a value.
    Contact contactNamed(const QString &name) const
    {
        for (const Contact &contact : contacts.contacts()) {
            if (contact.advName == name)
                return contact;
        }
        ADD_FAILURE() << "no contact " << name.toStdString();
        return {};
    }

    // The list as it reached the preference file: the holder's save of this turn, the store's
    // write, then a second store reading the file.
    nlohmann::json storedMessages()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(prefs->flush());
        // The second store sees what is in the file, so a list held only in memory would come out
        // as missing.
        bw::PreferenceStore reread(prefs->filePath());
        const auto text = reread.getUtf8String(MessageStorageService::storageKey);
        // A missing key becomes an empty array, which the callers' size checks report instead of a
        // parse error.
        if (!text)
            return nlohmann::json::array();
        return nlohmann::json::parse(*text);
    }
};

} // namespace

TEST_F(MessageRoads, ASarMarkerArrivingFromTheRadio)
{
    const QString text = QString::fromUtf8("S:🔥:2:46.05690,14.50580:Smoke seen");
    // The message lies in the inbox before the push tells of it. The clock is simulated, so the
    // 200 ms pass without a real wait.
    radio.state.inbox.push_back({.channel = true, .channelIdx = 0, .pathLen = 2, .timestamp = 1700000500,
                                 .senderName = "Bo", .text = text.toUtf8()});
    radio.pushMessageWaiting();
    clock.advance(200);

    // The message list: one received SAR message whose sender got Bo's key prefix.
    const QList<Message> list = messages.messages();
    ASSERT_EQ(list.size(), 1);
    const Message &message = list[0];
    EXPECT_EQ(message.text, text);
    EXPECT_EQ(message.messageType, MessageType::channel);
    EXPECT_EQ(message.deliveryStatus, MessageDeliveryStatus::received);
    EXPECT_TRUE(message.isSarMarker);
    // The message from the radio carries a name but no key, so these six bytes have to come from
    // the contact called Bo.
    EXPECT_EQ(message.senderPublicKeyPrefix, contactNamed("Bo").publicKey.left(6));
    EXPECT_EQ(messages.unreadCount(), 1);

    // The marker on the map.
    const QList<SarMarker> fires = messages.fireMarkers();
    ASSERT_EQ(fires.size(), 1);
    EXPECT_EQ(fires[0].id, message.id);
    EXPECT_DOUBLE_EQ(fires[0].location.latitude, 46.0569);
    EXPECT_DOUBLE_EQ(fires[0].location.longitude, 14.5058);
    EXPECT_EQ(fires[0].notes, QStringLiteral("Smoke seen"));

    // The SAR notification, and no message notification besides.
    ASSERT_EQ(platform.shown.size(), 1u);
    EXPECT_EQ(platform.shown[0].title, QStringLiteral("SAR ALERT: Bo"));
    EXPECT_EQ(platform.shown[0].body, QStringLiteral("46.05690, 14.50580\nSmoke seen"));

    // The stored list.
    const nlohmann::json stored = storedMessages();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], message.id.toStdString());
    EXPECT_EQ(stored[0]["text"], text.toStdString());
    EXPECT_EQ(stored[0]["messageType"], "channel");
    EXPECT_EQ(stored[0]["deliveryStatus"], "received");
    EXPECT_EQ(stored[0]["isSarMarker"], true);
    // Compared exactly: the double has to survive being written as text and parsed again.
    EXPECT_EQ(stored[0]["sarGpsLat"], 46.0569);
    EXPECT_EQ(stored[0]["sarGpsLon"], 14.5058);
    EXPECT_EQ(stored[0]["senderName"], "Bo");
    // The prefix is raw bytes and goes into the JSON as Base64: six bytes become eight characters.
    EXPECT_EQ(stored[0]["senderPublicKeyPrefix"], bw::toBase64(contactNamed("Bo").publicKey.left(6)).toStdString());
}

TEST_F(MessageRoads, ASarMarkerAndADirectMessageSentFromBelowThePages)
{
    // The map tab's part: the marker text and an outgoing message, the marker shown at once.
    const QString text = SarMessageParser::createSarMessage(QString::fromUtf8("🧑"), 3, LatLng{46.051234, 14.505987},
                                                            "Found person");
    ASSERT_EQ(text, QString::fromUtf8("S:🧑:3:46.05123,14.50599:Found person"));
    const qint64 nowSecs = clock.nowSecs();
    // The id sar_out is given here and again to sendChannelMessage; the status changes below are
    // expected on the message added under it.
    messages.addSentMessage(Message{.id = "sar_out", .messageType = MessageType::channel, .channelIdx = 0,
                                    .senderTimestamp = nowSecs, .text = text, .receivedAt = clock.now(),
                                    .deliveryStatus = MessageDeliveryStatus::sending});
    ASSERT_EQ(messages.foundPersonMarkers().size(), 1);
    EXPECT_EQ(messages.messages().at(0).deliveryStatus, MessageDeliveryStatus::sending);

    // probe starts the send without waiting for it; the result is looked at after the clock has
    // moved by the radio's latency.
    auto channelSend = probe(connection.sendChannelMessage(0, text, "sar_out"));
    clock.advance(radio.latencyMs);
    EXPECT_TRUE(channelSend->succeeded());
    ASSERT_EQ(radio.sentTexts.size(), 1);
    EXPECT_TRUE(radio.sentTexts[0].channel);
    EXPECT_EQ(radio.sentTexts[0].channelIdx, 0);
    EXPECT_EQ(radio.sentTexts[0].text, text.toUtf8());
    EXPECT_EQ(messages.messages().at(0).deliveryStatus, MessageDeliveryStatus::sent);
    // A channel message stops at sent in this test, and its log line has ACK tag 0. The direct
    // message below gets a tag and goes on to delivered.
    EXPECT_TRUE(logs.contains("📤 [AppProvider] Message sent - Message ID: sar_out, ACK tag: 0"));

    // A direct message to a remembered contact with a direct route: sent, then confirmed.
    const Contact ana = contactNamed("Ana");
    ASSERT_EQ(ana.outPathLen, 2);
    radio.confirmAfterMs = 1500;
    messages.addSentMessage(Message{.id = "dm1", .messageType = MessageType::contact, .senderTimestamp = nowSecs,
                                    .text = "Meet at the bridge", .receivedAt = clock.now(),
                                    .deliveryStatus = MessageDeliveryStatus::sending, .recipientPublicKey = ana.publicKey},
                            ana);
    EXPECT_TRUE(messages.retryContacts().contains("dm1"));
    auto direct = probe(connection.sendTextMessage(
        {.contactPublicKey = ana.publicKey, .text = "Meet at the bridge", .messageId = "dm1", .contact = ana}));
    clock.advance(radio.latencyMs);
    EXPECT_EQ(direct->value, true);
    ASSERT_EQ(radio.sentTexts.size(), 2);
    EXPECT_FALSE(radio.sentTexts[1].channel);
    EXPECT_EQ(radio.sentTexts[1].recipientKey, ana.publicKey);
    EXPECT_EQ(radio.sentTexts[1].text, QByteArray("Meet at the bridge"));
    // The tag is read from the radio's record, so the test does not depend on its value.
    const quint32 ackTag = radio.sentTexts[1].ackTag;
    Message sent = messages.messages().at(1);
    EXPECT_EQ(sent.deliveryStatus, MessageDeliveryStatus::sent);
    EXPECT_EQ(sent.expectedAckTag, ackTag);
    EXPECT_EQ(sent.suggestedTimeoutMs, 6000);

    // The 1500 ms confirmation falls inside the suggested time-out of 6000 ms, and the round trip
    // is measured in simulated time, so it can be checked exactly.
    clock.advance(1500);
    const Message delivered = messages.messages().at(1);
    EXPECT_EQ(delivered.deliveryStatus, MessageDeliveryStatus::delivered);
    EXPECT_EQ(delivered.roundTripTimeMs, 1500);
    EXPECT_EQ(delivered.deliveredAt, clock.now());
    EXPECT_TRUE(logs.contains("✅ [AppProvider] Message delivered - ACK: " + QString::number(ackTag) + ", RTT: 1500ms"));
    // Together with the 1500 ms above, this goes well past 6000 ms, so a time-out still armed
    // would have changed the status.
    clock.advance(10000);
    EXPECT_EQ(messages.messages().at(1).deliveryStatus, MessageDeliveryStatus::delivered) << "no time-out afterwards";

    const nlohmann::json stored = storedMessages();
    // Entries are stored in the order they were added, with the last status of each and not the
    // sending they began with.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["deliveryStatus"], "sent");
    EXPECT_EQ(stored[1]["deliveryStatus"], "delivered");
    EXPECT_EQ(stored[1]["roundTripTimeMs"], 1500);
}
