/*
 * Checks the device configuration screen from both ends: what it shows of the radio's record, and
 * which commands and values a save makes the simulated radio receive. A test prepares radio.state,
 * connects, and only then calls open(), so that the screen is filled from that record. It then
 * edits fields through the helpers, presses one of the two save buttons and compares the command
 * codes, the radio's state and the message bar. Tests without a connection cover the defaults and
 * the refusals, and the last one covers the layout.
 */
#include "screen_fixture.h"

#include "screens/device_config_screen.h"
#include "ui/card.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/typography.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>

using namespace screens_test;
using bw::test::SimulatedRadio;
using bw::ui::BarKind;

namespace {

// Command codes as they appear in radio.commandCodes(). The tests compare whole lists of them, so
// an extra, missing or reordered command fails as well.
constexpr quint8 kSetRadioParams = 0x0C;
constexpr quint8 kSetTxPower = 0x0D;
constexpr quint8 kSetAdvertName = 0x0A;
constexpr quint8 kSetAdvertLatLon = 0x0B;
constexpr quint8 kSetOtherParams = 0x0E;
constexpr quint8 kAppStart = 0x01;

class DeviceConfigTest : public ScreenFixture {
protected:
    // Has to run before the other helpers, which search below page and would otherwise use a null
    // pointer.
    DeviceConfigScreen *open() { return page = push(new DeviceConfigScreen); }

    // Gives null for an unknown object name, which text() and setText() do not check.
    bw::ui::TextField *field(const char *name) const { return page->findChild<bw::ui::TextField *>(name); }
    QString text(const char *name) const { return field(name)->text(); }
    void setText(const char *name, const QString &value) { field(name)->setText(value); }
    QComboBox *choice(const char *name) const { return page->findChild<QComboBox *>(name); }
    // The save buttons share a tooltip and are told apart by their order among the page's
    // children: 0 saves the public info, 1 the radio settings. An index past the end gives null.
    QAbstractButton *saveButton(int index) const
    {
        QList<QAbstractButton *> saves;
        for (auto *button : page->findChildren<QAbstractButton *>())
            if (button->toolTip() == QStringLiteral("Save"))
                saves << button;
        return saves.value(index);
    }
    void savePublicInfo()
    {
        saveButton(0)->click();
        // A save is several commands, each waiting for the radio, so the event loop needs time
        // before the bar and the radio's state are read.
        settle(600);
    }
    void saveRadioSettings()
    {
        saveButton(1)->click();
        settle(600);
    }
    // Commands the radio received after connecting.
    QList<quint8> commandsSince(qsizetype count) const { return radio.commandCodes().mid(count); }
    // An information row is recognised by its shape, exactly two labels as direct children, with
    // the caption first. The fallback text differs from an empty value, so a missing row shows up
    // as such in the failure.
    QString infoValue(const QString &label) const
    {
        for (auto *row : page->findChildren<QWidget *>()) {
            const auto labels = row->findChildren<bw::ui::PlainLabel *>(QString(), Qt::FindDirectChildrenOnly);
            if (labels.size() == 2 && labels[0]->text() == label)
                return labels[1]->text();
        }
        return QStringLiteral("<none>");
    }

    DeviceConfigScreen *page = nullptr;
};

} // namespace

TEST_F(DeviceConfigTest, FieldsAndInformationComeFromTheRadiosRecord)
{
    // None of these is the value shown without a record (62.5 kHz, 8 and 8), so a screen that
    // ignored the record would fail. Bandwidth is an index, and 8 stands for 250 kHz.
    radio.state.radioBw = 8;
    radio.state.radioSf = 12;
    radio.state.radioCr = 5;
    connectRadio();
    open();
    EXPECT_EQ(text("nameField"), QStringLiteral("Base Camp"));
    EXPECT_EQ(text("latitudeField"), QStringLiteral("46.056900"));
    EXPECT_EQ(text("longitudeField"), QStringLiteral("14.505800"));
    EXPECT_EQ(text("frequencyField"), QStringLiteral("869.618"));
    EXPECT_EQ(text("txPowerField"), QStringLiteral("20"));
    EXPECT_TRUE(page->locationEnabled());
    // isVisibleTo() asks whether the field would show if the page did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(field("latitudeField")->isVisibleTo(page));
    EXPECT_EQ(choice("bandwidthChoice")->currentText(), QStringLiteral("250 kHz"));
    EXPECT_EQ(page->selectedSpreadingFactor(), 12);
    EXPECT_EQ(page->selectedCodingRate(), 5);
    EXPECT_EQ(field("txPowerField")->findChild<bw::ui::PlainLabel *>("bwTextFieldHelper")->text(),
              QStringLiteral("Max: 22 dBm"));

    EXPECT_EQ(infoValue("Mesh Name"), QStringLiteral("Base Camp"));
    EXPECT_EQ(infoValue("Type"), QStringLiteral("Chat Node"));
    EXPECT_EQ(infoValue("Model"), QStringLiteral("Brimwave Companion v1"));
    EXPECT_EQ(infoValue("Firmware"), QStringLiteral("v3"));
    EXPECT_EQ(infoValue("Max Contacts"), QStringLiteral("350"));
    EXPECT_EQ(infoValue("BLE Name"), QStringLiteral("Unknown"));
    EXPECT_EQ(infoValue("Public Key"), bw::toHex(radio.state.publicKey));
    for (auto *label : page->findChildren<bw::ui::PlainLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("470958"))) << label->text().toStdString();
}

TEST_F(DeviceConfigTest, WithoutARecordTheFieldsShowTheirDefaults)
{
    open();
    EXPECT_EQ(text("nameField"), QString());
    // "0.0" is the text without a record; a record whose position is zero gives "0.000000", as the
    // next test shows.
    EXPECT_EQ(text("latitudeField"), QStringLiteral("0.0"));
    EXPECT_EQ(text("frequencyField"), QStringLiteral("869.618"));
    EXPECT_EQ(text("txPowerField"), QStringLiteral("20"));
    EXPECT_FALSE(page->locationEnabled());
    EXPECT_FALSE(field("latitudeField")->isVisibleTo(page));
    EXPECT_EQ(page->selectedBandwidth(), QStringLiteral("62.5 kHz"));
    EXPECT_EQ(page->selectedSpreadingFactor(), 8);
    EXPECT_EQ(infoValue("Mesh Name"), QStringLiteral("Not set"));
    EXPECT_EQ(infoValue("Type"), QStringLiteral("Unknown"));
    EXPECT_EQ(infoValue("Firmware"), QStringLiteral("v?"));
    EXPECT_EQ(infoValue("Public Key"), QStringLiteral("N/A"));

    // Copying works on the text shown, so the placeholder goes to the clipboard too.
    page->findChild<QAbstractButton *>("copyableInfoRow")->click();
    flush();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("N/A"));
    EXPECT_EQ(barText(), QStringLiteral("Copied Public Key to clipboard"));
    EXPECT_EQ(barKind(), BarKind::success);
    EXPECT_EQ(bar()->durationMs(), 2000);
}

TEST_F(DeviceConfigTest, OutOfRangeRadioValuesKeepTheDefaultsAndZeroPositionLeavesSharingOff)
{
    // Bandwidth 10 is one past the index of 500 kHz, 9. Spreading factor 6 and coding rate 4 are
    // refused as well, and each choice falls back on its own to its default.
    radio.state.radioBw = 10;
    radio.state.radioSf = 6;
    radio.state.radioCr = 4;
    radio.state.advLat = 0;
    radio.state.advLon = 0;
    connectRadio();
    open();
    EXPECT_EQ(page->selectedBandwidth(), QStringLiteral("62.5 kHz"));
    EXPECT_EQ(page->selectedSpreadingFactor(), 8);
    EXPECT_EQ(page->selectedCodingRate(), 8);
    EXPECT_FALSE(page->locationEnabled());
    EXPECT_EQ(text("latitudeField"), QStringLiteral("0.000000"));
}

TEST_F(DeviceConfigTest, TheTableOfTypeTexts)
{
    const AppLocalizationsEn en;
    // No type at all and type 0 have different texts. Numbers outside 0 to 3, negative ones
    // included, fall through to the numbered text.
    const std::vector<std::pair<std::optional<int>, QString>> table = {
        {std::nullopt, "Unknown"}, {0, "None/Unknown"}, {1, "Chat Node"}, {2, "Repeater"},
        {3, "Room/Channel"},      {4, en.typeNumber(4)}, {-1, en.typeNumber(-1)},
    };
    for (const auto &[type, expected] : table)
        EXPECT_EQ(DeviceConfigScreen::_getDeviceTypeString(type, en), expected);
    EXPECT_EQ(DeviceConfigScreen::_bandwidthToValue(QStringLiteral("7.8 kHz")), 0);
    EXPECT_EQ(DeviceConfigScreen::_bandwidthToValue(QStringLiteral("500 kHz")), 9);
}

TEST_F(DeviceConfigTest, RadioSettingsReachTheRadioWithTheChosenValues)
{
    connectRadio();
    open();
    // The spaces must be trimmed before parsing. The radio takes whole kilohertz, so 868.125 MHz
    // arrives as 868125.
    setText("frequencyField", QStringLiteral(" 868.125 "));
    choice("bandwidthChoice")->setCurrentText(QStringLiteral("125 kHz"));
    choice("spreadingFactorChoice")->setCurrentText(QStringLiteral("10"));
    choice("codingRateChoice")->setCurrentText(QStringLiteral("6"));
    // -9 is the lowest power accepted; the table in the next test has -10 refused.
    setText("txPowerField", QStringLiteral("-9"));
    // Taken after connecting, so the commands of the connection itself are left out of the
    // comparison.
    const qsizetype before = radio.commandCodes().size();
    saveRadioSettings();
    EXPECT_EQ(commandsSince(before), (QList<quint8>{kSetRadioParams, kSetTxPower, kAppStart}));
    EXPECT_EQ(radio.state.radioFreq, 868125u);
    EXPECT_EQ(radio.state.radioBw, 7);
    EXPECT_EQ(radio.state.radioSf, 10);
    EXPECT_EQ(radio.state.radioCr, 6);
    EXPECT_EQ(radio.state.txPower, -9);
    EXPECT_EQ(barText(), QStringLiteral("Save"));
    EXPECT_EQ(barKind(), BarKind::success);
}

TEST_F(DeviceConfigTest, InvalidRadioInputIsRefusedBeforeAnythingIsSent)
{
    connectRadio();
    open();
    const qsizetype before = radio.commandCodes().size();
    // Each row has one bad value beside a good one, so the message can only come from that field.
    // The numeric limits are probed just outside: 1020.5 against 1020.0, 23 against 22 and -10
    // against -9.
    const std::vector<std::tuple<QString, QString, QString>> table = {
        {"", "20", "Frequency is required"},
        {"abc", "20", "Invalid number format"},
        {"1020.5", "20", "Frequency must be between 137.0 and 1020.0 MHz"},
        {"869.618", "", "TX power is required"},
        {"869.618", "23", "TX power must not exceed 22 dBm"},
        {"869.618", "-10", "TX power must be at least -9 dBm"},
    };
    for (const auto &[frequency, power, error] : table) {
        setText("frequencyField", frequency);
        setText("txPowerField", power);
        saveRadioSettings();
        EXPECT_EQ(barText(), error);
        EXPECT_EQ(barKind(), BarKind::error);
    }
    // Checked once after the loop, which covers all six attempts.
    EXPECT_EQ(commandsSince(before), QList<quint8>{});
}

TEST_F(DeviceConfigTest, ARefusalOrAMissingRadioIsNeverReportedAsSaved)
{
    open();
    saveRadioSettings();
    EXPECT_EQ(barText(), QStringLiteral("Device not connected"));
    EXPECT_EQ(barKind(), BarKind::error);
    savePublicInfo();
    EXPECT_EQ(barText(), QStringLiteral("Device not connected"));
    EXPECT_EQ(connection().error(), QStringLiteral("Not connected to device"));
    EXPECT_TRUE(radio.writtenPackets.isEmpty());

    connectRadio();
    // The frequency command succeeds and the power command is refused. The save then stops, so the
    // closing kAppStart is absent, yet the radio parameters have already been sent.
    radio.refuseNext(kSetTxPower, 5);
    const qsizetype before = radio.commandCodes().size();
    saveRadioSettings();
    EXPECT_EQ(commandsSince(before), (QList<quint8>{kSetRadioParams, kSetTxPower}));
    EXPECT_TRUE(barText().startsWith(QStringLiteral("Failed to save: "))) << barText().toStdString();
    EXPECT_EQ(barKind(), BarKind::error);

    // The link goes in the middle of a save: whatever the rest does, it is no success.
    radio.dropLinkOnNext(kSetAdvertLatLon);
    savePublicInfo();
    // Waits longer than a normal save, since commands without a link may have to run out before
    // the bar shows the outcome.
    settle(3000);
    EXPECT_NE(barText(), QStringLiteral("Save"));
    EXPECT_EQ(barKind(), BarKind::error);
}

TEST_F(DeviceConfigTest, PublicInfoSendsNamePositionAndTheUnchangedOptions)
{
    // Set to 1 so that a save which sent a fixed 0 with the other options would be noticed.
    radio.state.manualAddContacts = 1;
    connectRadio();
    open();
    setText("nameField", QStringLiteral("Unit 4"));
    setText("latitudeField", QStringLiteral("45.5"));
    setText("longitudeField", QStringLiteral("-13.25"));
    const qsizetype before = radio.commandCodes().size();
    savePublicInfo();
    EXPECT_EQ(commandsSince(before), (QList<quint8>{kSetAdvertName, kSetAdvertLatLon, kSetOtherParams, kAppStart}));
    EXPECT_EQ(radio.state.name, QByteArray("Unit 4"));
    // Positions travel as whole millionths of a degree: 45.5 becomes 45500000 and -13.25 becomes
    // -13250000.
    EXPECT_EQ(radio.state.advLat, 45500000);
    EXPECT_EQ(radio.state.advLon, -13250000);
    EXPECT_EQ(radio.state.manualAddContacts, 1);
    EXPECT_EQ(barText(), QStringLiteral("Save"));

    // Sharing off: no position is read, (0, 0) goes out; an empty name sends nothing.
    page->findChild<bw::ui::Switch *>("locationSwitch")->click();
    flush();
    setText("latitudeField", QStringLiteral("not a number"));
    setText("nameField", QString());
    const qsizetype second = radio.commandCodes().size();
    savePublicInfo();
    EXPECT_EQ(commandsSince(second), (QList<quint8>{kSetAdvertLatLon, kSetOtherParams, kAppStart}));
    EXPECT_EQ(radio.state.advLat, 0);
    EXPECT_EQ(radio.state.advLon, 0);
}

// Saving is not all or nothing: the name is sent before the latitude is checked, so it stays
// changed on the radio although the save ends in an error. The position, the options and kAppStart
// are not sent.
TEST_F(DeviceConfigTest, AnInvalidLatitudeStopsAfterTheName)
{
    connectRadio();
    open();
    setText("nameField", QStringLiteral("Unit 5"));
    setText("latitudeField", QStringLiteral("91"));
    const qsizetype before = radio.commandCodes().size();
    savePublicInfo();
    EXPECT_EQ(commandsSince(before), QList<quint8>{kSetAdvertName});
    EXPECT_EQ(radio.state.name, QByteArray("Unit 5"));
    EXPECT_EQ(barKind(), BarKind::error);
    EXPECT_FALSE(barText().isEmpty());
}

TEST_F(DeviceConfigTest, TheCurrentPositionFillsTheFieldsAndTurnsSharingOn)
{
    open();
    // Nine decimals go in and six are shown, rounded: 46.123456789 becomes 46.123457.
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.123456789, 14.5));
    page->_useCurrentLocation();
    settle(100);
    EXPECT_EQ(text("latitudeField"), QStringLiteral("46.123457"));
    EXPECT_EQ(text("longitudeField"), QStringLiteral("14.500000"));
    EXPECT_TRUE(page->locationEnabled());
    EXPECT_EQ(barKind(), BarKind::success);
    // Filling in the position only edits the form; nothing goes to the radio until a save.
    EXPECT_TRUE(radio.writtenPackets.isEmpty());

    const AppLocalizationsEn en;
    // Permission is missing at first, so the screen asks once, and the answer to that request
    // decides which message appears.
    location.permission = bw::LocationPermission::denied;
    location.permissionAfterRequest = bw::LocationPermission::denied;
    page->_useCurrentLocation();
    settle(100);
    EXPECT_EQ(barText(), en.locationPermissionDenied());
    EXPECT_EQ(location.permissionRequests, 1);

    location.permissionAfterRequest = bw::LocationPermission::deniedForever;
    page->_useCurrentLocation();
    settle(100);
    EXPECT_EQ(barText(), en.locationPermissionPermanentlyDenied());

    location.permission = bw::LocationPermission::whileInUse;
    // A queued string stands for a failed request, and its text ends up in the message.
    location.currentPositionAnswers.push_back(QStringLiteral("no fix"));
    page->_useCurrentLocation();
    settle(100);
    EXPECT_EQ(barText(), en.failedToGetLocation(QStringLiteral("no fix")));
    EXPECT_EQ(barKind(), BarKind::neutral);

    // Permission is still granted here, so the message can only come from the disabled service.
    location.serviceEnabled = false;
    page->_useCurrentLocation();
    settle(100);
    EXPECT_EQ(barText(), en.locationServicesDisabled());
}

// The public key is longer than a phone-wide row: it is cut, and no card runs past the page.
TEST_F(DeviceConfigTest, CardsStayWithinTheWidthOfThePage)
{
    connectRadio();
    for (int width : {720, 360}) {
        // Resized before the screen is made, so that its first layout already uses this width.
        window->resize(width, 900);
        open();
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("deviceConfigScroll"));
        ASSERT_NE(scroll, nullptr);
        const QList<bw::ui::Card *> cards = page->findChildren<bw::ui::Card *>();
        // Guards the loop below, which would pass without checking anything if no card were found.
        ASSERT_EQ(cards.size(), 3);
        for (bw::ui::Card *card : cards) {
            const QRect inPage(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
            // QRect::right() is the last column inside the rectangle, hence the -1: a viewport 360
            // wide has columns 0 to 359.
            EXPECT_LE(inPage.right(), scroll->viewport()->width() - 1) << width;
        }
        // Removes this screen so that the next width starts with a new one.
        navigator->pop();
        settle();
    }
}
