/*
 * Drives the shell's status bar and scan sheet with a simulated radio in the place of the BLE
 * central. A click on a real button goes through the connection provider to the radio, and the
 * answer comes back as sheet views, tiles, bar texts and log entries. The tests script the radio
 * before they call start(), and some change the script again while the app runs. What the radio
 * does over time arrives only through clock.advance(), and flush() then lets queued work reach the
 * widgets, so the two usually come as a pair. The last test uses the plain shell fixture and the
 * platform's own central.
 */
#include "shell_fixture.h"

#include "l10n/localization_scope.h"
#include "providers/app_provider.h"
#include "providers/channels_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/map_provider.h"
#include "services/tile_cache_service.h"
#include "providers/messages_provider.h"
#include "screens/radio_scan_sheet.h"
#include "services/ble/radio_protocol.h"
#include "support/simulated_radio.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/list_tile.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "widgets/compact_status_bar.h"

#include <QAbstractButton>

namespace shell_test {
namespace {

using bw::test::SimulatedRadio;

// The shell against the simulated radio.
class RadioShellTest : public ShellTest {
protected:
    // One batch with two radios: the first has a name and a signal strength, the second has
    // neither, so the fallback title can be checked. Tests that expect two tiles, and the named
    // radio first, rely on this order.
    void SetUp() override
    {
        ShellTest::SetUp();
        radio.scanBatches = {{bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave 01", .rssi = -55},
                              bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:02", .name = "", .rssi = std::nullopt}}};
    }
    // Kept out of SetUp() so that a test can change the radio's script or the preferences before
    // the app exists. The app gets a pointer to the fixture's radio, so changes made to it after
    // the start count too.
    void start()
    {
        BrimwaveSarApp::Options options;
        options.scope.bleCentral = &radio;
        startApp(std::move(options));
    }
    ConnectionProvider &connection() { return app->scope()->read<ConnectionProvider>(); }
    // Error-level entries of the result log with this text.
    int errorReports(const QString &text)
    {
        // Counts matches instead of stopping at the first, so a test can tell one report from two.
        // An entry counts only if it is a system message, comes from the sender "error" and has
        // exactly this text.
        int count = 0;
        for (const Message &message : app->scope()->read<MessagesProvider>().messages())
            count += message.messageType == MessageType::system && message.senderName == QStringLiteral("error") &&
                     message.text == text;
        return count;
    }
    CompactStatusBar *statusBar() { return home()->statusBar(); }
    // A missing label gives a placeholder text, so the comparison in the test fails with a
    // readable value and no null pointer is followed.
    static QString subtitle(const RadioScanSheet *sheet)
    {
        const auto *label = sheet->findChild<const bw::ui::PlainLabel *>(QStringLiteral("scanSubtitle"));
        return label ? label->text() : QStringLiteral("(no subtitle)");
    }
    // Takes the user's way in, through the connect button. The result is null if no bottom sheet
    // came up or if it holds no scan sheet, so callers check it before use.
    RadioScanSheet *openScanSheet()
    {
        statusBar()->connectButton()->click();
        flush();
        auto *sheet = bw::ui::BottomSheet::current(home());
        return sheet ? sheet->findChild<RadioScanSheet *>() : nullptr;
    }
    // Leaves the app connected to the first radio of the batch, for tests about what comes
    // afterwards. A failed ASSERT here ends only this helper, not the test that called it.
    void connectFirstRadio()
    {
        RadioScanSheet *sheet = openScanSheet();
        ASSERT_NE(sheet, nullptr);
        // The first batch is delivered one interval after the scan starts; without this step the
        // sheet has no tiles to click.
        clock.advance(radio.scanBatchIntervalMs);
        flush();
        ASSERT_EQ(sheet->deviceTiles().size(), 2);
        // The sheet closes once the connection succeeds, so the raw pointer must not be used after
        // the clock moves on.
        sheet->deviceTiles().first()->click();
        clock.advance(500);
        flush();
        ASSERT_EQ(connection().deviceInfo().connectionState, ConnectionState::connected);
    }

    SimulatedRadio radio;
};

TEST_F(RadioShellTest, ConnectFindsTheRadiosAndATapConnectsToOne)
{
    start();
    EXPECT_FALSE(home()->disconnectButton()->isVisible());
    // The sheet is deleted while the test still runs. QPointer turns null at that moment, which is
    // how the later comparison with nullptr proves that the sheet has closed.
    QPointer<RadioScanSheet> sheet = openScanSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(connection().isScanning());
    EXPECT_EQ(sheet->view(), RadioScanSheet::View::scanning);
    EXPECT_EQ(subtitle(sheet), QStringLiteral("Scanning for devices..."));
    EXPECT_EQ(bw::ui::BottomSheet::of(sheet)->options().heightFraction, 0.9);

    clock.advance(radio.scanBatchIntervalMs);
    flush();
    ASSERT_EQ(sheet->view(), RadioScanSheet::View::devices);
    ASSERT_EQ(sheet->deviceTiles().size(), 2);
    EXPECT_EQ(sheet->deviceTiles()[0]->title(), QStringLiteral("Brimwave 01"));
    EXPECT_EQ(sheet->deviceTiles()[0]->subtitle(), QStringLiteral("C0:FF:EE:00:00:01 · -55 dBm"));
    EXPECT_EQ(sheet->deviceTiles()[1]->title(), QStringLiteral("Unknown"));

    // Only queued work runs here and no time passes, so the connection is still pending. That
    // makes the state in between visible: the chosen device is marked and the other tile is
    // disabled.
    sheet->deviceTiles()[0]->click();
    flush();
    EXPECT_EQ(sheet->connectingDeviceId(), QStringLiteral("C0:FF:EE:00:00:01"));
    EXPECT_FALSE(sheet->deviceTiles()[1]->isEnabled());
    clock.advance(500);
    flush();
    EXPECT_EQ(sheet, nullptr);
    EXPECT_EQ(radio.connectedDeviceId, QStringLiteral("C0:FF:EE:00:00:01"));
    ASSERT_TRUE(statusBar()->showsConnectedForm());
    EXPECT_EQ(statusBar()->nameText(), QStringLiteral("Base Camp"));
    // The scan result had -55, so -61 shows that the bar takes its figure from the connected radio
    // and not from the scan.
    EXPECT_EQ(statusBar()->signalText(), QStringLiteral("-61"));
    EXPECT_EQ(statusBar()->batteryText(), QStringLiteral("75%"));
    // Only "not zero" is checked, so the test does not depend on how many frames the radio sends
    // while connecting.
    EXPECT_NE(statusBar()->rxText(), QStringLiteral("RX:0"));
    EXPECT_TRUE(home()->disconnectButton()->isVisible());

    home()->disconnectButton()->click();
    clock.advance(500);
    flush();
    EXPECT_FALSE(statusBar()->showsConnectedForm());
    EXPECT_FALSE(home()->disconnectButton()->isVisible());
}

TEST_F(RadioShellTest, TheCoordinatorIsInPlaceBeforeTheFirstLinkEvent)
{
    radio.state.contacts = {SimulatedRadio::makeContact(0x31, "Ana"), SimulatedRadio::makeContact(0x32, "Bor")};
    start();
    bw::DependencyScope &scope = *app->scope();
    // Guards the checks below: if the start alone had made the coordinator, finding it after the
    // sheet opens would prove nothing.
    ASSERT_FALSE(scope.isCreated<AppProvider>());
    RadioScanSheet *sheet = openScanSheet();
    ASSERT_NE(sheet, nullptr);
    // Made from the holders before it and the tile cache; the map holder is not among them.
    EXPECT_TRUE(scope.isCreated<AppProvider>());
    EXPECT_TRUE(scope.isCreated<ChannelsProvider>());
    EXPECT_TRUE(scope.isCreated<DrawingProvider>());
    EXPECT_TRUE(scope.isCreated<TileCacheService>());
    EXPECT_FALSE(scope.isCreated<MapProvider>());

    // The radio's contact list at the connection reaches the contacts holder.
    clock.advance(radio.scanBatchIntervalMs);
    flush();
    sheet->deviceTiles().first()->click();
    clock.advance(1000);
    flush();
    QStringList names;
    for (const Contact &contact : scope.read<ContactsProvider>().chatContacts())
        names << contact.advName;
    // Sorted because the test is about which contacts arrive, not about the order in which the
    // holder lists them.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ana"), QStringLiteral("Bor")}));
}

TEST_F(RadioShellTest, AScanStartedElsewhereAlsoMakesTheCoordinator)
{
    start();
    ASSERT_FALSE(app->scope()->isCreated<AppProvider>());
    // No sheet and no flush() here: the coordinator must exist by the time startScan() returns,
    // not after a later turn of the event loop.
    connection().startScan();
    EXPECT_TRUE(app->scope()->isCreated<AppProvider>());
}

TEST_F(RadioShellTest, SimpleModeHidesTheGear)
{
    // Written before start(), so the app comes up in simple mode already.
    prefs->setBool(QStringLiteral("simple_mode"), true);
    start();
    connectFirstRadio();
    ASSERT_TRUE(statusBar()->showsConnectedForm());
    EXPECT_FALSE(statusBar()->gearButton()->isVisible());
    EXPECT_TRUE(statusBar()->advertiseButton()->isVisible());
    // Switches the mode while connected; the gear has to come back without a new connection.
    app->scope()->read<AppProvider>().toggleSimpleMode(false);
    flush();
    EXPECT_TRUE(statusBar()->gearButton()->isVisible());
}

TEST_F(RadioShellTest, AScanWithoutRadiosOffersToScanAgain)
{
    // With no batches to deliver, the scan can only end by its timeout.
    radio.scanBatches.clear();
    start();
    QPointer<RadioScanSheet> sheet = openScanSheet();
    ASSERT_NE(sheet, nullptr);
    // The extra 100 ms put the clock clearly past the timeout, so the check does not sit on the
    // exact limit.
    clock.advance(BrimwaveBleService::scanTimeoutMs + 100);
    flush();
    ASSERT_EQ(sheet->view(), RadioScanSheet::View::empty);
    EXPECT_EQ(subtitle(sheet), QStringLiteral("Scan complete"));
    auto *again = sheet->findChild<bw::ui::Button *>(QStringLiteral("scanAgain"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), QStringLiteral("Scan Again"));
    // The same sheet goes from the empty view back to scanning; the pointer taken at the start
    // stays valid through the second scan.
    again->click();
    flush();
    EXPECT_EQ(sheet->view(), RadioScanSheet::View::scanning);
    EXPECT_EQ(subtitle(sheet), QStringLiteral("Scanning for devices..."));
    EXPECT_TRUE(connection().isScanning());

    // Back stops the scan and closes the sheet.
    const int stops = radio.stopScanCalls;
    // Compared with the count taken just before, because the first scan, which ran into its
    // timeout, may already have added to it.
    sheet->findChild<QAbstractButton *>(QStringLiteral("scanBack"))->click();
    flush();
    EXPECT_EQ(sheet, nullptr);
    EXPECT_GT(radio.stopScanCalls, stops);
}

TEST_F(RadioShellTest, AFailedScanSaysWhyInTheSubtitle)
{
    // The line break is deliberate: the provider keeps the text as the radio gave it, while the
    // sheet puts it on one line with a space in place of the break.
    radio.scanStartError = QStringLiteral("Bluetooth adapter\nswitched off");
    start();
    QPointer<RadioScanSheet> sheet = openScanSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->view(), RadioScanSheet::View::empty);
    EXPECT_EQ(connection().scanError(), QStringLiteral("Bluetooth adapter\nswitched off"));
    EXPECT_EQ(subtitle(sheet), QStringLiteral("Scan failed: Bluetooth adapter switched off")) << "one line";

    // A scan that then works forgets the failure.
    radio.scanStartError.reset();
    sheet->findChild<QAbstractButton *>(QStringLiteral("scanRefresh"))->click();
    flush();
    EXPECT_FALSE(connection().scanError());
    EXPECT_EQ(subtitle(sheet), QStringLiteral("Scanning for devices..."));
    // The script still holds both radios, so "Scan complete" is the subtitle after a scan with
    // results as well as after one without.
    clock.advance(BrimwaveBleService::scanTimeoutMs + 100);
    flush();
    EXPECT_EQ(subtitle(sheet), QStringLiteral("Scan complete"));
}

TEST_F(RadioShellTest, AFailedConnectionKeepsTheSheetAndSaysWhy)
{
    radio.connectError = QStringLiteral("Device refused the connection");
    start();
    QPointer<RadioScanSheet> sheet = openScanSheet();
    ASSERT_NE(sheet, nullptr);
    clock.advance(radio.scanBatchIntervalMs);
    flush();
    sheet->deviceTiles()[0]->click();
    clock.advance(500);
    flush();
    // Checked again after the connection attempt: the sheet must survive a failure, unlike a
    // success, which closes it.
    ASSERT_NE(sheet, nullptr);
    // The pending mark is gone and the tile is enabled again, so the user can try once more from
    // the same sheet.
    EXPECT_TRUE(sheet->connectingDeviceId().isEmpty());
    EXPECT_TRUE(sheet->deviceTiles()[0]->isEnabled());
    bw::ui::TransientBar *bar = bw::ui::TransientBar::current(home());
    ASSERT_NE(bar, nullptr);
    // Compared with the provider's own error, so the bar and the provider cannot drift apart,
    // however the radio's text is worded there.
    EXPECT_EQ(bar->text(), *connection().error());
    EXPECT_FALSE(statusBar()->showsConnectedForm());
}

TEST_F(RadioShellTest, TheAdvertiseButtonSendsThePositionThenTheAdvert)
{
    start();
    connectFirstRadio();
    // The position is queued before the click, because the button's handler asks the location
    // service for it.
    location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.1, 14.6));
    statusBar()->advertiseButton()->click();
    clock.advance(500);
    flush();
    const QList<quint8> codes = radio.commandCodes();
    const qsizetype position = codes.lastIndexOf(radio::cmd::setAdvertLatLon);
    ASSERT_GE(position, 0);
    // One comparison proves three things: an advert follows the position, it is the first one
    // after it, and nothing was sent later. If no advert was sent, indexOf gives -1, which cannot
    // equal size() - 1 here because at least the position command is in the list.
    EXPECT_EQ(codes.indexOf(radio::cmd::sendSelfAdvert, position), codes.size() - 1);
    // The radio holds degrees as whole millionths: 46.1 × 1,000,000 = 46100000.
    EXPECT_EQ(radio.state.advLat, 46100000);
    // Comparing the whole vector also shows that the position was asked for exactly once.
    EXPECT_EQ(location.currentPositionTimeLimits, std::vector<int>{5000});
}

TEST_F(RadioShellTest, EachFailedAdvertiseStepIsReportedOnce)
{
    // One press of the button: the state of the location service before it, the answer a
    // permission request would get, and the expected outcome. An empty report means that the
    // advert went out.
    struct Case {
        const char *name;
        bool serviceEnabled;
        bw::LocationPermission permission;
        bw::LocationPermission afterRequest;
        bool fix;
        QString report; // empty: advertised
        int requests;
    };
    const AppLocalizations &en = LocalizationScope::catalogueFor(QStringLiteral("en"));
    using P = bw::LocationPermission;
    // The rows also fix the order of the steps. With the service off, no permission is asked for
    // although it is denied. A permanent denial is not asked about again, even though the request
    // would be granted in that row. Only a plain denial leads to one request.
    const Case cases[] = {
        {"service off", false, P::denied, P::whileInUse, true, en.locationServicesDisabled(), 0},
        {"denied", true, P::denied, P::denied, true, en.locationPermissionDenied(), 1},
        {"forever on request", true, P::denied, P::deniedForever, true, en.locationPermissionPermanentlyDenied(), 1},
        {"forever", true, P::deniedForever, P::whileInUse, true, en.locationPermissionPermanentlyDenied(), 0},
        {"no fix", true, P::whileInUse, P::whileInUse, false, en.failedToGetGpsLocation(), 0},
        {"granted on request", true, P::denied, P::whileInUse, true, QString(), 1},
    };
    // All rows share one app and one connection, so its log and command list grow from row to row.
    // That is why the checks below compare with counts taken before the click.
    start();
    connectFirstRadio();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bw::LogCapture log;
        location.serviceEnabled = c.serviceEnabled;
        location.permission = c.permission;
        location.permissionAfterRequest = c.afterRequest;
        location.permissionRequests = 0;
        // Rows that fail before the position is asked for leave their answer behind; without
        // clearing, the "no fix" row could pick one up and succeed.
        location.currentPositionAnswers.clear();
        if (c.fix)
            location.currentPositionAnswers.push_back(bw::test::FakeLocationService::at(46.2, 14.7));
        const qsizetype before = radio.commandCodes().count(radio::cmd::sendSelfAdvert);
        // Two rows expect the same text for a permanent denial, so a fixed count of 1 would fail
        // on the second of them.
        const int reportsBefore = errorReports(c.report);
        statusBar()->advertiseButton()->click();
        clock.advance(500);
        flush();
        EXPECT_EQ(location.permissionRequests, c.requests);
        const bool advertised = radio.commandCodes().count(radio::cmd::sendSelfAdvert) == before + 1;
        EXPECT_EQ(advertised, c.report.isEmpty());
        if (!c.report.isEmpty()) {
            EXPECT_EQ(errorReports(c.report), reportsBefore + 1);
        }
        // The log line belongs to a failed position only; a refused permission or a disabled
        // service must not produce it.
        EXPECT_EQ(log.containsPrefix(QStringLiteral("❌ Failed to get GPS position: ")), !c.fix);
    }

    // Without a radio: one report and nothing asked of the location service.
    radio.dropLink();
    clock.advance(100);
    flush();
    // The last row left one request on the counter.
    location.permissionRequests = 0;
    statusBar()->advertiseButton()->click();
    flush();
    // A plain count is enough here, because no row above reports this text.
    EXPECT_EQ(errorReports(en.deviceNotConnected()), 1);
    EXPECT_EQ(location.permissionRequests, 0);
}

TEST_F(RadioShellTest, TheGearAndItsLongPressOpenTheRadioPages)
{
    start();
    connectFirstRadio();
    statusBar()->gearButton()->click();
    flush();
    // The page is recognised by its class name, so its header is not needed. The QByteArray makes
    // the comparison go by content; two plain char pointers would be compared by address.
    EXPECT_EQ(app->navigator()->currentPage()->metaObject()->className(), QByteArray("DeviceConfigScreen"));
    app->navigator()->pop();
    // Emits the status bar's signal directly, so this covers the way from the signal to the page
    // and not the long press itself.
    emit statusBar()->packetLogRequested();
    flush();
    EXPECT_EQ(app->navigator()->currentPage()->metaObject()->className(), QByteArray("PacketLogScreen"));
}

// This machine has no Bluetooth adapter: the real platform central ends the scan at once.
TEST_F(ShellTest, WithoutAnAdapterTheScanSheetShowsThatNoRadiosWereFound)
{
    // No options, so no simulated radio is handed in.
    startApp();
    home()->statusBar()->connectButton()->click();
    flush();
    auto *sheet = bw::ui::BottomSheet::current(home());
    ASSERT_NE(sheet, nullptr);
    auto *scan = sheet->findChild<RadioScanSheet *>();
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->view(), RadioScanSheet::View::empty);
    auto &connection = app->scope()->read<ConnectionProvider>();
    ASSERT_TRUE(connection.scanError());
    const auto *subtitle = scan->findChild<const bw::ui::PlainLabel *>(QStringLiteral("scanSubtitle"));
    ASSERT_NE(subtitle, nullptr);
    // Built from the provider's error, as the platform decides how the missing adapter is worded.
    EXPECT_EQ(subtitle->text(), QStringLiteral("Scan failed: ") + *connection.scanError());
    EXPECT_EQ(connection.deviceInfo().connectionState, ConnectionState::error);
    EXPECT_FALSE(connection.isScanning());
    EXPECT_FALSE(home()->statusBar()->showsConnectedForm());
    EXPECT_TRUE(home()->statusBar()->connectButton()->isVisible());
}

} // namespace
} // namespace shell_test
