// The messages tab against the simulated radio: the remembered destination and its start-up
// order, the filtered list, scroll requests, marking read, and the send paths with the texts the
// radio receives and the delivery states the cards show.

#include "messages_fixture.h"

#include "prefs/preference_store.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "services/sar_template_service.h"
#include "ui/bottom_sheet.h"
#include "widgets/messages/message_bubble.h"
#include "widgets/messages/message_composer.h"
#include "widgets/messages/message_list_view.h"
#include "widgets/sar/sar_update_sheet.h"

#include <QPlainTextEdit>

using namespace messages_test;

namespace {

using MessagesTabTest = MessagesFixture;

// Waits until the choice is stored, so a tab opened afterwards finds it; call it before openTab().
// A null key stores a type without a recipient.
void storeDestination(const QString &type, const std::optional<QString> &key)
{
    bw::test::awaitTask(MessageDestinationPreferences::setDestination(type, key));
}

} // namespace

TEST_F(MessagesTabTest, WithNothingStoredTheChannelListsEveryKind)
{
    const Contact ana = addContact(0x11, "Ana");
    messages().addMessage(received("c1", "hello all", 300));
    // A direct message names its sender by the first six bytes of the public key, here six times
    // 0x11.
    messages().addMessage(received("d1", "hi you", 200, MessageType::contact, ana.publicKey.left(6)));
    messages().logSystemMessage(QStringLiteral("info"), QStringLiteral("Radio ready"));
    openTab();
    EXPECT_EQ(tab->destinationType, "channel");
    EXPECT_FALSE(tab->selectedRecipient);
    // One channel message, one direct message and one system message: the channel view filters
    // none of them out.
    EXPECT_EQ(listedIds().size(), 3);
    EXPECT_EQ(listedIds().last(), "c1") << "newest first: the oldest is at the top";
}

TEST_F(MessagesTabTest, AStoredRecipientThatIsNoLongerKnownFallsBackToTheChannelAndIsForgotten)
{
    // 64 hex digits are a well-formed key of 32 bytes, but no contact in the holder has it.
    storeDestination("contact", QString(64, QLatin1Char('e')));
    openTab();
    EXPECT_EQ(tab->destinationType, "channel");
    EXPECT_FALSE(tab->selectedRecipient);
    // The fallback shows at once, while the stored values are removed by a task, which gets time
    // to finish before the store is read.
    settle(50);
    auto &store = bw::PreferenceStore::instance();
    EXPECT_FALSE(store.getString(MessageDestinationPreferences::typeKey));
    EXPECT_FALSE(store.getString(MessageDestinationPreferences::publicKeyKey));
}

TEST_F(MessagesTabTest, AStoredRoomWithoutKeyKeepsTheTypeAndListsEverything)
{
    messages().addMessage(received("c1", "hello"));
    storeDestination("room", std::nullopt);
    openTab();
    EXPECT_EQ(tab->destinationType, "room");
    EXPECT_FALSE(tab->selectedRecipient);
    // Without a recipient there is nothing to filter by, so even a channel message stays listed
    // under the room type.
    EXPECT_EQ(listedIds(), QStringList{"c1"});
    EXPECT_EQ(tab->composer()->destinationButton()->toolTip(), "Select recipient");
}

// Builds a second scope by hand, because the test needs a contacts holder that is still empty
// while the tab is already open, and has to decide itself when that holder loads.
TEST_F(MessagesTabTest, AStoredRecipientIsJudgedOnlyOnceTheContactsHaveLoaded)
{
    // A root whose contacts holder has not finished loading when the tab opens.
    const Contact ana{.publicKey = keyOf(0x11), .type = ContactType::chat, .advName = "Ana"};
    ContactStorageService storage;
    // Ana goes into the storage and not into a holder, so she becomes known when the new holder
    // reads its contacts.
    bw::test::awaitTask(storage.saveContacts({ana}));
    storeDestination("contact", ana.publicKeyHex());

    bw::DependencyScope early;
    early.provide<ConnectionProvider>([this](bw::DependencyScope &) { return std::make_unique<ConnectionProvider>(&radio); },
                                      [](ConnectionProvider &c) { c.dispose(); });
    early.provide<ContactsProvider>([](bw::DependencyScope &) { return std::make_unique<ContactsProvider>(); });
    early.provide<MessagesProvider>([](bw::DependencyScope &) { return std::make_unique<MessagesProvider>(); },
                                    [](MessagesProvider &m) { m.dispose(); });
    early.provide<MapProvider>([](bw::DependencyScope &) { return std::make_unique<MapProvider>(); });
    early.provide<DrawingProvider>([](bw::DependencyScope &) { return std::make_unique<DrawingProvider>(); });
    QWidget host;
    bw::attachScope(&host, &early);
    LocalizationScope::attach(&host, l10n);
    auto *early_tab = new MessagesTab([] {}, &host);
    host.show();
    settle(50);
    // The stored type is taken over at once, while the recipient stays open until the contacts are
    // there.
    EXPECT_EQ(early_tab->destinationType, "contact");
    EXPECT_FALSE(early_tab->selectedRecipient) << "not judged against a list still loading";
    // The stored key must survive the wait. Judged against the empty list, Ana would count as
    // unknown and her key would be erased, as in the fallback test above.
    EXPECT_TRUE(bw::PreferenceStore::instance().getString(MessageDestinationPreferences::publicKeyKey));

    // Loading is the sole event here: the tab is not reopened, so it has to notice the end of the
    // load itself and then resolve the key.
    bw::test::awaitTask(early.read<ContactsProvider>().initializeEarly());
    settle(50);
    ASSERT_TRUE(early_tab->selectedRecipient);
    EXPECT_EQ(early_tab->selectedRecipient->publicKeyHex(), ana.publicKeyHex());
    EXPECT_EQ(early_tab->destinationType, "contact");
    // The tab goes before the scope is cleared, since it uses the holders in it. Deleting a child
    // widget also takes it off its parent, so the host does not delete it again.
    delete early_tab;
    flush();
    early.clear();
}

TEST_F(MessagesTabTest, AContactViewListsItsOwnMessagesButNoSystemMessages)
{
    const Contact ana = addContact(0x11, "Ana");
    const Contact bo = addContact(0x22, "Bo");
    storeDestination("contact", ana.publicKeyHex());
    messages().addMessage(received("from_ana", "hi", 300, MessageType::contact, ana.publicKey.left(6)));
    messages().addMessage(received("from_bo", "yo", 250, MessageType::contact, bo.publicKey.left(6)));
    // The sender prefix is six times 0xA1, which is not Ana's key, so the message belongs to her
    // conversation through its recipient key alone.
    Message toAna = received("to_ana", "hello Ana", 200, MessageType::contact, keyOf(0xA1).left(6));
    toAna.recipientPublicKey = ana.publicKey;
    messages().addSentMessage(toAna);
    messages().addMessage(received("channel", "all", 100));
    // The channel view would list this entry; a conversation with one contact must leave it out.
    messages().logSystemMessage(QStringLiteral("error"), QStringLiteral("Failed to send: x"));
    openTab();
    // Newest first: the message sent 200 s ago stands before the one received 300 s ago.
    EXPECT_EQ(listedIds(), (QStringList{"to_ana", "from_ana"}));
}

TEST_F(MessagesTabTest, AConversationShowsOnlyItsMessagesAmongTheHundredNewest)
{
    const Contact ana = addContact(0x11, "Ana");
    storeDestination("contact", ana.publicKeyHex());
    // At 10000 s this is older than all 150 channel messages, which are 5000 to 4851 s old, so it
    // is the 151st newest.
    messages().addMessage(received("from_ana", "old one", 10000, MessageType::contact, ana.publicKey.left(6)));
    QList<Message> channel;
    for (int i = 0; i < 150; ++i)
        channel << received(QStringLiteral("c%1").arg(i), QStringLiteral("n%1").arg(i), 5000 - i);
    messages().addMessages(channel);
    openTab();
    // The list is cut to the hundred newest before it is filtered by conversation. Filtering first
    // would still show from_ana.
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(tab->isShowingEmptyView());
}

TEST_F(MessagesTabTest, TheListIsMadeWithTheFirstMessageShownAndStays)
{
    openTab();
    EXPECT_TRUE(tab->isShowingEmptyView());
    EXPECT_EQ(tab->listView(), nullptr) << "a start with no messages draws the empty view alone";
    // Looks through the widget tree as well, so a list that was built but kept hidden would be
    // found.
    EXPECT_EQ(tab->findChild<MessageListView *>(), nullptr);

    messages().addMessage(received("c1", "hello all", 300));
    flush();
    MessageListView *list = tab->listView();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(tab->isShowingEmptyView());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(listedIds(), QStringList{QStringLiteral("c1")});

    // Emptying the holder brings the empty view back but must keep the list widget, whose pointer
    // is compared further down.
    messages().clearAll();
    flush();
    EXPECT_TRUE(tab->isShowingEmptyView());
    messages().addMessage(received("c2", "again", 400));
    flush();
    EXPECT_EQ(tab->listView(), list) << "made once";
    EXPECT_EQ(tab->findChildren<MessageListView *>().size(), 1);
    EXPECT_TRUE(list->isVisible());
}

TEST_F(MessagesTabTest, AScrollRequestMovesToTheMessageAndHighlightsItForTwoSeconds)
{
    // The ages run from 3000 s for m0 down to 2710 s for m29, so m28 and m29 are the two cards
    // below m27.
    for (int i = 0; i < 30; ++i)
        messages().addMessage(received(QStringLiteral("m%1").arg(i), QStringLiteral("message %1").arg(i), 3000 - i * 10));
    // The request is made before the tab exists, so opening has to pick it up from the holder.
    messages().navigateToMessage(QStringLiteral("m27")); // the third newest
    openTab();
    MessageListView *list = tab->listView();
    // The offset counts from the bottom, so with m27 at the lower edge it equals the heights of
    // the two newer cards together.
    const int newer = list->visualRect(tab->listModel()->index(tab->listModel()->rowOf("m28"))).height()
        + list->visualRect(tab->listModel()->index(tab->listModel()->rowOf("m29"))).height();
    EXPECT_EQ(list->scrollOffset(), newer) << "the card's bottom edge at the bottom of the view";
    EXPECT_EQ(tab->highlightedMessageId, QStringLiteral("m27"));
    // The request is used up by the scroll, so it cannot pull the user back to the message later.
    EXPECT_FALSE(messages().navigateToMessageId());
    // The test moves the clock itself: the mark is still there after a further 1900 ms and gone
    // after 100 ms more, which encloses the two seconds.
    clock.advance(1900);
    flush();
    EXPECT_EQ(tab->highlightedMessageId, QStringLiteral("m27"));
    clock.advance(100);
    flush();
    EXPECT_FALSE(tab->highlightedMessageId);
    // The mark is held by the tab and by the model that the cards are painted from, and both must
    // drop it.
    EXPECT_FALSE(tab->listModel()->highlightedMessageId());
}

TEST_F(MessagesTabTest, AScrollRequestForAHiddenMessageIsClearedWithoutScrolling)
{
    const Contact ana = addContact(0x11, "Ana");
    storeDestination("contact", ana.publicKeyHex());
    messages().addMessage(received("from_ana", "hi", 300, MessageType::contact, ana.publicKey.left(6)));
    messages().addMessage(received("channel", "all", 100));
    // The target exists in the holder, but the view of Ana's conversation filters it out, so there
    // is no row to scroll to.
    messages().navigateToMessage(QStringLiteral("channel"));
    openTab();
    EXPECT_FALSE(tab->highlightedMessageId);
    // The request is dropped even though it could not be met; otherwise it would stay pending in
    // the holder.
    EXPECT_FALSE(messages().navigateToMessageId());
}

TEST_F(MessagesTabTest, OpeningMarksReadAndAMessageArrivingMeanwhileStaysUnread)
{
    messages().addMessage(received("before", "one", 300));
    openTab();
    EXPECT_TRUE(messages().messages()[0].isRead);
    messages().addMessage(received("during", "two", 10));
    flush();
    ASSERT_NE(cardOf("during"), nullptr);
    EXPECT_TRUE(cardOf("during")->unread);
    // Marking read belongs to opening: closeTab() destroys the tab and openTab() builds a new one,
    // which then marks the message that arrived in between.
    closeTab();
    openTab();
    EXPECT_FALSE(cardOf("during")->unread);
}

TEST_F(MessagesTabTest, TheComposerSendsTheTrimmedTextToThePublicChannel)
{
    connectRadio();
    openTab();
    // Blanks at the front and a blank with a line break at the end must all be gone from the bytes
    // the radio gets.
    typeText(QStringLiteral("  Need water at the ridge \n"));
    ASSERT_TRUE(tab->composer()->sendButton()->isEnabled());
    tab->composer()->sendButton()->click();
    settle(300);
    ASSERT_EQ(sentTexts().size(), 1);
    EXPECT_TRUE(sentTexts()[0].channel);
    EXPECT_EQ(sentTexts()[0].channelIdx, 0);
    EXPECT_EQ(sentTexts()[0].text, QByteArray("Need water at the ridge"));
    // The tab makes the id itself, so the test finds the card by the ending that a channel send
    // gives it.
    const MessageCard *card = cardEndingWith("_channel_sent");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->message.messageType, MessageType::channel);
    // An own message carries the first six bytes of the radio's own key as its sender.
    EXPECT_EQ(card->message.senderPublicKeyPrefix, radio.state.publicKey.left(6));
    EXPECT_EQ(card->statusText, "Broadcast") << "the radio reported it sent";
    EXPECT_TRUE(tab->composer()->text().isEmpty());
}

TEST_F(MessagesTabTest, BlanksOnlyCannotBeSent)
{
    connectRadio();
    openTab();
    typeText(QStringLiteral("   "));
    EXPECT_FALSE(tab->composer()->sendButton()->isEnabled());
    // The disabled button cannot start a send, so the method is called directly to show that it
    // refuses blanks by itself.
    run(tab->_sendMessage());
    EXPECT_TRUE(sentTexts().isEmpty());
    EXPECT_EQ(listedIds().size(), 0);
}

TEST_F(MessagesTabTest, AContactDestinationWithoutRecipientSendsOnTheChannel)
{
    connectRadio();
    // The type says contact but no key is stored, so the tab has nobody to address and the send
    // falls back to the channel.
    storeDestination("contact", std::nullopt);
    openTab();
    typeText(QStringLiteral("who is there"));
    run(tab->_sendMessage());
    settle(200);
    ASSERT_EQ(sentTexts().size(), 1);
    EXPECT_TRUE(sentTexts()[0].channel);
    EXPECT_NE(cardEndingWith("_channel_sent"), nullptr);
}

TEST_F(MessagesTabTest, ADirectMessageGoesThroughSentAndDeliveredToItsRecipient)
{
    // The contact is placed in the radio before connecting, so that connecting brings it into the
    // contacts holder, where the test reads it back.
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x11, "Ana")};
    // The checks lie on both sides of these 700 ms: after 200 ms the card says Sent, and after
    // 1000 ms it says Delivered.
    radio.confirmAfterMs = 700;
    connectRadio();
    const Contact ana = contacts().contacts().last();
    storeDestination("contact", ana.publicKeyHex());
    openTab();
    ASSERT_TRUE(tab->selectedRecipient);
    typeText(QStringLiteral("meet at the hut"));
    // The task is started without letting time pass, so the card can be seen while the radio has
    // not answered yet.
    auto sending = bw::test::probe(tab->_sendMessage());
    const MessageCard *card = cardEndingWith("_sent");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->statusText, "Sending...");
    // The pointer leads into the model, whose cards change with each delivery state, so the later
    // checks look the card up again by id.
    const QString id = card->message.id;
    settle(200);
    ASSERT_EQ(sentTexts().size(), 1);
    EXPECT_FALSE(sentTexts()[0].channel);
    // The radio may receive a shortened key, so the comparison covers just as many bytes as it
    // got.
    EXPECT_EQ(sentTexts()[0].recipientKey, ana.publicKey.left(sentTexts()[0].recipientKey.size()));
    EXPECT_EQ(sentTexts()[0].text, QByteArray("meet at the hut"));
    EXPECT_EQ(cardOf(id)->statusText, "Sent");
    EXPECT_EQ(cardOf(id)->recipientName, QStringLiteral("Ana"));
    settle(800);
    EXPECT_TRUE(cardOf(id)->statusText.startsWith("Delivered ("));
}

TEST_F(MessagesTabTest, ARefusedDirectMessageFailsAtOnceWithRetryAndRetryResendsACopy)
{
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x11, "Ana")};
    connectRadio();
    const Contact ana = contacts().contacts().last();
    storeDestination("contact", ana.publicKeyHex());
    openTab();
    // Refuses one send command. The later retry uses the same command and goes through.
    radio.refuseNext(radio::cmd::sendTextMessage, radio::err::tableFull);
    typeText(QStringLiteral("are you ok"));
    run(tab->_sendMessage());
    settle(200);
    const MessageCard *card = cardEndingWith("_sent");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->statusText, "Failed");
    EXPECT_TRUE(card->showRetry());
    const QString id = card->message.id;
    // Waits 15 s to show that nothing is sent again by itself. The count of 0 also means that a
    // refused text is not recorded as sent.
    settle(15000);
    EXPECT_EQ(sentTexts().size(), 0) << "no automatic resend";

    // The Retry chip.
    MessageListView *list = tab->listView();
    const QModelIndex index = tab->listModel()->index(tab->listModel()->rowOf(id));
    // The card must be in view before the click, since visualRect() gives viewport coordinates and
    // the chip's place is worked out from them.
    list->scrollTo(index);
    flush();
    const QRectF chip = list->bubbleDelegate()->retryChipRect(*cardOf(id), list->visualRect(index));
    ASSERT_FALSE(chip.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chip.center().toPoint());
    settle(300);
    ASSERT_EQ(sentTexts().size(), 1);
    EXPECT_EQ(sentTexts()[0].text, QByteArray("are you ok"));
    // A retry adds a new message whose id is the old one with _retry appended, so both can be
    // checked side by side.
    ASSERT_NE(cardOf(id + "_retry"), nullptr);
    EXPECT_EQ(cardOf(id + "_retry")->statusText, "Sent");
    EXPECT_EQ(cardOf(id)->statusText, "Failed") << "the failed message stays";
}

TEST_F(MessagesTabTest, AnUnconfirmedDirectMessageTimesOutToFailedAndItsResendIsDelivered)
{
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x11, "Ana")};
    // The card is still Sent about 500 ms after the start, and the 4000 ms waited after that carry
    // it past this timeout.
    radio.state.suggestedTimeoutMs = 3000;
    connectRadio();
    storeDestination("contact", contacts().contacts().last().publicKeyHex());
    openTab();
    typeText(QStringLiteral("ping"));
    run(tab->_sendMessage());
    settle(200);
    const QString id = cardEndingWith("_sent")->message.id;
    EXPECT_EQ(cardOf(id)->statusText, "Sent");
    settle(4000);
    EXPECT_EQ(cardOf(id)->statusText, "Failed");
    EXPECT_TRUE(cardOf(id)->showRetry());

    // The resend that Retry starts is confirmed this time.
    radio.confirmAfterMs = 500;
    // Calls the method directly instead of clicking the chip. Its text is the second one sent,
    // because the first did reach the radio and just was not confirmed.
    run(MessageBubble::_retryFailedMessage(tab->listView(), cardOf(id)->message));
    settle(200);
    ASSERT_EQ(sentTexts().size(), 2);
    EXPECT_EQ(sentTexts()[1].text, QByteArray("ping"));
    ASSERT_NE(cardOf(id + "_retry"), nullptr);
    EXPECT_EQ(cardOf(id + "_retry")->statusText, "Sent");
    // These 600 ms take the resend past its confirmation after 500 ms. The original stays Failed,
    // since the confirmation belongs to the copy.
    settle(600);
    EXPECT_TRUE(cardOf(id + "_retry")->statusText.startsWith("Delivered (")) << cardOf(id + "_retry")->statusText.toStdString();
    EXPECT_EQ(cardOf(id)->statusText, "Failed");
}

TEST_F(MessagesTabTest, WithoutARadioOnlyTheErrorIsAddedAndTheTextStays)
{
    openTab();
    typeText(QStringLiteral("hello"));
    run(tab->_sendMessage());
    flush();
    EXPECT_EQ(systemTexts(), QStringList{"error: Not connected to device"});
    // The one message is the system message checked above, so no card for the unsent text was
    // added.
    EXPECT_EQ(messages().messages().size(), 1);
    EXPECT_EQ(tab->composer()->text(), "hello");
}

TEST_F(MessagesTabTest, TheCounterShowsFrom150AndTheField)
{
    openTab();
    MessageComposer *composer = tab->composer();
    // 149 is the last length without a counter; one letter more makes it appear.
    typeText(QString(149, QLatin1Char('a')));
    EXPECT_EQ(tab->characterCount, 149);
    EXPECT_TRUE(composer->counterText().isEmpty());
    typeText(QString(150, QLatin1Char('a')));
    EXPECT_EQ(composer->counterText(), "150/160");
    // Typing past the limit is refused; an emoji counts as one character.
    typeText(QString(159, QLatin1Char('a')));
    QPlainTextEdit *input = composer->field()->textEdit();
    input->moveCursor(QTextCursor::End);
    // The emoji takes two UTF-16 units, so the string now has a size of 161 while the counter must
    // say 160. A limit on the string's size would refuse it.
    input->insertPlainText(QString::fromUtf8("👍"));
    // The field is full at 160, so this letter must be dropped without cutting into the emoji
    // before it.
    input->insertPlainText(QStringLiteral("b"));
    flush();
    EXPECT_EQ(composer->text(), QString(159, QLatin1Char('a')) + QString::fromUtf8("👍"));
    EXPECT_EQ(tab->characterCount, 160);
}

TEST_F(MessagesTabTest, ASarMarkerToTheChannelIsSentAsItsText)
{
    connectRadio();
    openTab();
    // With the channel flag set to true no room key is needed, so it is null. The last argument,
    // 1, comes back as the number after the emoji in the sent text.
    run(tab->_sendSarMessage(QString::fromUtf8("🔥"), QStringLiteral("Fire"),
                                             bw::Position{.latitude = 46.0569, .longitude = 14.5058}, std::nullopt, true,
                                             1));
    settle(200);
    ASSERT_EQ(sentTexts().size(), 1);
    EXPECT_TRUE(sentTexts()[0].channel);
    // Coordinates are written with five decimals, so 46.0569 becomes 46.05690 and 14.5058 becomes
    // 14.50580.
    EXPECT_EQ(QString::fromUtf8(sentTexts()[0].text), QString::fromUtf8("S:🔥:1:46.05690,14.50580:Fire"));
    const MessageCard *card = cardEndingWith("_channel_sent");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->body, MessageCard::Body::sar);
    EXPECT_EQ(card->sarCoordinates, "46.05690, 14.50580");
    // The marker that was sent is also read into the holder's own markers, as a received one would
    // be.
    EXPECT_EQ(messages().sarMarkers().size(), 1);
    // A marker sent to the channel adds no system message on success, unlike one sent to a room.
    EXPECT_TRUE(systemTexts().isEmpty()) << "nothing reported";
}

TEST_F(MessagesTabTest, ASarMarkerTheRadioRefusesOnTheChannelIsFailedWithRetryAndReported)
{
    connectRadio();
    openTab();
    radio.refuseNext(radio::cmd::sendChannelTextMessage, radio::err::badState);
    run(tab->_sendSarMessage(QString::fromUtf8("🔥"), QStringLiteral("Fire"),
                             bw::Position{.latitude = 46.0569, .longitude = 14.5058}, std::nullopt, true, 1));
    settle(200);
    const MessageCard *card = cardEndingWith("_channel_sent");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->statusText, "Failed");
    EXPECT_TRUE(card->showRetry());
    ASSERT_EQ(systemTexts().size(), 1);
    // Just the beginning is compared, because the reason for the refusal follows it.
    EXPECT_TRUE(systemTexts()[0].startsWith("error: Failed to send SAR marker: ")) << systemTexts()[0].toStdString();
}

TEST_F(MessagesTabTest, ASarMarkerToARoomReportsSuccessOnlyWhenTheRadioTookIt)
{
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x33, "Base Room", 3)};
    connectRadio();
    openTab();
    const QByteArray room = contacts().contacts().last().publicKey;
    const bw::Position south{.latitude = -33.8688, .longitude = 151.2093};
    run(tab->_sendSarMessage(QString::fromUtf8("📦"), QStringLiteral("Pack"), south, room, false, 5));
    settle(200);
    ASSERT_EQ(sentTexts().size(), 1);
    // A southern latitude keeps its minus sign and is padded like the others: -33.8688 becomes
    // -33.86880.
    EXPECT_EQ(QString::fromUtf8(sentTexts()[0].text), QString::fromUtf8("S:📦:5:-33.86880,151.20930:Pack"));
    EXPECT_EQ(systemTexts(), QStringList{"success: SAR marker sent to room"});

    radio.refuseNext(radio::cmd::sendTextMessage, radio::err::tableFull);
    run(tab->_sendSarMessage(QString::fromUtf8("📦"), QStringLiteral("Pack 2"), south, room, false, 5));
    settle(200);
    // Two entries in total: the success of the first marker and the error of the second. A success
    // reported before the radio's answer would make it three.
    EXPECT_EQ(systemTexts().size(), 2);
    EXPECT_TRUE(systemTexts().last().startsWith("error: Failed to send SAR marker")) << systemTexts().last().toStdString();
    int failed = 0;
    for (const Message &message : messages().messages())
        failed += message.deliveryStatus == MessageDeliveryStatus::failed;
    EXPECT_EQ(failed, 1);
}

TEST_F(MessagesTabTest, ASarMarkerNeedsARadioAndADestination)
{
    openTab();
    // Chooses the channel but has no radio, so the connection check must stop it. The second call
    // has a radio but neither channel nor room, so the destination check must.
    run(tab->_sendSarMessage("x", "y", {}, std::nullopt, true, 0));
    connectRadio();
    run(tab->_sendSarMessage("x", "y", {}, std::nullopt, false, 0));
    EXPECT_EQ(systemTexts(), (QStringList{"error: Not connected to device",
                                          "error: Please select a room to send SAR marker"}));
    EXPECT_TRUE(sentTexts().isEmpty());
}

TEST_F(MessagesTabTest, ChoosingARecipientFiltersTheListAndIsRemembered)
{
    const Contact room = addContact(0x44, "Ridge Room", ContactType::room);
    messages().addMessage(received("c1", "all", 200));
    openTab();
    run(tab->_onRecipientSelected(QStringLiteral("room"), room));
    // The filter takes effect with the choice itself, without reopening the tab: the channel
    // message is not part of the room's conversation.
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(tab->composer()->destinationButton()->iconName(), "meeting_room");
    EXPECT_EQ(tab->composer()->destinationButton()->toolTip(), "Ridge Room (tap to change)");
    // The new tab shares no state with the old one, so the choice must come back from the stored
    // preferences.
    closeTab();
    openTab();
    EXPECT_EQ(tab->destinationType, "room");
    ASSERT_TRUE(tab->selectedRecipient);
    EXPECT_EQ(tab->selectedRecipient->publicKeyHex(), room.publicKeyHex());
}

TEST_F(MessagesTabTest, TappingASarCardMovesTheMapAndSwitchesTabs)
{
    // The text has the same form as a sent marker, and its coordinates are where the map is
    // expected to go.
    Message sar = received("s1", QString::fromUtf8("S:🧑:2:46.10000,14.20000:Hiker"), 60);
    messages().addMessage(sar);
    messages().addMessage(received("plain", "no action", 30));
    openTab();
    MessageListView *list = tab->listView();
    const QModelIndex plain = tab->listModel()->index(tab->listModel()->rowOf("plain"));
    // The plain card is tapped first, while the counter is still 0, so a switch caused by it could
    // not be mistaken for the marker's.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(plain).center());
    flush();
    EXPECT_EQ(mapSwitches, 0);
    const QModelIndex index = tab->listModel()->index(tab->listModel()->rowOf("s1"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    flush();
    // openTab() hands the tab a callback that raises this counter, which stands in for the switch
    // to the map.
    EXPECT_EQ(mapSwitches, 1);
    ASSERT_TRUE(map().navigationTarget());
    EXPECT_DOUBLE_EQ(map().navigationTarget()->latitude, 46.1);
    EXPECT_EQ(map().navigationZoom(), 15);
}

TEST_F(MessagesTabTest, PullingWithoutARadioWarns)
{
    openTab();
    run(tab->_handleRefresh());
    EXPECT_EQ(systemTexts(), QStringList{"warning: Not connected - cannot sync messages"});
}

TEST_F(MessagesTabTest, TheSarButtonOpensTheMarkerSheetWhoseSendGoesToTheRadio)
{
    bw::test::awaitTask(SarTemplateService::instance().initialize());
    // The template service is one shared instance, so it is put back to its defaults; the choice
    // by position further down relies on their order.
    bw::test::awaitTask(SarTemplateService::instance().resetToDefaults());
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x33, "Base Room", 3)};
    connectRadio();
    // Queues the position fix that the sheet asks for when it opens; these coordinates return in
    // the sent text.
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.0569, 14.5058, 7));
    openTab();
    tab->composer()->sarButton()->click();
    settle(100);
    bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::current(navigator);
    ASSERT_NE(sheet, nullptr);
    auto *sar = qobject_cast<SarUpdateSheet *>(sheet->content());
    ASSERT_NE(sar, nullptr);
    ASSERT_TRUE(sar->currentPosition()) << "the sheet took a fix itself";
    // The sheet has already chosen a destination, the one room the radio knows, so the test sends
    // without picking one.
    ASSERT_TRUE(sar->selectedDestination());
    EXPECT_EQ(sar->selectedDestination()->advName, "Base Room");
    sar->selectTemplate(sar->templates().at(1)); // Fire
    // The send is started and then given time, since its text, its report and the closing of the
    // sheet are all checked after the radio has answered.
    auto sending = bw::test::probe(sar->_send());
    settle(300);
    ASSERT_EQ(sentTexts().size(), 1);
    EXPECT_FALSE(sentTexts()[0].channel);
    EXPECT_EQ(QString::fromUtf8(sentTexts()[0].text), QString::fromUtf8("S:🔥:0:46.05690,14.50580:Fire"));
    EXPECT_EQ(systemTexts(), QStringList{"success: SAR marker sent to room"});
    EXPECT_EQ(bw::ui::BottomSheet::current(navigator), nullptr) << "closed after the send";
    const MessageCard *card = cardEndingWith("_sent");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->body, MessageCard::Body::sar);
}

TEST_F(MessagesTabTest, AChannelSendTheRadioRefusesIsFailedWithRetryNotSendingForEver)
{
    connectRadio();
    openTab();
    radio.refuseNext(radio::cmd::sendChannelTextMessage, radio::err::badState);
    typeText(QStringLiteral("anyone near the hut?"));
    run(tab->_sendMessage());
    const MessageCard *card = cardEndingWith("_channel_sent");
    ASSERT_NE(card, nullptr);
    // The card is added before the radio answers, so the refusal has to move it on to Failed,
    // where it offers Retry.
    EXPECT_EQ(card->statusText, "Failed");
    EXPECT_TRUE(card->showRetry());
    ASSERT_EQ(systemTexts().size(), 1);
    EXPECT_TRUE(systemTexts()[0].startsWith("error: Failed to send: ")) << systemTexts()[0].toStdString();
    // The field is emptied after a successful send, but a refused one must leave the text in
    // place.
    EXPECT_EQ(tab->composer()->text(), "anyone near the hut?") << "the text stays for another try";
}
