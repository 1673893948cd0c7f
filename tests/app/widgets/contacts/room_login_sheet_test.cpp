/*
 * Checks the room login from the password field to the radio's answer, reading the radio's
 * recorded commands, the stored preference, the message bar and the connection's login callbacks.
 * A room missing from the local contacts is looked for by fetching the radio's contacts and added
 * if it is still not there; then the password is saved and the login sent. While the sheet awaits
 * a result it holds the connection's callbacks, and it puts the earlier ones back when the login
 * ends or the sheet goes. Tests pick a path by what they do first: add the room locally, put it on
 * the radio, or connect.
 */
#include "contacts_fixture.h"

#include "secrets/protected_preferences.h"
#include "secrets/sealed_text.h"
#include "support/await_task.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "utils/packet_log_export.h"
#include "widgets/contacts/room_login_sheet.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using namespace contacts_test;

namespace {

// These codes are looked up in the radio's command record to show which steps a login took and in
// what order.
constexpr quint8 kGetContacts = 0x04;
constexpr quint8 kAddUpdateContact = 0x10;
constexpr quint8 kSendLogin = 0x13;

class RoomLoginSheetTest : public ContactsFixture {
protected:
    void SetUp() override
    {
        ContactsFixture::SetUp();
        // The room is only built here, not added to the contacts. A test that wants it known
        // locally calls add(room); leaving that out sends the login through the contact fetch.
        room = makeContact(QStringLiteral("🏠 Base Room"), ContactType::room, 0x44);
    }

    // The room as the radio knows it, with the password it takes.
    void roomOnRadio(const QByteArray &password = "alpine7")
    {
        // This fills the radio's side only. Called after connectRadio, it leaves the local
        // contacts without the room until they are fetched again.
        radio.state.contacts.append(bw::test::SimulatedRadio::Contact{
            .publicKey = room.publicKey, .type = 3, .name = room.advName.toUtf8(), .lastAdvert = 1700000000});
        radio.state.roomPasswords.insert(room.publicKey, password);
    }
    // This name hides the base class template, which is why the typed lookup is written with
    // ContactsFixture:: here and in the tests. After the short wait a saved password is already in
    // the field.
    RoomLoginSheet *openSheet()
    {
        RoomLoginSheet::open(page(), room);
        settle(20);
        return ContactsFixture::openSheet<RoomLoginSheet>();
    }
    // Returns without waiting, so a caller can look at the loading state before the queued work
    // runs.
    void login(RoomLoginSheet *sheet, const QString &password)
    {
        sheet->passwordField()->setText(password);
        sheet->loginButton()->click();
    }
    // Reads the preference as it is stored, sealed or plain, without opening it; empty when
    // nothing was saved.
    std::optional<QString> stored() { return prefs->getString(RoomLoginSheet::passwordKey(room)); }
    // Skips the first `from` commands. Tests take that count after connecting, so the traffic of
    // the connection itself is not mistaken for a step of the login.
    QList<quint8> commandsSince(qsizetype from) const { return radio.commandCodes().mid(from); }

    Contact room;
};

TEST_F(RoomLoginSheetTest, ABlankPasswordOrNoRadioSendsNothing)
{
    add(room);
    RoomLoginSheet *sheet = openSheet();
    // The radio is not connected here either, yet the bar asks for a password: the text is checked
    // before the connection.
    login(sheet, QStringLiteral("   "));
    settle(20);
    EXPECT_EQ(barText(), QStringLiteral("Please enter a password"));
    login(sheet, QStringLiteral("alpine7"));
    settle(20);
    EXPECT_EQ(barText(), QStringLiteral("Device not connected"));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(radio.logins.isEmpty());
    EXPECT_FALSE(sheet->isLoading());
}

TEST_F(RoomLoginSheetTest, AKnownRoomIsLoggedInToWithTheTrimmedPasswordSealed)
{
    add(room);
    roomOnRadio();
    connectRadio();
    bw::LogCapture log;
    const qsizetype before = radio.commandCodes().size();
    RoomLoginSheet *sheet = openSheet();
    login(sheet, QStringLiteral("  alpine7 "));
    EXPECT_TRUE(sheet->isLoading());
    settle(600);
    EXPECT_EQ(radio.logins, QList<QByteArray>{"alpine7"});
    // A room found locally needs no fetch and no add, so the login goes out directly.
    EXPECT_FALSE(commandsSince(before).contains(kGetContacts));
    EXPECT_FALSE(commandsSince(before).contains(kAddUpdateContact));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [RoomLogin] Room contact found in local contacts - proceeding with login")));
    EXPECT_EQ(ContactsFixture::openSheet<RoomLoginSheet>(), nullptr) << "the sheet closes once the login is sent";
    EXPECT_EQ(barText(), QStringLiteral("Logging in to Base Room..."));

    ASSERT_TRUE(stored());
    EXPECT_TRUE(bw::sealed::isSealed(*stored()));
    // Reading through ProtectedPreferences opens the sealed value and shows that the blanks around
    // the password were trimmed before saving.
    EXPECT_EQ(bw::test::awaitTask(bw::ProtectedPreferences::read(RoomLoginSheet::passwordKey(room))),
              QStringLiteral("alpine7"));
    // The login state records the saved password.
    settle(600);
    ASSERT_TRUE(connection().getRoomLoginState(room.publicKeyPrefix()));
    EXPECT_TRUE(connection().getRoomLoginState(room.publicKeyPrefix())->hasPassword);

    // The password is nowhere to be read: not in a log line, the packet log or its export.
    const QString hexPassword = bw::toHex(QByteArrayLiteral("alpine7"));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("alpine7"))) << line.toStdString();
    const QList<BlePacketLog> packets = connection().bleService().packetLogs();
    // Both export formats are joined into one string, so each check below covers the two.
    const QString csv = PacketLogExport::toCsv(packets) + PacketLogExport::toTextReport(packets, clock.now());
    EXPECT_FALSE(csv.contains(QStringLiteral("alpine7")));
    // Removing the spaces lets bytes written apart, such as 61 6c 70, match the unbroken hex of
    // the password.
    EXPECT_FALSE(QString(csv).remove(QLatin1Char(' ')).contains(hexPassword));
    for (const Message &message : messages().messages())
        EXPECT_FALSE(message.text.contains(QStringLiteral("alpine7")));
}

TEST_F(RoomLoginSheetTest, ARoomFoundAfterTheSyncIsNotAdded)
{
    connectRadio();
    roomOnRadio(); // heard by the radio after its contacts were fetched
    const qsizetype before = radio.commandCodes().size();
    login(openSheet(), QStringLiteral("alpine7"));
    settle(1500);
    // The room is unknown locally, so the contacts are fetched again. The fetch brings it in, and
    // the add is skipped.
    EXPECT_TRUE(commandsSince(before).contains(kGetContacts));
    EXPECT_FALSE(commandsSince(before).contains(kAddUpdateContact));
    EXPECT_EQ(radio.logins, QList<QByteArray>{"alpine7"});
}

TEST_F(RoomLoginSheetTest, ARoomTheRadioLacksIsAddedFirst)
{
    connectRadio();
    const qsizetype before = radio.commandCodes().size();
    login(openSheet(), QStringLiteral("alpine7"));
    settle(2000);
    const QList<quint8> sent = commandsSince(before);
    ASSERT_TRUE(sent.contains(kAddUpdateContact));
    EXPECT_LT(sent.indexOf(kGetContacts), sent.indexOf(kAddUpdateContact));
    // indexOf gives -1 for a command that was not sent, so this comparison also fails when the
    // login is missing.
    EXPECT_LT(sent.indexOf(kAddUpdateContact), sent.indexOf(kSendLogin));
    EXPECT_EQ(radio.logins, QList<QByteArray>{"alpine7"});
}

TEST_F(RoomLoginSheetTest, AFailedAddSavesAndSendsNothing)
{
    connectRadio();
    // Three refusals are queued, so up to three attempts at the add fail, not just the first.
    radio.refuseNext(kAddUpdateContact, 3);
    RoomLoginSheet *sheet = openSheet();
    bw::LogCapture log;
    login(sheet, QStringLiteral("alpine7"));
    settle(2000);
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(barText().startsWith(QStringLiteral("Failed to add room to device: "))) << barText().toStdString();
    EXPECT_EQ(bar()->durationMs(), RoomLoginSheet::failedToAddRoomBarMs);
    EXPECT_TRUE(log.contains(QStringLiteral("📋 [RoomLogin] Available rooms on device (0):")));
    // The password is saved only once the room is on the device, so a failed add leaves nothing
    // behind.
    EXPECT_FALSE(stored());
    EXPECT_TRUE(radio.logins.isEmpty());
    EXPECT_FALSE(sheet->isLoading());
}

TEST_F(RoomLoginSheetTest, ASavedPasswordFillsTheHiddenField)
{
    bw::test::awaitTask(bw::ProtectedPreferences::write(RoomLoginSheet::passwordKey(room), QStringLiteral("summit")));
    RoomLoginSheet *sheet = openSheet();
    EXPECT_EQ(sheet->passwordField()->text(), QStringLiteral("summit"));
    QLineEdit *edit = sheet->passwordField()->lineEdit();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    sheet->visibilityAction()->trigger();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(sheet->obscurePassword());

    // The field is emptied first, as "summit" would use up 6 of the 15 characters it takes. Of the
    // 16 letters typed next, the last one is dropped.
    sheet->passwordField()->setText(QString());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(sheet->passwordField()->text(), QStringLiteral("abcdefghijklmno"));
}

TEST_F(RoomLoginSheetTest, APlainPasswordIsReadAndSealedAtTheNextSave)
{
    add(room);
    roomOnRadio("legacy1");
    // Written straight to the preferences, past the sealing, to stand for a password stored in
    // plain text.
    prefs->setString(RoomLoginSheet::passwordKey(room), QStringLiteral("legacy1"));
    connectRadio();
    RoomLoginSheet *sheet = openSheet();
    EXPECT_EQ(sheet->passwordField()->text(), QStringLiteral("legacy1"));
    // The button is clicked without typing, so what is sent and sealed is the text the sheet
    // filled in itself.
    sheet->loginButton()->click();
    settle(600);
    EXPECT_EQ(radio.logins, QList<QByteArray>{"legacy1"});
    ASSERT_TRUE(stored());
    EXPECT_TRUE(bw::sealed::isSealed(*stored()));
}

TEST_F(RoomLoginSheetTest, WithoutAKeychainThePasswordIsNotSavedAndTheUserIsTold)
{
    add(room);
    roomOnRadio();
    connectRadio();
    // Turned off before the login, so sealing fails at the save. The login must still go out, and
    // the plain text must not be stored in its place.
    keychain.available = false;
    login(openSheet(), QStringLiteral("alpine7"));
    settle(600);
    EXPECT_FALSE(stored()) << "never in plain text";
    EXPECT_EQ(radio.logins, QList<QByteArray>{"alpine7"}) << "the login still goes";
    const QString told = QStringLiteral("Password not saved: no keychain is available on this system");
    EXPECT_EQ(systemMessages(QStringLiteral("warning")), QStringList{told});
    // One bar carries both texts on two lines, so the warning does not replace the progress
    // message.
    EXPECT_EQ(barText(), QStringLiteral("Logging in to Base Room...\n") + told);
}

TEST_F(RoomLoginSheetTest, AFailedSendPutsTheCallbacksBack)
{
    add(room);
    connectRadio();
    int earlier = 0;
    // Set before the login so that there is an earlier callback for the sheet to keep while it
    // waits.
    connection().onLoginSuccess = [&earlier](const QByteArray &, int, bool, qint64) { ++earlier; };
    RoomLoginSheet *sheet = openSheet();
    login(sheet, QStringLiteral("alpine7")); // the radio does not know the room: NOT_FOUND
    settle(600);
    EXPECT_TRUE(barText().startsWith(QStringLiteral("Failed to send login: "))) << barText().toStdString();
    EXPECT_FALSE(sheet->isAwaitingResult());
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_TRUE(stored()) << "saved before the send";
    // Calling whatever callback is now installed shows whose it is: the counter moves only if the
    // earlier one is back.
    connection().onLoginSuccess(room.publicKeyPrefix(), 0, false, 0);
    EXPECT_EQ(earlier, 1);
}

TEST_F(RoomLoginSheetTest, OnlyThisRoomsResultCompletesTheLogin)
{
    add(room);
    roomOnRadio();
    connectRadio();
    QList<QByteArray> earlier;
    connection().onLoginSuccess = [&earlier](const QByteArray &prefix, int, bool, qint64) { earlier.append(prefix); };
    // The send is answered late, so the results below arrive while the sheet is still open.
    radio.delayNext(kSendLogin, 2000);
    // The radio's own result is held back well beyond the roughly 800 ms this test waits, so the
    // results seen are the two pushed by hand.
    radio.loginResultDelayMs = 5000;
    RoomLoginSheet *sheet = openSheet();
    login(sheet, QStringLiteral("alpine7"));
    settle(600);
    ASSERT_TRUE(sheet->isAwaitingResult());

    // Results are matched by a 6-byte key prefix; 0x55 repeated differs from the room's 0x44.
    const QByteArray other = QByteArray(6, char(0x55));
    radio.pushLoginSuccess(other, 1, false, 9);
    settle(100);
    EXPECT_EQ(earlier, QList<QByteArray>{other}) << "another room's result goes to the callbacks kept";
    EXPECT_TRUE(sheet->isAwaitingResult());

    radio.pushLoginSuccess(room.publicKeyPrefix(), 3, false, 7);
    settle(100);
    EXPECT_FALSE(sheet->isAwaitingResult());
    EXPECT_EQ(barText(), QStringLiteral("Logged in successfully! Waiting for room messages..."));
    connection().onLoginSuccess(other, 0, false, 0);
    // Two entries, both for the other room: this room's own result was handled by the sheet and
    // not passed on.
    EXPECT_EQ(earlier.size(), 2) << "the kept callback is back in place";
}

TEST_F(RoomLoginSheetTest, TheHandlersGoWithTheSheet)
{
    add(room);
    roomOnRadio();
    connectRadio();
    int earlierFails = 0;
    connection().onLoginFail = [&earlierFails](const QByteArray &) { ++earlierFails; };
    radio.delayNext(kSendLogin, 2000);
    // A QPointer turns null when the sheet is deleted, so the check below can tell deleted from
    // merely closed.
    QPointer<RoomLoginSheet> sheet = openSheet();
    login(sheet, QStringLiteral("wrong"));
    settle(600);
    ASSERT_TRUE(sheet->isAwaitingResult());
    bw::ui::BottomSheet::current(navigator)->closeNow();
    // Long enough for the answer delayed by 2000 and for the rejection behind it.
    settle(3000);
    EXPECT_FALSE(sheet);
    // The rejection arrives after the sheet has gone and reaches the earlier callback only.
    EXPECT_EQ(earlierFails, 1);
    EXPECT_NE(barText(), QStringLiteral("Login failed - incorrect password"));
}

} // namespace
