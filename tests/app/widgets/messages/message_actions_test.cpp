// The options of a message card and what each does: copy, share a SAR position, the drawing
// actions, delete, and the manual retry.

#include "messages_fixture.h"

#include "ui/bottom_sheet.h"
#include "prefs/preference_store.h"
#include "ui/list_tile.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "widgets/contacts/direct_message_sheet.h"
#include "widgets/messages/message_bubble.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace messages_test;

namespace {

// The tests put messages into the holder first, then open the tab and read the cards it lists.
// Actions are reached either through the real options sheet, with chooseOption(), or by calling
// MessageBubble directly.
class MessageActionsTest : public MessagesFixture {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing card
    // is therefore reported, and an empty message stands in so that no null pointer is read.
    MessageBubble bubbleFor(const QString &id)
    {
        const MessageCard *card = cardOf(id);
        EXPECT_NE(card, nullptr) << id.toStdString();
        return MessageBubble(tab->listView(), card ? card->message : Message{}, [this] { ++mapSwitches; });
    }
    // Opens the options sheet of the card by a long press and picks the entry `name`.
    void chooseOption(const QString &id, const QString &name)
    {
        MessageListView *list = tab->listView();
        const QModelIndex index = tab->listModel()->index(tab->listModel()->rowOf(id));
        // The card has to be inside the viewport before its rectangle is used as the place to
        // press. The flush lets the scrolling take effect.
        list->scrollTo(index);
        flush();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        // The press becomes a long one through the test clock, with no real waiting. The clock has
        // to move between press and release; otherwise this would be a plain click.
        clock.advance(MessageListView::longPressMs);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        flush();
        bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::current(navigator);
        // A failed ASSERT leaves this helper only; the calling test goes on and fails at its own
        // checks.
        ASSERT_NE(sheet, nullptr);
        // The entry is found by object name, not by its label, so the wording and language of the
        // menu do not matter.
        auto *tile = sheet->content()->findChild<bw::ui::ListTile *>(QStringLiteral("messageOption_") + name);
        ASSERT_NE(tile, nullptr) << name.toStdString();
        tile->click();
        settle(50);
    }
    // A received line drawing message whose drawing is in the drawing holder.
    QString addDrawingMessage(const QString &id)
    {
        // The points are latitude and longitude in turn, (46.0, 14.0) and (46.1, 14.2). Their
        // centre is (46.05, 14.1), which the navigation and copy tests rely on.
        const QString text = QStringLiteral("D:{\"t\":0,\"c\":1,\"p\":[46.0,14.0,46.1,14.2]}");
        messages().addMessage(received(id, text, 120));
        // The id is assigned when the message is added, so it is read from the stored message,
        // here the last one.
        const std::optional<QString> drawingId = messages().messages().last().drawingId;
        EXPECT_TRUE(drawingId);
        // Adding the message does not serve as adding the drawing: this call passes it to the
        // drawing holder, where the map actions look for it.
        messages().syncDrawingsWithProvider(drawings());
        return drawingId.value_or(QString());
    }
};

} // namespace

TEST_F(MessageActionsTest, TheOptionsDependOnTheMessage)
{
    const Contact ana = addContact(0x11, "Ana");
    messages().addMessage(received("channel", "all", 300));
    messages().addMessage(received("direct", "hi", 250, MessageType::contact, ana.publicKey.left(6)));
    // A sent message: its sender prefix is not Ana's key, she is the recipient, and it enters
    // through addSentMessage(). It gets no reply entry, unlike the direct message received from
    // her.
    Message own = received("own", "to Ana", 200, MessageType::contact, keyOf(0xA1).left(6));
    own.recipientPublicKey = ana.publicKey;
    messages().addSentMessage(own);
    messages().addMessage(received("sar", QString::fromUtf8("S:🔥:0:46.05690,14.50580:smoke"), 150));
    addDrawingMessage("drawing");
    openTab();
    // The lists are compared in order, so moving an entry in the menu fails here as well as adding
    // or dropping one.
    const struct {
        const char *id;
        QStringList entries;
    } cases[] = {
        {"channel", {"copyText", "delete"}},
        {"direct", {"reply", "copyText", "delete"}},
        {"own", {"copyText", "delete"}},
        {"sar", {"copyText", "shareLocation", "delete"}},
        {"drawing", {"copyText", "navigateToDrawing", "copyCoordinates", "hideFromMap", "delete"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bubbleFor(c.id).optionEntries(), c.entries) << c.id;
}

TEST_F(MessageActionsTest, CopyTextPutsTheTextOnTheClipboardAndSaysSo)
{
    messages().addMessage(received("m", QStringLiteral("grid 33T WM 123 456"), 60));
    openTab();
    chooseOption("m", "copyText");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "grid 33T WM 123 456");
    // Compares the whole list, so a second message or an extra error would fail too.
    EXPECT_EQ(systemTexts(), QStringList{"success: Text copied to clipboard"});
}

TEST_F(MessageActionsTest, SharingAFireMarkerGivesTheTypesEmojiNotesCoordinatesAndLink)
{
    messages().addMessage(received("sar", QString::fromUtf8("S:🔥:0:46.05690,14.50580:smoke"), 60));
    openTab();
    chooseOption("sar", "shareLocation");
    // The fixture records what is offered for sharing, so the test can read the offer as data.
    ASSERT_EQ(share.offers.size(), 1u);
    EXPECT_EQ(share.offers[0].subject, "SAR Location");
    // The five decimals of the message become six in the shared text and in the link: 46.05690
    // turns into 46.056900.
    EXPECT_EQ(share.offers[0].text,
              QString::fromUtf8("🔥 smoke\n\nCoordinates: 46.056900, 14.505800\n\nGoogle Maps: "
                                "https://www.google.com/maps/search/?api=1&query=46.056900,14.505800"));
}

TEST_F(MessageActionsTest, AMarkerOfNoKnownTypeSharesTheUnknownEmoji)
{
    // Nothing follows the last colon, so there are no notes, and the emoji must be followed
    // directly by the blank line without a trailing space.
    Message sar = received("sar", QString::fromUtf8("S:🚑:0:-1.50000,2.25000:"), 60);
    messages().addMessage(sar);
    // Takes the stored message, not the local `sar`, and calls the text function directly, so no
    // tab is needed.
    const QString text = MessageBubble::shareLocationText(messages().messages().last(), *l10n);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("❓\n\nCoordinates: -1.500000, 2.250000"))) << text.toStdString();
}

TEST_F(MessageActionsTest, TheDrawingActionsNavigateCopyTheCentreAndHide)
{
    const QString drawingId = addDrawingMessage("drawing");
    openTab();
    chooseOption("drawing", "navigateToDrawing");
    EXPECT_EQ(mapSwitches, 1);
    ASSERT_TRUE(map().navigationTarget());
    // The centre latitude is (46.0 + 46.1) / 2 = 46.05; the small tolerance absorbs rounding in
    // the double arithmetic.
    EXPECT_NEAR(map().navigationTarget()->latitude, 46.05, 1e-9);

    chooseOption("drawing", "copyCoordinates");
    // Latitude comes first, with five decimals each; the longitude is (14.0 + 14.2) / 2 = 14.1.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "46.05000, 14.10000");
    EXPECT_EQ(systemTexts().last(), "success: Coordinates copied to clipboard");

    chooseOption("drawing", "hideFromMap");
    // Hiding removes the drawing from the holder altogether. The message is kept, and with no
    // drawing left to preview its card falls back to plain text.
    EXPECT_FALSE(drawings().getDrawingById(drawingId));
    EXPECT_EQ(systemTexts().last(), "success: Drawing hidden from map");
    ASSERT_NE(cardOf("drawing"), nullptr) << "the message stays";
    EXPECT_EQ(cardOf("drawing")->body, MessageCard::Body::text);
}

TEST_F(MessageActionsTest, TheCentreOfAHiddenReceivedDrawingIsNotFound)
{
    addDrawingMessage("drawing");
    // The drawing remains stored but is no longer shown. The card still previews it, while copying
    // its centre ends with an error.
    drawings().toggleReceivedDrawings();
    openTab();
    EXPECT_EQ(cardOf("drawing")->body, MessageCard::Body::drawing) << "hidden from the map, still previewed";
    chooseOption("drawing", "copyCoordinates");
    EXPECT_EQ(systemTexts().last(), "error: Drawing not found");
}

TEST_F(MessageActionsTest, DeletingADrawingMessageAsksAndRemovesItsDrawingToo)
{
    const QString drawingId = addDrawingMessage("drawing");
    messages().addMessage(received("other", "stays", 30));
    openTab();
    chooseOption("drawing", "delete");
    // Cancelling must leave the message in place. The option is then chosen a second time from a
    // newly opened sheet.
    pressDialogAction("Cancel");
    EXPECT_NE(cardOf("drawing"), nullptr);
    chooseOption("drawing", "delete");
    pressDialogAction("Delete");
    EXPECT_EQ(cardOf("drawing"), nullptr);
    // The message and its drawing live in two holders, so both are checked; a drawing left behind
    // would stay without a message that explains it.
    EXPECT_FALSE(drawings().getDrawingById(drawingId));
    EXPECT_EQ(listedIds(), QStringList{"other"});
}

TEST_F(MessageActionsTest, RetryingTwiceMakesTwoCopiesAndKeepsTheFailedOnes)
{
    // A retry starts from a failed message, so the sent message is marked as failed before the tab
    // opens.
    messages().addSentMessage(received("c1", "once more", 60));
    messages().markMessageFailed("c1");
    openTab();
    // Without a radio nothing is added.
    run(MessageBubble::_retryFailedMessage(tab->listView(), cardOf("c1")->message));
    EXPECT_EQ(systemTexts(), QStringList{"error: Not connected to device"});
    // The connection is checked before the copy is made; otherwise a copy that was never sent
    // would stay in the list.
    EXPECT_EQ(cardOf("c1_retry"), nullptr);

    connectRadio();
    run(MessageBubble::_retryFailedMessage(tab->listView(), cardOf("c1")->message));
    settle(100);
    // A copy's id is the id of the message it came from plus "_retry", so repeating from the copy
    // gives c1, c1_retry and c1_retry_retry.
    ASSERT_NE(cardOf("c1_retry"), nullptr);
    // The first copy is marked as failed by hand so that it can be retried in its turn.
    messages().markMessageFailed("c1_retry");
    run(MessageBubble::_retryFailedMessage(tab->listView(), cardOf("c1_retry")->message));
    settle(100);
    EXPECT_NE(cardOf("c1_retry_retry"), nullptr);
    EXPECT_EQ(cardOf("c1")->message.deliveryStatus, MessageDeliveryStatus::failed);
    // Two sends for three attempts: the one without a radio sent nothing.
    ASSERT_EQ(sentTexts().size(), 2);
    EXPECT_EQ(sentTexts()[1].text, QByteArray("once more"));
}

TEST_F(MessageActionsTest, ARetryTheRadioRefusesLeavesTheCopyFailedNotSendingForEver)
{
    messages().addSentMessage(received("c1", "once more", 60));
    messages().markMessageFailed("c1");
    connectRadio();
    openTab();
    // The refusal has to be set up before the retry sends. It names the channel command because c1
    // has no recipient.
    radio.refuseNext(radio::cmd::sendChannelTextMessage, radio::err::badState);
    run(MessageBubble::_retryFailedMessage(tab->listView(), cardOf("c1")->message));
    settle(100);
    // The copy exists although the radio refused it: it stays listed as failed and offers a retry
    // of its own.
    ASSERT_NE(cardOf("c1_retry"), nullptr);
    EXPECT_EQ(cardOf("c1_retry")->statusText, "Failed");
    EXPECT_TRUE(cardOf("c1_retry")->showRetry());
    ASSERT_FALSE(systemTexts().isEmpty());
    // Compares the start alone and leaves open what follows the colon.
    EXPECT_TRUE(systemTexts().last().startsWith("error: Retry failed: ")) << systemTexts().last().toStdString();
}

TEST_F(MessageActionsTest, ARefusedRetryFailsEvenWhenTheTabWasLeftMeanwhile)
{
    // The contact is put into the simulated radio before connecting, so that the app's contact
    // list receives Ana from the radio.
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x11, "Ana")};
    connectRadio();
    const Contact ana = contacts().contacts().last();
    Message direct = received("d1", "come back", 60, MessageType::contact);
    // The recipient key makes the retry a direct message, which is why another command is refused
    // here than in the channel test.
    direct.recipientPublicKey = ana.publicKey;
    messages().addSentMessage(direct);
    messages().markMessageFailed("d1");
    openTab();
    radio.refuseNext(radio::cmd::sendTextMessage, radio::err::tableFull);
    // Starts the retry and returns while it is still under way, so the tab can be hidden before
    // the refusal arrives.
    auto retrying = bw::test::probe(MessageBubble::_retryFailedMessage(tab->listView(), cardOf("d1")->message));
    tab->hide();
    settle(300);
    // The retry has to come to its end without the page; waiting on the hidden tab would leave it
    // pending.
    ASSERT_TRUE(retrying->done);
    // One local list supplies both iterators, which must belong to the same container. The copy is
    // looked up in the holder, so the check does not depend on what the hidden tab lists.
    const QList<Message> all = messages().messages();
    const auto copy = std::find_if(all.cbegin(), all.cend(), [](const Message &m) { return m.id == "d1_retry"; });
    ASSERT_NE(copy, all.cend());
    EXPECT_EQ(copy->deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_FALSE(systemTexts().contains("error: Failed to resend message")) << "no report for a page that has gone";
}

TEST_F(MessageActionsTest, ReplyingToAnUnknownSenderSaysSo)
{
    // This key prefix belongs to no contact. The reply entry is offered all the same, and the
    // failure shows once it is chosen.
    messages().addMessage(received("direct", "hi", 60, MessageType::contact, keyOf(0x77).left(6)));
    openTab();
    chooseOption("direct", "reply");
    EXPECT_EQ(systemTexts(), QStringList{"error: Cannot reply: contact not found"});
}

TEST_F(MessageActionsTest, ReplyOpensADirectMessageToTheSenderAndRemembersIt)
{
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x11, "Ana")};
    connectRadio();
    const Contact ana = contacts().contacts().last();
    // The message carries just the first six bytes of Ana's key, from which the reply has to find
    // the full contact.
    messages().addMessage(received("direct", "need help", 60, MessageType::contact, ana.publicKey.left(6)));
    openTab();
    chooseOption("direct", "reply");
    bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::current(navigator);
    ASSERT_NE(sheet, nullptr);
    auto *reply = qobject_cast<DirectMessageSheet *>(sheet->content());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->contact().publicKeyHex(), ana.publicKeyHex());
    // The spaces at both ends must be gone from the text that is sent, as the check below shows.
    reply->messageField()->setText(QStringLiteral(" on my way "));
    flush();
    reply->sendButton()->click();
    settle(300);
    ASSERT_EQ(sentTexts().size(), 1);
    // The reply has to go to the contact and not to the channel, where others could read it.
    EXPECT_FALSE(sentTexts()[0].channel);
    EXPECT_EQ(sentTexts()[0].text, QByteArray("on my way"));
    EXPECT_EQ(bw::ui::BottomSheet::current(navigator), nullptr);
    // The full key is stored as the destination, not the six-byte prefix that the received message
    // had.
    EXPECT_EQ(bw::PreferenceStore::instance().getString(MessageDestinationPreferences::publicKeyKey),
              ana.publicKeyHex());
    // The sent reply is recognised by the ending of its id, and retryContacts() is keyed by that
    // id.
    EXPECT_TRUE(messages().retryContacts().contains(cardEndingWith("_dm_sent")->message.id))
        << "the reply is resent by itself when it is not confirmed";
}
