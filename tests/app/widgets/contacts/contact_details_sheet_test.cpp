/*
 * Opens the contact details sheet over a test page and checks its rows, its buttons and what those
 * buttons do elsewhere in the app. openFor() opens the sheet and returns the live widget, in which
 * the tests find children by object name and click them. Effects are then read from the clipboard,
 * the message bar, MapProvider, the contact list, the stored preferences and the log of radio
 * commands. Tests that need a radio connect it first and push a reply or arm a refusal before
 * looking at the outcome.
 */
#include "contacts_fixture.h"

#include "providers/map_provider.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/contacts/contact_details_sheet.h"
#include "widgets/contacts/room_login_sheet.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>

using namespace contacts_test;

namespace {

class ContactDetailsSheetTest : public ContactsFixture {
protected:
    // The callback only counts, so a test can tell that the sheet asked for the map without a map
    // being there. The sheet is looked up after the flush and is null if none is open.
    ContactDetailsSheet *openFor(const Contact &contact)
    {
        ContactDetailsSheet::open(page(), contact, [this] { ++mapSwitches; });
        flush();
        return ContactsFixture::openSheet<ContactDetailsSheet>();
    }
    // Returns null when the sheet has no such button, which tests also use to check that an action
    // is not offered.
    static QAbstractButton *button(QWidget *sheet, const char *name)
    {
        return sheet->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    // Labels keep the order in which the rows are found, so comparing the whole list also pins the
    // order of the rows.
    static QStringList rowLabels(QWidget *sheet)
    {
        QStringList labels;
        for (DetailRow *row : sheet->findChildren<DetailRow *>())
            labels.append(row->label());
        return labels;
    }
};

TEST_F(ContactDetailsSheetTest, ThePublicChannelHasNoActions)
{
    // No contact is added here: the list must already hold a channel, since first() needs a
    // non-empty list.
    const Contact channel = contacts().channels().first();
    ContactDetailsSheet *sheet = openFor(channel);
    EXPECT_EQ(sheet->findChildren<DetailRow *>().first()->value(), QStringLiteral("Channel"));
    EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("detailsActions")), nullptr);
    EXPECT_TRUE(sheet->findChildren<DetailRowWithCopy *>().isEmpty());
}

TEST_F(ContactDetailsSheetTest, TelemetryRowsAndTheirDecimals)
{
    const AppLocalizations &en = *l10n;
    // 3712 mV is shown as volts with three decimals, 3.712V. The age is counted from the fixture's
    // clock, so it is exactly 30 seconds; only the end of that text is compared.
    ContactTelemetry voltsOnly{.batteryMilliVolts = 3712, .timestamp = clock.now().addSecs(-30)};
    auto rows = ContactDetailsSheet::telemetryRows(voltsOnly, en);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (std::pair{QStringLiteral("Voltage"), QStringLiteral("3.712V")}));
    EXPECT_EQ(rows[1].first, QStringLiteral("Updated"));
    EXPECT_TRUE(rows[1].second.endsWith(QStringLiteral(" (30s ago)"))) << rows[1].second.toStdString();

    // With both battery values present they share one row, volts first and the percentage in
    // brackets. Percentages, temperature and pressure round to one decimal (87.26 to 87.3, 21.06
    // to 21.1), and coordinates get six. The rows have their own order, with the position after
    // the pressure, whatever the order of the fields here.
    ContactTelemetry full{.gpsLocation = LatLng{46.0569, 14.5058}, .batteryPercentage = 87.26, .batteryMilliVolts = 4150,
                          .temperature = 21.06, .timestamp = clock.now(), .humidity = 55, .pressure = 1013.26};
    rows = ContactDetailsSheet::telemetryRows(full, en);
    EXPECT_EQ(rows[0].second, QStringLiteral("4.150V (87.3%)"));
    EXPECT_EQ(rows[1], (std::pair{QStringLiteral("Temperature"), QStringLiteral("21.1°C")}));
    EXPECT_EQ(rows[2].second, QStringLiteral("55.0%"));
    EXPECT_EQ(rows[3].second, QStringLiteral("1013.3 hPa"));
    EXPECT_EQ(rows[4], (std::pair{QStringLiteral("GPS (Telemetry)"), QStringLiteral("46.056900, 14.505800")}));

    // Without a voltage the first row changes its label to "Battery" and shows the percentage
    // alone.
    ContactTelemetry percentOnly{.batteryPercentage = 50, .timestamp = clock.now()};
    EXPECT_EQ(ContactDetailsSheet::telemetryRows(percentOnly, en)[0],
              (std::pair{QStringLiteral("Battery"), QStringLiteral("50.0%")}));
}

TEST_F(ContactDetailsSheetTest, FiveCopyRowsAndTheWholeKey)
{
    ContactDetailsSheet *sheet = openFor(makeContact(QStringLiteral("Ana"), ContactType::chat, 0xab, LatLng{46.0569, 14.5058}));
    QStringList labels;
    for (DetailRowWithCopy *row : sheet->findChildren<DetailRowWithCopy *>())
        labels.append(row->label());
    EXPECT_EQ(labels, (QStringList{"DD", "DMS", "DDM", "MGRS", "Plus Code"}));
    // Index 1 relies on the order checked just above.
    DetailRowWithCopy *dms = sheet->findChildren<DetailRowWithCopy *>()[1];
    static_cast<QAbstractButton *>(dms->copyButton())->click();
    // 0.0569 degrees are 3.414 minutes, and 0.414 minutes are 24.84 seconds. In the same way
    // 0.5058 degrees give 30 minutes and 20.88 seconds.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("46°3'24.84\"N, 14°30'20.88\"E"));
    EXPECT_EQ(barText(), QStringLiteral("DMS copied to clipboard"));

    button(sheet, "copyPublicKey")->click();
    // Replacing each "aa" in 64 letters yields "ab" 32 times, which is the full 32-byte key in
    // hex. A shortened key would fail here.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(64, QLatin1Char('a')).replace(QStringLiteral("aa"), QStringLiteral("ab")));
    EXPECT_EQ(barText(), QStringLiteral("Public key copied to clipboard"));
    EXPECT_EQ(bar()->durationMs(), 2000);
}

TEST_F(ContactDetailsSheetTest, ViewOnMapHandsThePositionToTheMap)
{
    ContactDetailsSheet *sheet = openFor(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11, LatLng{46.1, 14.2}));
    button(sheet, "viewOnMap")->click();
    flush();
    // The position travels through MapProvider and the callback merely switches the view, so both
    // are checked, along with the sheet having closed.
    EXPECT_EQ(scope.read<MapProvider>().navigationTarget(), (LatLng{46.1, 14.2}));
    EXPECT_EQ(scope.read<MapProvider>().navigationZoom(), 15);
    EXPECT_EQ(mapSwitches, 1);
    EXPECT_EQ(ContactsFixture::openSheet<ContactDetailsSheet>(), nullptr);
}

TEST_F(ContactDetailsSheetTest, RoomsOfferTheLoginAndShowTheirState)
{
    const Contact room = add(makeContact(QStringLiteral("Base"), ContactType::room, 0x44));
    ContactDetailsSheet *sheet = openFor(room);
    // Before a login the sheet has no status row at all, instead of one that says "no".
    EXPECT_FALSE(rowLabels(sheet).contains(QStringLiteral("Login Status")));
    EXPECT_EQ(button(sheet, "loginToRoom")->text(), QStringLiteral("Login to Room"));
    EXPECT_EQ(button(sheet, "resetPath"), nullptr);

    connectRadio();
    // The reply names the room by its key prefix, so it has to be the prefix of the room added
    // above.
    radio.pushLoginSuccess(room.publicKeyPrefix(), 3, false, 7);
    settle(100);
    // The sheet is opened again after the login, and the rows and the new button text are read
    // from that one.
    sheet = openFor(room);
    EXPECT_EQ(rowLabels(sheet), (QStringList{"Type", "Last Seen", "Login Status", "Admin Access", "Permissions",
                                             "Logged In", "Password Saved"}));
    EXPECT_EQ(button(sheet, "loginToRoom")->text(), QStringLiteral("Re-Login to Room"));
    button(sheet, "loginToRoom")->click();
    flush();
    EXPECT_NE(ContactsFixture::openSheet<RoomLoginSheet>(), nullptr);
}

TEST_F(ContactDetailsSheetTest, DeletingWithoutARadioRemovesTheContactHereOnly)
{
    const Contact ana = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    // Counted before the deletion, so that the equal count at the end proves that no command went
    // out.
    const qsizetype commands = radio.commandCodes().size();
    ContactDetailsSheet *sheet = openFor(ana);
    button(sheet, "deleteContact")->click();
    flush();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("bwDialogText"))->text(),
              QStringLiteral("Are you sure you want to delete \"Ana\"?\n\nThis will remove the contact from both the app and "
                             "the companion radio device."));
    // The sheet's button only asks; the removal starts with this confirmation in the dialog.
    pressDialogAction(QStringLiteral("Delete"));
    settle(50);
    EXPECT_EQ(ContactsFixture::openSheet<ContactDetailsSheet>(), nullptr);
    EXPECT_TRUE(contacts().chatContacts().isEmpty());
    // The contact must also be gone from storage, or it could return at the next start. A missing
    // entry counts as empty and passes too.
    EXPECT_FALSE(prefs->getString(QStringLiteral("stored_contacts")).value_or(QString()).contains(ana.publicKeyHex()));
    EXPECT_EQ(radio.commandCodes().size(), commands);
}

TEST_F(ContactDetailsSheetTest, ARefusedRemovalIsShownAndKeepsTheContact)
{
    const Contact ana = add(makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11));
    connectRadio();
    // Armed before the confirmation so that it meets the removal command. The first argument is
    // the command code and has nothing to do with the key byte 0x11 above.
    radio.refuseNext(0x11, 2, ana.publicKey);
    button(openFor(ana), "deleteContact")->click();
    flush();
    pressDialogAction(QStringLiteral("Delete"));
    settle(200);
    ASSERT_EQ(contacts().chatContacts().size(), 1);
    const QStringList errors = systemMessages(QStringLiteral("error"));
    // Stops here unless there is exactly one error, since first() below needs an entry. The same
    // text must appear in the message log and in the bar.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Failed to remove contact: ")));
    EXPECT_EQ(barText(), errors.first());
}

TEST_F(ContactDetailsSheetTest, ARefusedPathResetOrTelemetryRequestIsShown)
{
    Contact ana = makeContact(QStringLiteral("Ana"), ContactType::chat, 0x11);
    ana.telemetry = ContactTelemetry{.batteryMilliVolts = 3712, .timestamp = clock.now()};
    add(ana);
    connectRadio();
    ContactDetailsSheet *sheet = openFor(ana);
    struct Case {
        const char *button;
        quint8 command;
        const char *action;
    };
    // Both cases use the same sheet, so it has to stay open after the first refusal. Only the
    // start of the message is compared, which names the action; the reason that follows is left
    // open.
    for (const Case &c : {Case{"resetPath", 0x12, "Reset Path (Re-route): "}, Case{"refreshTelemetry", 0x14, "Telemetry: "}}) {
        radio.refuseNext(c.command, 2, ana.publicKey);
        QAbstractButton *pressed = button(sheet, c.button);
        ASSERT_NE(pressed, nullptr) << c.button;
        pressed->click();
        settle(200);
        EXPECT_TRUE(barText().startsWith(QString::fromLatin1(c.action))) << c.button << ": " << barText().toStdString();
    }
}

} // namespace
