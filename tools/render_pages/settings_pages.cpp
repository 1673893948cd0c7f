// The settings page with each of its dialogs, the device-configuration page and the packet-log page,
// drawn inside a window with a navigator, the connection holder on a simulated radio (connected,
// so the pages show a radio's data and the link's packets), a preference store of their own and
// fake location and share services.

#ifdef BW_RENDER_WITH_RADIO

#include "navigator_host.h"
#include "page_registry.h"

#include "app_scope.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/app_localizations.h"
#include "prefs/preference_store.h"
#include "providers/connection_provider.h"
#include "screens/device_config_screen.h"
#include "screens/packet_log_screen.h"
#include "l10n/localization_scope.h"
#include "screens/settings_screen.h"
#include "support/await_task.h"
#include "support/fake_location_service.h"
#include "support/fake_share_service.h"
#include "support/simulated_radio.h"
#include "ui/dialogs.h"
#include "ui/list_tile.h"
#include "ui/motion.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// What the pages find around them, for the whole run: no user file is read or written.
void prepareEnvironment()
{
    // Each PageHost calls this, but only the first call does the work; the services set up here
    // are shared by later hosts.
    static bool done = false;
    if (done)
        return;
    done = true;
    bw::ui::setAnimationsEnabled(false);
    // Static locals are destroyed in reverse order of construction, so the store declared next
    // ends before the folder that holds its file. They are static because setInstance() is given
    // their addresses, which have to stay valid after this function returns.
    static QTemporaryDir folder;
    static bw::PreferenceStore store(folder.filePath(QStringLiteral("prefs.json")));
    bw::PreferenceStore::setInstance(&store);
    static bw::test::FakeLocationService location;
    bw::LocationService::setInstance(&location);
    static bw::test::FakeShareService share;
    bw::ShareService::setInstance(&share);
}

// Several rounds, because a pushed page or an opened dialog posts further events while its first
// ones are handled. push() and the builders call it so that the next step finds the widgets in
// place.
void settle()
{
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The navigator host with the whole application scope on a simulated radio.
class PageHost : public NavigatorHost {
public:
    explicit PageHost(const QString &languageCode, QSize size) : NavigatorHost(languageCode, size)
    {
        // Must come before the application scope is provided, so its holders find the temporary
        // preference store and the fakes and not the user's own.
        prepareEnvironment();
        // Taking the address of a member declared further down is fine here: members are
        // constructed before the constructor body runs.
        provideAppScope(scope, AppScopeOptions{.bleCentral = &radio});
    }
    // The holders end while the simulated radio still exists.
    ~PageHost() override { teardown(); }

    // Reads through the scope, so it can be used only until teardown() has cleared it.
    ConnectionProvider &connection() { return scope.read<ConnectionProvider>(); }
    void connectRadio()
    {
        // The scan has to report the same device id that is asked for below; change both together.
        radio.scanBatches = {{bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave 01", .rssi = -55}}};
        // An exception from the connection attempt must not leave the builder, or one page's
        // failure would stop the drawing. Exceptions not derived from std::exception still pass
        // through.
        try {
            bw::test::awaitTask(connection().connectToDevice(QStringLiteral("C0:FF:EE:00:00:01")), 3000);
        } catch (const std::exception &) {
            // Drawn without a radio then.
        }
    }
    // Returns the pointer with its own type, so callers can go on to the page's own methods
    // without a cast. The page has been through settle() by then.
    template <class Page>
    Page *push(Page *page)
    {
        navigator->push(page);
        settle();
        return page;
    }

    // Ends before the base class does, so the destructor above has to clear the scope first; the
    // holders keep a pointer to this radio.
    bw::test::SimulatedRadio radio;
};

// The theme and language callbacks do nothing, so a choice on the page cannot alter the run. The
// mode and locale of the context are passed in so the page shows the values it is drawn with.
SettingsScreen *pushSettings(PageHost &host, const PageContext &context)
{
    return host.push(new SettingsScreen([](AppThemeMode) {}, [](std::optional<AppLocale>) {}, context.mode,
                                        AppLocale(context.languageCode), host.navigator));
}

// Builds a settings page and lets the callback open something on it. The host is not shown here,
// so the page is still invisible while the callback runs, and connectRadio() is not called, so
// these pages have no connected radio.
PageBuilder settingsWith(std::function<void(SettingsScreen *)> open, QSize size)
{
    return [open = std::move(open), size](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<PageHost>(context.languageCode, size);
        SettingsScreen *page = pushSettings(*host, context);
        // The plain settings page passes {}, and calling an empty std::function would throw.
        if (open)
            open(page);
        settle();
        return host;
    };
}

// Defined ahead of the registrations that read it, since static initialisers in one file run from
// top to bottom.
const QSize kWindow(720, 720);

// The size appears twice because the registration and the host each need it; the two have to stay
// equal.
const bool settings = registerPage(QStringLiteral("settings"), QSize(720, 1000), settingsWith({}, QSize(720, 1000)));
// This page and the dialog pages below call the screen's handlers directly instead of finding and
// pressing a tile. The settle() in settingsWith() then gives the dialog time to appear.
const bool themeDialog = registerPage(QStringLiteral("settings_theme_dialog"), kWindow,
                                      settingsWith([](SettingsScreen *page) { page->_showThemeDialog(); }, kWindow));
const bool languageDialog = registerPage(QStringLiteral("settings_language_dialog"), kWindow,
                                         settingsWith([](SettingsScreen *page) { page->_showLanguageDialog(); }, kWindow));
const bool aboutDialog = registerPage(QStringLiteral("settings_about_dialog"), kWindow,
                                      settingsWith([](SettingsScreen *page) { page->_showAboutDialog(); }, kWindow));
const bool trackingDialog =
    registerPage(QStringLiteral("settings_tracking_dialog"), kWindow,
                 settingsWith([](SettingsScreen *page) { page->_showTrackingConfigDialog(); }, kWindow));
// The list scrolled to its end and sample data loaded: the result bar over the page. The load
// starts once the window is shown, as a user's press would.
const bool sampleLoaded = registerPage(QStringLiteral("settings_sample_loaded"), kWindow,
                                       settingsWith(
                                           [](SettingsScreen *page) {
                                               // The renderer shows the window after building it.
                                               auto *shown = new QTimer(page);
                                               // With an interval of 0 the timer fires on each turn
                                               // of the event loop. During the builder's own
                                               // settle() the page is still hidden, so those
                                               // firings return early; the first one after the
                                               // window is shown does the work. Passing the page as
                                               // context ends the connection with it.
                                               QObject::connect(shown, &QTimer::timeout, page, [page, shown] {
                                                   if (!page->isVisible())
                                                       return;
                                                   // Stopped before anything else, so the load starts
                                                   // once even if it turns the event loop itself.
                                                   shown->stop();
                                                   // Found by object name, so the settings screen has
                                                   // to keep calling its scroll area "settingsList";
                                                   // otherwise this is null and the next line
                                                   // dereferences it.
                                                   auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("settingsList"));
                                                   // The maximum depends on the laid-out height of the
                                                   // list, another reason to wait until the page is
                                                   // visible.
                                                   scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                                                   page->_loadSampleData();
                                               });
                                               shown->start(0);
                                           },
                                           kWindow));
const bool clearDialog = registerPage(QStringLiteral("settings_clear_dialog"), kWindow,
                                      settingsWith([](SettingsScreen *page) { page->_clearSampleData(); }, kWindow));
const bool permissionDialog = registerPage(
    QStringLiteral("settings_permission_dialog"), kWindow, settingsWith(
                                                              [](SettingsScreen *page) {
                                                                  // The callback gets the page and not the host, so
                                                                  // the fake is reached through the service's
                                                                  // instance. The cast holds because both
                                                                  // NavigatorHost and prepareEnvironment() install a
                                                                  // FakeLocationService. On the first host the active
                                                                  // one is the shared static, on later hosts their
                                                                  // own.
                                                                  auto &location = static_cast<bw::test::FakeLocationService &>(
                                                                      bw::LocationService::instance());
                                                                  location.permission = bw::LocationPermission::deniedForever;
                                                                  page->_handleLocationPermission();
                                                                  // Lets the handler act on the refused permission
                                                                  // before it is put back below. Restoring it matters
                                                                  // because the shared fake outlives this page.
                                                                  settle();
                                                                  location.permission = bw::LocationPermission::whileInUse;
                                                              },
                                                              kWindow));

const bool deviceConfig = registerPage(QStringLiteral("device_config"), QSize(720, 1240), [](const PageContext &context) {
    auto host = std::make_unique<PageHost>(context.languageCode, QSize(720, 1240));
    // Connected before the screen is made, so it can show the radio's data from the start. push()
    // settles, so no further call is needed.
    host->connectRadio();
    host->push(new DeviceConfigScreen(host->navigator));
    return std::unique_ptr<QWidget>(std::move(host));
});

// Connects first, because the packets exchanged while connecting are what fills the log. The
// callback, if there is one, runs on the pushed page, followed by another settle() for whatever it
// opens.
PageBuilder packetLogWith(std::function<void(PacketLogScreen *)> open)
{
    return [open = std::move(open)](const PageContext &context) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<PageHost>(context.languageCode, kWindow);
        host->connectRadio();
        // The screen gets the service of the connection holder in this host's scope, the same one
        // connectRadio() has just used, so both see the same packets.
        PacketLogScreen *page = host->push(new PacketLogScreen(host->connection().bleService(), host->navigator));
        if (open)
            open(page);
        settle();
        return host;
    };
}

const bool packetLog = registerPage(QStringLiteral("packet_log"), kWindow, packetLogWith({}));
const bool packetLogClear =
    registerPage(QStringLiteral("packet_log_clear_dialog"), kWindow, packetLogWith([](PacketLogScreen *page) { page->_clearLogs(); }));
// Leaves out connectRadio(), so no link has carried packets and the screen draws its empty state.
const bool packetLogEmpty = registerPage(QStringLiteral("packet_log_empty"), kWindow, [](const PageContext &context) {
    auto host = std::make_unique<PageHost>(context.languageCode, kWindow);
    host->push(new PacketLogScreen(host->connection().bleService(), host->navigator));
    return std::unique_ptr<QWidget>(std::move(host));
});

} // namespace

#endif
