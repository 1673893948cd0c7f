/*
 * Drives the direct message sheet as a user would and checks what reaches the text field, the
 * message list, the simulated radio and the preferences. Tests open the sheet through openFor,
 * edit the text or press a button, and call settle where queued work has to finish before the
 * result can be read. The state of the radio, the location answers and simple mode are set before
 * the action that depends on them. A failure shows as a system message of level "error" with the
 * sheet still open; a send that went through closes the sheet.
 */
#include "contacts_fixture.h"

#include "mapview/map_view.h"
#include "services/message_destination_preferences.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "ui/typography.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace contacts_test;

namespace {

class DirectMessageSheetTest : public ContactsFixture {
protected:
    // Gives the content of the navigator's current sheet, not something open() returned, so the
    // result is null when no sheet is up or when its content is of another type.
    DirectMessageSheet *openFor(const Contact &contact)
    {
        DirectMessageSheet::open(page(), contact);
        flush();
        return ContactsFixture::openSheet<DirectMessageSheet>();
    }
    // The base class is complete before this initializer runs, so makeContact can already read the
    // fixture's clock. The position is stored in millionths of a degree: 46.0569 becomes 46056900
    // and 14.5058 becomes 14505800.
    Contact ana = makeContact(QStringLiteral("🧑 Ana"), ContactType::chat, 0x11, LatLng{46.0569, 14.5058});
};

TEST_F(DirectMessageSheetTest, BlankTextCannotBeSent)
{
    DirectMessageSheet *sheet = openFor(ana);
    sheet->messageField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // Return is a second way to send, so a disabled button alone would not prove that blank text
    // stays unsent.
    QTest::keyClick(sheet->textEdit(), Qt::Key_Return);
    settle(50);
    // System entries live in the same list, so an empty list also means that no error was
    // reported.
    EXPECT_TRUE(messages().messages().isEmpty());
    EXPECT_NE(ContactsFixture::openSheet<DirectMessageSheet>(), nullptr);
}

TEST_F(DirectMessageSheetTest, TheCounterWarnsNearTheLimit)
{
    DirectMessageSheet *sheet = openFor(ana);
    struct Case {
        int length;
        bool bold;
    };
    // Bold starts at 141 and stays on past 155, so weight cannot tell the two warning levels
    // apart; the colours below do that.
    for (const Case c : {Case{140, false}, Case{141, true}, Case{155, true}, Case{156, true}}) {
        sheet->messageField()->setText(QString(c.length, QLatin1Char('a')));
        EXPECT_EQ(sheet->counter()->text(), QString::number(c.length) + QStringLiteral(" / 160"));
        EXPECT_EQ(sheet->counter()->font().bold(), c.bold) << c.length;
    }
    // The colour is sampled at 141 and compared at both edges of its range: 140 must differ, 155
    // must match and 156 must differ again.
    sheet->messageField()->setText(QString(141, QLatin1Char('a')));
    const QColor orange = sheet->counter()->palette().color(QPalette::WindowText);
    sheet->messageField()->setText(QString(140, QLatin1Char('a')));
    EXPECT_NE(sheet->counter()->palette().color(QPalette::WindowText), orange);
    sheet->messageField()->setText(QString(155, QLatin1Char('a')));
    EXPECT_EQ(sheet->counter()->palette().color(QPalette::WindowText), orange);
    sheet->messageField()->setText(QString(156, QLatin1Char('a')));
    EXPECT_NE(sheet->counter()->palette().color(QPalette::WindowText), orange) << "red from 156";
    // The count is in UTF-16 units, as QString counts them: this emoji lies outside the basic
    // plane and takes a surrogate pair, hence 2 for one visible character.
    sheet->messageField()->setText(QStringLiteral("🔥"));
    EXPECT_EQ(sheet->characterCount(), 2);
}

TEST_F(DirectMessageSheetTest, TheOwnPositionFitsOrIsRefused)
{
    DirectMessageSheet *sheet = openFor(ana);
    const QString snippet = DirectMessageSheet::locationSnippet(46.0569, 14.5058);
    EXPECT_EQ(snippet, QStringLiteral("📍 Lat: 46.05690, Lon: 14.50580"));
    // The pin takes two UTF-16 units and the rest 29. The sums below rely on this 31, so a
    // different size ends the test here.
    ASSERT_EQ(snippet.size(), 31);

    // 130 + 31 = 161, one over the limit. The snippet is refused whole, not cut short, and the
    // text stays at 130.
    sheet->messageField()->setText(QString(130, QLatin1Char('a')));
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.0569, 14.5058));
    sheet->locationButton()->click();
    settle(50);
    EXPECT_EQ(sheet->characterCount(), 130);
    EXPECT_EQ(systemMessages(QStringLiteral("error")),
              QStringList{QStringLiteral("Adding location would exceed 160 character limit")});

    // 3 + 126 + 31 = 160, which just fits. With the cursor at 3 the snippet must land between "At
    // " and the letters, and the cursor must end behind it at 34.
    sheet->messageField()->setText(QStringLiteral("At ") + QString(126, QLatin1Char('a')));
    QTextCursor cursor = sheet->textEdit()->textCursor();
    cursor.setPosition(3);
    sheet->textEdit()->setTextCursor(cursor);
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.0569, 14.5058));
    sheet->locationButton()->click();
    settle(50);
    EXPECT_EQ(sheet->characterCount(), 160);
    EXPECT_TRUE(sheet->messageField()->text().startsWith(QStringLiteral("At ") + snippet + QLatin1Char('a')));
    EXPECT_EQ(sheet->textEdit()->textCursor().position(), 3 + snippet.size());
}

TEST_F(DirectMessageSheetTest, LocationFailuresAreReported)
{
    DirectMessageSheet *sheet = openFor(ana);
    location.permission = bw::LocationPermission::denied;
    // The sheet may ask for the permission, so the answer to that request has to be a denial as
    // well.
    location.permissionAfterRequest = bw::LocationPermission::denied;
    sheet->locationButton()->click();
    settle(50);
    location.permission = bw::LocationPermission::deniedForever;
    sheet->locationButton()->click();
    settle(50);
    location.permission = bw::LocationPermission::whileInUse;
    // A string in place of a position makes the request fail, and its text is expected unchanged
    // behind "Failed to get location: ".
    location.currentPositionAnswers.push_back(QStringLiteral("TimeoutException: no fix"));
    sheet->locationButton()->click();
    settle(50);
    EXPECT_EQ(systemMessages(QStringLiteral("error")),
              (QStringList{QStringLiteral("Location permission denied"),
                           QStringLiteral("Location permission permanently denied"),
                           QStringLiteral("Failed to get location: TimeoutException: no fix")}));
    EXPECT_TRUE(sheet->messageField()->text().isEmpty());
    // One entry for three clicks: the two denied attempts stopped before a position was asked for.
    EXPECT_EQ(location.currentPositionTimeLimits, std::vector<int>{15000});
}

TEST_F(DirectMessageSheetTest, SendingWithoutARadioKeepsTheText)
{
    DirectMessageSheet *sheet = openFor(ana);
    sheet->messageField()->setText(QStringLiteral("On my way"));
    sheet->sendButton()->click();
    settle(50);
    EXPECT_EQ(systemMessages(QStringLiteral("error")), QStringList{QStringLiteral("Not connected to device")});
    // The error is itself a message in the list, so a size of 1 shows that the unsent text was not
    // listed beside it.
    EXPECT_EQ(messages().messages().size(), 1) << "only the system entry";
    // Comparing with the same pointer shows that the sheet stayed open, not that another one took
    // its place.
    EXPECT_EQ(ContactsFixture::openSheet<DirectMessageSheet>(), sheet);
    EXPECT_EQ(sheet->messageField()->text(), QStringLiteral("On my way"));
}

TEST_F(DirectMessageSheetTest, ASendListsTheMessageAndRemembersTheContact)
{
    connectRadio();
    const Contact room = makeContact(QStringLiteral("Base"), ContactType::room, 0x44);
    // A person and a room go through the same send; what differs is the destination type stored at
    // the end.
    for (const Contact &to : {ana, room}) {
        radio.state.contacts.append(bw::test::SimulatedRadio::Contact{.publicKey = to.publicKey, .type = quint8(to.type.value())});
        DirectMessageSheet *sheet = openFor(to);
        // The outer blanks and the newline are trimmed before the text is listed and sent, while
        // the inner spaces stay.
        sheet->messageField()->setText(QStringLiteral("  On my way \n"));
        QTest::keyClick(sheet->textEdit(), Qt::Key_Return);
        settle(100);
        EXPECT_EQ(ContactsFixture::openSheet<DirectMessageSheet>(), nullptr);
        // The list grows over both rounds, so the message of this round is the last one.
        const Message sent = messages().messages().last();
        EXPECT_TRUE(sent.id.endsWith(QStringLiteral("_dm_sent")));
        EXPECT_EQ(sent.text, QStringLiteral("On my way"));
        EXPECT_EQ(sent.recipientPublicKey, to.publicKey);
        // The sender is identified by the first 6 bytes of the radio's own key, while the
        // recipient is kept with the full 32.
        EXPECT_EQ(sent.senderPublicKeyPrefix, radio.state.publicKey.left(6));
        EXPECT_EQ(sent.messageType, MessageType::contact);
        // The contact is filed under the message id, so that a retry can find whom the message was
        // for.
        EXPECT_TRUE(messages().retryContacts().contains(sent.id));
        EXPECT_EQ(radio.sentTexts.last().text, QByteArray("On my way"));
        EXPECT_EQ(prefs->getString(MessageDestinationPreferences::typeKey),
                  to.type == ContactType::room ? QStringLiteral("room") : QStringLiteral("contact"));
        EXPECT_EQ(prefs->getString(MessageDestinationPreferences::publicKeyKey), to.publicKeyHex());
    }
}

TEST_F(DirectMessageSheetTest, ADestinationThatCannotBeStoredIsNoFailedSend)
{
    connectRadio();
    radio.state.contacts.append(bw::test::SimulatedRadio::Contact{.publicKey = ana.publicKey, .type = 1});
    DirectMessageSheet *sheet = openFor(ana);
    sheet->messageField()->setText(QStringLiteral("On my way"));
    // Capturing has to start before the send, since the warning is written while the send is being
    // finished.
    bw::LogCapture log;
    // The store fails once the message has gone to the radio.
    radio.onCommand = [this](const bw::frame::Frame &frame) {
        // Failing the store from inside the command handler ties the failure to a point in the
        // send; the preferences work normally until then.
        if (frame.code == 0x07)
            prefs->setFailing(true);
        return false;
    };
    sheet->sendButton()->click();
    settle(100);
    prefs->setFailing(false);
    // Only the start of the line is matched, as the reason for the failure follows it.
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("⚠️ [DirectMessage] Could not remember the destination: ")));
    EXPECT_TRUE(systemMessages(QStringLiteral("error")).isEmpty());
    EXPECT_EQ(ContactsFixture::openSheet<DirectMessageSheet>(), nullptr);
}

TEST_F(DirectMessageSheetTest, SimpleModeShowsWhereTheContactIs)
{
    DirectMessageSheet *sheet = openFor(ana);
    // The contact has a position, so it is the normal mode that keeps the preview away.
    EXPECT_EQ(sheet->mapPreview(), nullptr);
    // The first sheet was built in normal mode. It is closed so that openFor builds a new one
    // after the switch and returns that.
    bw::ui::BottomSheet::current(navigator)->closeNow();
    setSimpleMode(true);
    sheet = openFor(ana);
    ASSERT_NE(sheet->mapPreview(), nullptr);
    EXPECT_EQ(labelText(sheet, QStringLiteral("directMessageCoordinates")), QStringLiteral("46.05690, 14.50580"));
    bw::ui::BottomSheet::current(navigator)->closeNow();
    // Simple mode is still on here, so the missing position alone leaves out the preview: both
    // conditions are needed.
    EXPECT_EQ(openFor(makeContact(QStringLiteral("Silent"), ContactType::chat, 0x12))->mapPreview(), nullptr);
}

} // namespace
