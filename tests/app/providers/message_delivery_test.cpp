/*
 * Follows a sent message from the radio's answer to delivery, resend or failure. A test adds the
 * message, reports the answer through markMessageSent or markMessageFailed and then advances the
 * manual clock, which runs the acknowledgement waits and the pauses before resends. A resend goes
 * out through a callback that records the call and answers as scripted; when the radio takes it,
 * the test must report the new tag itself to start the next wait. The outcome is read from the
 * message, the pending tags, the retry counts and the log.
 */
#include "messages_test_support.h"

#include <vector>

using namespace messages_test;

namespace {

struct ResendCall {
    qint64 atMs;
    MessagesProvider::SendMessageArgs args;
};

// The resend path as the coordinator wires it, with the radio's answer scripted.
class DeliveryFixture : public MessagesFixture {
protected:
    void SetUp() override
    {
        MessagesFixture::SetUp();
        // The arguments come by value, so the coroutine keeps its own copy while suspended. The
        // captures live in the lambda object, which has to outlast a call in progress.
        provider->sendMessageCallback = [this](MessagesProvider::SendMessageArgs args) -> QCoro::Task<bool> {
            calls.push_back({clock.nowMs(), args});
            // Thrown inside a coroutine, the error is stored in the task and surfaces where the
            // task is awaited. It is checked before radioTakes and so overrides it.
            if (throwOnSend)
                throw std::runtime_error("link lost");
            co_return radioTakes;
        };
    }

    // Returns a copy, so a test calls it again after each clock step to see the new state.
    Message message(int index = 0) const { return provider->messages().at(index); }
    MessageDeliveryStatus status() const { return message().deliveryStatus; }

    // A direct message from the direct-message sheet, taken by the radio with tag 255.
    void sendDirect(std::optional<Contact> contact = contactWithRoute(2))
    {
        provider->addSentMessage(outgoing("m1", "hello"), contact);
        // From here the acknowledgement is awaited for 6000 ms, which is why many tests below
        // advance by exactly that.
        provider->markMessageSent(QStringLiteral("m1"), 255, 6000);
    }

    std::vector<ResendCall> calls;
    bool radioTakes = true;
    bool throwOnSend = false;
};

} // namespace

TEST_F(DeliveryFixture, AChannelMessageIsSentWithoutTrackingAndCountsItsEchoes)
{
    provider->addSentMessage(outgoing("c1", "hi all", MessageType::channel));
    provider->markMessageSent(QStringLiteral("c1"), 0, 0);
    EXPECT_EQ(status(), MessageDeliveryStatus::sent);
    EXPECT_FALSE(message().expectedAckTag.has_value());
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("  ℹ️ Channel message (no ACK tracking) - marked as sent immediately")));

    const QDateTime firstEcho = clock.now();
    // The SNR argument is in quarter decibels, so -20 is logged as -5.00 dB. The RSSI byte 0xB0 is
    // 176 and is read as signed: 176 - 256 = -80 dBm.
    provider->handleMessageEcho(QStringLiteral("c1"), 1, -20, 0xB0);
    EXPECT_TRUE(log.contains(QStringLiteral("  SNR: -5.00 dB")));
    EXPECT_TRUE(log.contains(QStringLiteral("  RSSI: -80 dBm")));
    clock.advance(5000);
    provider->handleMessageEcho(QStringLiteral("c1"), 3, 8, -70);
    // The count is the one passed in, not the number of calls, which is two here.
    EXPECT_EQ(message().echoCount, 3);
    EXPECT_EQ(message().firstEchoAt, firstEcho);

    clock.advance(600000);
    // Tag 0 is what the channel message was marked with, yet it must not match.
    provider->markMessageDelivered(0, 100);
    EXPECT_EQ(status(), MessageDeliveryStatus::sent);
}

TEST_F(DeliveryFixture, AConfirmedDirectMessageIsDeliveredWithItsRoundTrip)
{
    sendDirect();
    EXPECT_TRUE(log.contains(QStringLiteral("  Expected ACK tag: 255 (0x000000ff)")));
    EXPECT_TRUE(log.contains(QStringLiteral("⏱️ [MessagesProvider] Started 6000ms timeout timer for message m1 (ACK 255)")));
    EXPECT_EQ(provider->pendingAckTags(), QList<qint64>({255}));

    clock.advance(1500);
    provider->markMessageDelivered(255, 1500);
    EXPECT_EQ(status(), MessageDeliveryStatus::delivered);
    EXPECT_EQ(message().roundTripTimeMs, 1500);
    EXPECT_EQ(message().deliveredAt, clock.now());
    EXPECT_TRUE(provider->pendingAckTags().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [MessagesProvider] Message m1 delivered in 1500ms (ACK 255)")));

    // Goes well past the 6000 ms wait to show that the confirmation ended it.
    clock.advance(60000);
    EXPECT_EQ(status(), MessageDeliveryStatus::delivered);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DeliveryFixture, AnUnconfirmedMessageIsResentThreeTimesThenFails)
{
    const qint64 start = clock.nowMs();
    sendDirect();

    clock.advance(6000);
    // The timeout alone moves the message back to sending and sets attempt 1; the callback is not
    // called until the pause is over.
    EXPECT_EQ(status(), MessageDeliveryStatus::sending);
    EXPECT_EQ(message().retryAttempt, 1);
    EXPECT_EQ(message().lastRetryAt, clock.now());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 [MessagesProvider] Scheduling retry 1/3 for message m1")));

    // Each resend is taken by the radio and gets a new tag; none is confirmed.
    qint64 expectedAt = start + 6000;
    // Pauses before the resends. With 6000 ms of waiting after each send, the resends fall 10000,
    // 24000 and 42000 ms after the start, and the last wait ends at 48000 ms.
    const int delays[] = {4000, 8000, 12000};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        expectedAt += delays[attempt - 1];
        clock.advance(delays[attempt - 1]);
        // Asserted, since back() on an empty vector is undefined.
        ASSERT_EQ(calls.size(), static_cast<size_t>(attempt));
        const ResendCall &call = calls.back();
        EXPECT_EQ(call.atMs, expectedAt);
        EXPECT_EQ(call.args.retryAttempt, attempt);
        EXPECT_EQ(call.args.messageId, QStringLiteral("m1"));
        EXPECT_EQ(call.args.text, QStringLiteral("hello"));
        EXPECT_EQ(call.args.contactPublicKey, contactWithRoute(2).publicKey);
        EXPECT_EQ(call.args.contact.outPathLen, 2);
        // A new tag, 301 to 303, starts the wait for this attempt; the clock step below then lets
        // it run out.
        provider->markMessageSent(QStringLiteral("m1"), 300 + attempt, 6000);
        expectedAt += 6000;
        clock.advance(6000);
        if (attempt < 3) {
            EXPECT_EQ(status(), MessageDeliveryStatus::sending);
            EXPECT_EQ(message().retryAttempt, attempt + 1);
            EXPECT_EQ(provider->retryManager().retryCounts().value("m1"), attempt + 1);
        }
    }
    EXPECT_EQ(status(), MessageDeliveryStatus::failed);
    // The attempt stays at the last one made, while the count kept by the retry manager is
    // dropped.
    EXPECT_EQ(message().retryAttempt, 3);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [MessagesProvider] Message m1 permanently failed")));
    EXPECT_TRUE(provider->retryManager().retryCounts().isEmpty());
    EXPECT_TRUE(provider->pendingAckTags().isEmpty());
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_EQ(calls.size(), 3u);
}

struct RouteCase {
    const char *name;
    std::optional<int> outPathLen; // none: no contact remembered
    bool resent;
};

class ResendRoute : public DeliveryFixture, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ResendRoute, OnlyADirectRouteIsResent)
{
    const auto &c = GetParam();
    sendDirect(c.outPathLen ? std::optional(contactWithRoute(*c.outPathLen)) : std::nullopt);
    clock.advance(6000);
    EXPECT_EQ(status(), c.resent ? MessageDeliveryStatus::sending : MessageDeliveryStatus::failed);
    // The first pause is 4000 ms, so a scheduled resend would have run by now.
    clock.advance(4000);
    EXPECT_EQ(calls.size(), c.resent ? 1u : 0u);
}

// Lengths 0 and 64 are the ends of the accepted range; -1 and 65 lie just outside it. A missing
// contact is treated like a missing route.
INSTANTIATE_TEST_SUITE_P(Cases, ResendRoute,
                         ::testing::Values(RouteCase{"noContact", std::nullopt, false},
                                           RouteCase{"noRoute", -1, false}, RouteCase{"routeTooLong", 65, false},
                                           RouteCase{"zeroHops", 0, true}, RouteCase{"longestRoute", 64, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DeliveryFixture, AResendTheRadioRefusesLeadsToTheNextResend)
{
    radioTakes = false;
    provider->addSentMessage(outgoing("m1", "hello"), contactWithRoute(2));
    provider->markMessageFailed(QStringLiteral("m1")); // the page's send was not taken
    // A refusal leads straight to the next pause with no acknowledgement wait between, so the
    // resends come after pauses of 4000, 8000 and 12000 ms.
    clock.advance(4000);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(message().retryAttempt, 2);
    clock.advance(8000);
    EXPECT_EQ(calls.size(), 2u);
    throwOnSend = true; // an error of the resend path counts as not taken
    clock.advance(12000);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(status(), MessageDeliveryStatus::failed);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ [MessagesProvider] Retry 3 of message m1 failed: link lost")));
}

TEST_F(DeliveryFixture, WithoutAResendPathTheMessageStaysSending)
{
    provider->sendMessageCallback = nullptr;
    sendDirect();
    // This is 6000 ms of waiting plus the first pause of 4000 ms, so the resend has just come due.
    clock.advance(10000);
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] sendMessageCallback not set, cannot retry")));
    EXPECT_EQ(status(), MessageDeliveryStatus::sending);
}

TEST_F(DeliveryFixture, UnknownCodesAndIdsChangeNothing)
{
    sendDirect();
    EXPECT_EQ(changesDuring([&] {
                  provider->markMessageDelivered(999, 10);
                  provider->handleMessageEcho(QStringLiteral("nope"), 1, 0, 0);
                  provider->markMessageSent(QStringLiteral("nope"), 5, 5000);
                  provider->markMessageFailed(QStringLiteral("nope"));
              }),
              0);
    EXPECT_EQ(status(), MessageDeliveryStatus::sent);
    EXPECT_EQ(provider->pendingAckTags(), QList<qint64>({255}));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] No pending message found for ACK code: 999")));
    EXPECT_TRUE(log.contains(QStringLiteral("  No messages found with ACK tag 999")));
    EXPECT_TRUE(log.contains(QStringLiteral("  ⚠️ Message not found in messages list")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] Message not found in list: nope")));
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] markMessageFailed: Message not found: nope")));
}

TEST_F(DeliveryFixture, ALateConfirmationIsIgnored)
{
    sendDirect();
    clock.advance(6000); // timed out, resend scheduled; tag 255 dropped
    // The message itself is still listed; the confirmation finds nothing because its tag is no
    // longer pending, and the resend goes out regardless.
    provider->markMessageDelivered(255, 6100);
    EXPECT_EQ(status(), MessageDeliveryStatus::sending);
    clock.advance(4000);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DeliveryFixture, DeletingAWaitingMessageStopsItsTimer)
{
    sendDirect();
    provider->deleteMessage(QStringLiteral("m1"));
    EXPECT_TRUE(provider->pendingAckTags().isEmpty());
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    provider->markMessageDelivered(255, 100);
    clock.advance(60000);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("⏱️ [MessagesProvider] Timeout for message")));
}

TEST_F(DeliveryFixture, AMessageDeletedWhileAResendIsPendingIsNotResent)
{
    sendDirect();
    clock.advance(6000);
    // The resend stays scheduled after the deletion. When it comes due, the message is looked up
    // again, and the log line below comes from that check.
    provider->deleteMessage(QStringLiteral("m1"));
    clock.advance(4000);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.contains(QStringLiteral("⚠️ [MessagesProvider] Message m1 is no longer in the list, retry dropped")));
}

TEST_F(DeliveryFixture, DisposeStopsDeliveryTimersAndScheduledResends)
{
    sendDirect();
    // The two messages are in different phases, m1 waiting for its acknowledgement and m2 for its
    // resend, so dispose has to stop both kinds of timer.
    provider->addSentMessage(outgoing("m2", "second"), contactWithRoute(2));
    provider->markMessageFailed(QStringLiteral("m2")); // a resend waits 4000 ms
    provider->dispose();
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_TRUE(provider->retryManager().retryCounts().isEmpty());
    clock.advance(60000);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(status(), MessageDeliveryStatus::sent);
}

TEST_F(DeliveryFixture, NoResendRunsAfterTheHolderIsGone)
{
    sendDirect();
    clock.advance(6000);
    // Destroys the holder during the pause; the resend that was due at 10000 ms must not run.
    provider.reset();
    clock.advance(60000);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DeliveryFixture, AResendAnsweredAfterDisposeChangesNothing)
{
    // The radio answers only after the holder has been disposed.
    provider->sendMessageCallback = [&](MessagesProvider::SendMessageArgs args) -> QCoro::Task<bool> {
        calls.push_back({clock.nowMs(), args});
        // The resend starts at 10000 ms and is answered at 11000 ms, which leaves a gap in which
        // the test disposes the holder.
        co_await bw::delay(1000);
        co_return false;
    };
    sendDirect();
    clock.advance(10000);
    ASSERT_EQ(calls.size(), 1u);
    provider->dispose();
    log.clear();
    clock.advance(1000);
    EXPECT_FALSE(log.containsPrefix(QStringLiteral("❌ [MessagesProvider] Message m1 timeout/failed")));
    EXPECT_EQ(status(), MessageDeliveryStatus::sending);
}

TEST_F(DeliveryFixture, AManualRetryWithoutContactFailsAtOnce)
{
    sendDirect(std::nullopt);
    clock.advance(6000);
    ASSERT_EQ(status(), MessageDeliveryStatus::failed);

    Message retry = message();
    retry.id = QStringLiteral("m1_retry");
    // The copy keeps the other fields of the failed message, so the status is set back as for a
    // new send.
    provider->addSentMessage(retry.copyWith({.deliveryStatus = MessageDeliveryStatus::sending}));
    provider->markMessageFailed(QStringLiteral("m1_retry"));
    EXPECT_EQ(message(0).deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_EQ(message(1).deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_EQ(provider->messages().size(), 2);
}

TEST(MessageRetryManager, DelaysAndRoutes)
{
    MessageRetryManager manager;
    EXPECT_EQ(manager.getTimeoutForAttempt(0), 4000);
    EXPECT_EQ(manager.getTimeoutForAttempt(1), 8000);
    EXPECT_EQ(manager.getTimeoutForAttempt(2), 12000);
    // Attempts outside the table of three, above or below, get the longest pause.
    EXPECT_EQ(manager.getTimeoutForAttempt(7), 12000);
    EXPECT_EQ(manager.getTimeoutForAttempt(-1), 12000);
    Message message;
    // Two attempts made leave room for the third; three are the limit, even with a usable route.
    message.retryAttempt = 2;
    EXPECT_TRUE(manager.canRetry(message, contactWithRoute(3)));
    message.retryAttempt = 3;
    EXPECT_FALSE(manager.canRetry(message, contactWithRoute(3)));
}

TEST_F(DeliveryFixture, TheAcknowledgementWaitIsTheRadiosSuggestedTimeOut)
{
    for (const int suggestedMs : {2500, 12000}) {
        SCOPED_TRACE(suggestedMs);
        const QString id = QStringLiteral("m") + QString::number(suggestedMs);
        // Sent without a contact, so the end of the wait shows directly as failed instead of being
        // hidden behind a resend.
        provider->addSentMessage(outgoing(id, "hello"));
        // The value doubles as the tag, which gives each message its own.
        provider->markMessageSent(id, suggestedMs, suggestedMs);
        const auto find = [&] {
            for (const Message &m : provider->messages()) {
                if (m.id == id)
                    return m;
            }
            return Message{};
        };
        EXPECT_EQ(find().suggestedTimeoutMs, suggestedMs);
        // One millisecond short of the wait the message is still sent, and the next millisecond
        // fails it: 2499 and 2500 ms for the first value.
        clock.advance(suggestedMs - 1);
        EXPECT_EQ(find().deliveryStatus, MessageDeliveryStatus::sent);
        clock.advance(1);
        EXPECT_EQ(find().deliveryStatus, MessageDeliveryStatus::failed);
    }
}
