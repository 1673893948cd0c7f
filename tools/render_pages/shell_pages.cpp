// The shell's pages: the root while starting, the home screen on each tab and with a radio
// connected, the radio scan sheet in its four states and the location permission dialog. Each is
// the real root component on its own preference store, started with the page's theme and language.

#include "page_registry.h"

#include "ble/ble_central.h"
#include "brimwave_sar_app.h"
#include "location/location_service.h"
#include "prefs/preference_store.h"
#include "screens/home_screen.h"
#include "ui/button.h"
#include "ui/completion.h"
#include "ui/popup_menu.h"
#include "widgets/compact_status_bar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// A location service that grants or denies, and has no position.
class RenderLocation final : public bw::LocationService {
public:
    bw::LocationPermission permission = bw::LocationPermission::whileInUse;

    QCoro::Task<bool> isLocationServiceEnabled() override { co_return true; }
    QCoro::Task<bw::LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<bw::LocationPermission> requestPermission() override { co_return permission; }
    QCoro::Task<bw::Position> getCurrentPosition(int) override
    {
        throw bw::LocationError("TimeoutException: no position in the page renderer");
        co_return bw::Position{};
    }
    std::unique_ptr<bw::PositionSubscription> positionStream(int, PositionHandler, ErrorHandler) override
    {
        return nullptr;
    }
    double distanceBetween(double, double, double, double) const override { return 0; }
    QCoro::Task<bool> openLocationSettings() override { co_return false; }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};

// A central whose scan keeps running with nothing found, finds two radios, ends at once, or
// cannot start (no adapter).
class RenderCentral final : public bw::BleCentral {
public:
    enum class Scan { running, radios, nothing, failed };
    Scan scan = Scan::running;

    QCoro::Task<void> startScan(QString, int) override
    {
        if (scan == Scan::failed)
            throw bw::BleError(QStringLiteral("Cannot find valid Bluetooth adapter."));
        m_scanning = true;
        QTimer::singleShot(0, this, [this] {
            if (scan == Scan::radios)
                emit scanResults({{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave Base", .rssi = -58},
                                  {.deviceId = "C0:FF:EE:00:00:2A", .name = "Brimwave Team 2", .rssi = -74},
                                  {.deviceId = "D4:12:9B:77:10:03", .name = "", .rssi = std::nullopt}});
            if (scan == Scan::nothing) {
                m_scanning = false;
                emit scanFinished();
            }
        });
        co_return;
    }
    QCoro::Task<void> stopScan() override
    {
        m_scanning = false;
        co_return;
    }
    bool isScanning() const override { return m_scanning; }
    QCoro::Task<void> connectToDevice(QString) override { throw bw::BleError(QStringLiteral("not in the renderer")); }
    QCoro::Task<void> discoverUartService() override { co_return; }
    QCoro::Task<void> subscribeToNotifications() override { co_return; }
    QCoro::Task<void> disconnectFromDevice() override { co_return; }
    bool isConnected() const override { return false; }
    QCoro::Task<void> write(QByteArray) override { co_return; }
    int packetSize() const override { return 20; }
    QCoro::Task<std::optional<int>> readRssi() override { co_return std::nullopt; }

private:
    bool m_scanning = false;
};

// The root with everything it stands on; the root goes first.
class ShellHost : public QWidget {
public:
    ShellHost(const PageContext &context, bw::LocationPermission permission, bool holdStartUp)
        : m_store(m_folder.filePath(QStringLiteral("prefs.json")))
    {
        useLocalTileServer();
        bw::PreferenceStore::setInstance(&m_store);
        m_store.setString(BrimwaveSarApp::themeModeKey, appThemeModeName(context.mode));
        m_store.setString(QStringLiteral("app_locale"), context.languageCode);
        m_location.permission = permission;
        bw::LocationService::setInstance(&m_location);

        BrimwaveSarApp::Options options;
        options.scope.bleCentral = &central;
        if (holdStartUp) {
            // The notification step never ends: the root stays on its progress indicator.
            options.initializeNotifications = []() -> QCoro::Task<void> {
                co_await bw::Completion<bool>();
            };
        }
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new BrimwaveSarApp(std::move(options), this);
        layout->addWidget(app);
        if (!holdStartUp)
            runUntil([this] { return app->isInitialized(); });
    }
    ~ShellHost() override
    {
        delete app;
        bw::LocationService::setInstance(nullptr);
        bw::PreferenceStore::setInstance(nullptr);
    }

    template <typename Condition>
    static void runUntil(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The preference file's place is taken by a folder, so the next write fails as on a broken disk.
    void failWrites()
    {
        QFile::remove(m_store.filePath());
        QDir().mkdir(m_store.filePath());
        m_store.setBool(QStringLiteral("show_rx_tx_indicators"), true);
        m_store.flush();
    }

    RenderCentral central;
    BrimwaveSarApp *app = nullptr;

private:
    QTemporaryDir m_folder;
    bw::PreferenceStore m_store;
    RenderLocation m_location;
};

const QSize kPhone(480, 860);

std::unique_ptr<QWidget> starting(const PageContext &context)
{
    return std::make_unique<ShellHost>(context, bw::LocationPermission::whileInUse, true);
}

PageBuilder homeOnTab(int index)
{
    return [index](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<ShellHost>(context, bw::LocationPermission::whileInUse, false);
        host->app->homeScreen()->animateToTab(index);
        if (MapTab *tab = host->app->homeScreen()->mapTab(); tab && index == HomeScreen::mapTabIndex) {
            // The map is ready once drawn: draw it here and wait for its tiles.
            host->setAttribute(Qt::WA_DontShowOnScreen);
            host->resize(kPhone);
            host->show();
            ShellHost::runUntil([tab] { return tab->isMapReady() && tab->mapView()->pendingTileCount() == 0; });
        }
        return host;
    };
}

std::unique_ptr<QWidget> homeConnected(const PageContext &context)
{
    auto host = std::make_unique<ShellHost>(context, bw::LocationPermission::whileInUse, false);
    HomeScreen *home = host->app->homeScreen();
    // The renderer has no radio: the status bar is given what a connected one would report.
    StatusBarState state;
    state.deviceInfo = DeviceInfo{}.copyWith({.connectionState = ConnectionState::connected,
                                              .batteryMilliVolts = 3700,
                                              .signalRssi = -64,
                                              .selfName = QStringLiteral("Brimwave Base Camp")});
    state.rxActive = true;
    state.rxPacketCount = 142;
    state.txPacketCount = 37;
    home->statusBar()->setState(state);
    home->disconnectButton()->show();
    return host;
}

// The three-dot menu open over the connected home screen; it opens once the window stands where
// the renderer shows it, so that it lines up with its button.
std::unique_ptr<QWidget> homeMenu(const PageContext &context)
{
    std::unique_ptr<QWidget> host = homeConnected(context);
    HomeScreen *home = static_cast<ShellHost *>(host.get())->app->homeScreen();
    QTimer::singleShot(0, home, [home] { home->menuButton()->click(); });
    return host;
}

PageBuilder scanSheet(RenderCentral::Scan scan)
{
    return [scan](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<ShellHost>(context, bw::LocationPermission::whileInUse, false);
        host->central.scan = scan;
        host->app->homeScreen()->statusBar()->connectButton()->click();
        return host;
    };
}

std::unique_ptr<QWidget> homeSaveFailed(const PageContext &context)
{
    auto host = std::make_unique<ShellHost>(context, bw::LocationPermission::whileInUse, false);
    // Once the page is shown and laid out, as the bar places itself over the bottom bar then.
    QTimer::singleShot(0, host.get(), [shell = host.get()] { shell->failWrites(); });
    return host;
}

std::unique_ptr<QWidget> permissionDialog(const PageContext &context)
{
    return std::make_unique<ShellHost>(context, bw::LocationPermission::denied, false);
}

const bool registered = [] {
    registerPage(QStringLiteral("root_starting"), kPhone, starting);
    registerPage(QStringLiteral("home_messages"), kPhone, homeOnTab(HomeScreen::messagesTabIndex));
    registerPage(QStringLiteral("home_contacts"), kPhone, homeOnTab(HomeScreen::contactsTabIndex));
    registerPage(QStringLiteral("home_map"), kPhone, homeOnTab(HomeScreen::mapTabIndex));
    registerPage(QStringLiteral("home_connected"), kPhone, homeConnected);
    registerPage(QStringLiteral("home_menu"), kPhone, homeMenu);
    registerPage(QStringLiteral("scan_scanning"), kPhone, scanSheet(RenderCentral::Scan::running));
    registerPage(QStringLiteral("scan_devices"), kPhone, scanSheet(RenderCentral::Scan::radios));
    registerPage(QStringLiteral("scan_empty"), kPhone, scanSheet(RenderCentral::Scan::nothing));
    registerPage(QStringLiteral("scan_failed"), kPhone, scanSheet(RenderCentral::Scan::failed));
    registerPage(QStringLiteral("permission_dialog"), kPhone, permissionDialog);
    registerPage(QStringLiteral("home_save_failed"), kPhone, homeSaveFailed);
    return true;
}();

} // namespace
