/*
 * Builds the main page: a status bar on top, three tabs in a stack and a tab bar below, with the
 * ways out to the settings, map, packet log and scan pages. The constructor finds the data holders
 * through the dependency scope and connects their change signals to small rebuild methods, which
 * read the holder's current values and push them into the widgets. A tab change travels from the
 * tab bar through one handler, which makes or drops tab widgets and then decides whether the bars
 * show. Holder pointers are tested before use, since they are read only when a scope was found.
 * The longer actions are coroutines that hold guarded pointers across their waits.
 */
#include "screens/home_screen.h"

#include "app_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "location/location_service.h"
#include "prefs/preference_store.h"
#include "providers/app_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/messages_provider.h"
#include "screens/contacts_tab.h"
#include "screens/device_config_screen.h"
#include "screens/map_management_screen.h"
#include "screens/map_tab.h"
#include "screens/messages_tab.h"
#include "screens/packet_log_screen.h"
#include "screens/radio_scan_sheet.h"
#include "screens/settings_screen.h"
#include "ui/app_bar.h"
#include "ui/bottom_nav_bar.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/navigator.h"
#include "ui/popup_menu.h"
#include "ui/scaffold.h"
#include "ui/transient_bar.h"
#include "utils/toast_logger.h"
#include "widgets/compact_status_bar.h"
#include "widgets/permission_request_dialog.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These values identify a menu entry and are what _onMenuChosen compares; the text the user sees
// comes from the catalogue, so a translation cannot break the dispatch.
const QString kMenuMapManagement = QStringLiteral("mapManagement");
const QString kMenuSettings = QStringLiteral("settings");


// The press of the advertise button is felt before anything else happens. A desktop has neither
// a vibrator nor a haptic engine, so there is nothing to drive and nothing that can fail.
void advertiseHapticFeedback() {}

} // namespace

HomeScreen::HomeScreen(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("homeScreen"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new bw::ui::Scaffold(this);
    layout->addWidget(m_scaffold);

    // The first build reads the message holder (and so starts its load), the status bar the
    // connection holder, the tab bar the contacts holder.
    m_scope = bw::findScope(this);
    // Without a scope nothing is read here, which is why the later methods test the holders: the
    // page then shows a default status, zero badges and no scan.
    if (m_scope) {
        m_messages = &m_scope->read<MessagesProvider>();
        m_connection = &m_scope->read<ConnectionProvider>();
    }
    _watchSaveFailures();

    // Each part is made under the widget that keeps it: under the style sheet a part that moves
    // to another parent is polished a second time.
    m_appBar = new bw::ui::AppBar(QString(), m_scaffold);
    m_appBar->setAutomaticallyImplyLeading(false);
    m_statusBar = new CompactStatusBar(m_appBar);
    m_appBar->setTitleWidget(m_statusBar);
    connect(m_statusBar, &CompactStatusBar::connectPressed, this, &HomeScreen::_showConnectionDialog);
    // The task that comes back is dropped on purpose: a QCoro task starts running when called and
    // carries on without its handle.
    connect(m_statusBar, &CompactStatusBar::advertisePressed, this, [this] {
        advertiseHapticFeedback();
        _advertiseDevice();
    });
    connect(m_statusBar, &CompactStatusBar::gearPressed, this, [this] { _openPage(new DeviceConfigScreen(this)); });
    connect(m_statusBar, &CompactStatusBar::packetLogRequested, this, [this] {
        // The holder is tested at the moment of the press, because the page needs its BLE service
        // to be constructed.
        if (m_connection)
            _openPage(new PacketLogScreen(m_connection->bleService(), this));
    });
    m_disconnectButton = new bw::ui::IconButton(QStringLiteral("power_settings_new"), l10n.disconnect(), m_appBar);
    m_disconnectButton->setObjectName(QStringLiteral("disconnectButton"));
    m_disconnectButton->setIconColor(bw::ui::material::red(700));
    connect(m_disconnectButton, &QAbstractButton::clicked, this, [this] {
        if (m_connection)
            m_connection->disconnect();
    });
    m_appBar->addActionWidget(m_disconnectButton);
    m_menuButton = new bw::ui::MenuButton(QStringLiteral("more_vert"), QString(), m_appBar);
    m_menuButton->setEntries({
        bw::ui::MenuEntry{.value = kMenuMapManagement, .text = l10n.mapManagement(), .iconName = QStringLiteral("map")},
        bw::ui::MenuEntry{.value = kMenuSettings, .text = l10n.settings(), .iconName = QStringLiteral("settings")},
    });
    connect(m_menuButton, &bw::ui::MenuButton::chosen, this, &HomeScreen::_onMenuChosen);
    m_appBar->addActionWidget(m_menuButton);
    m_scaffold->setAppBar(m_appBar);

    m_tabView = new QStackedWidget(m_scaffold);
    m_tabView->setObjectName(QStringLiteral("homeTabView"));
    // The stack holds three fixed slots and the tabs come and go inside them. Removing a tab
    // therefore never shifts the stack's indexes, which have to stay equal to those of the tab
    // bar.
    for (int i = 0; i < 3; ++i) {
        auto *slot = new QWidget(m_tabView);
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_tabView->addWidget(slot);
    }
    m_scaffold->setBody(m_tabView);

    m_tabBar = new bw::ui::BottomNavBar(m_scaffold);
    // The order of these calls gives each tab its index, so it must agree with messagesTabIndex,
    // contactsTabIndex and mapTabIndex.
    m_tabBar->addTab(QStringLiteral("message"), l10n.messages());
    m_tabBar->addTab(QStringLiteral("people"), l10n.contactsTabLabel());
    m_tabBar->addTab(QStringLiteral("map"), l10n.map());
    m_tabBar->linkTo(m_tabView);
    // This runs before the signal is connected, so the handler does not see it; the first tab is
    // made by the direct _showTab call below.
    m_tabBar->setCurrentIndex(messagesTabIndex);
    connect(m_tabBar, &bw::ui::BottomNavBar::currentChanged, this, &HomeScreen::_onTabControllerChanged);
    m_scaffold->setBottomBar(m_tabBar);

    _showTab(messagesTabIndex);
    if (m_connection)
        connect(m_connection, &bw::ChangeNotifier::changed, this, &HomeScreen::_buildCompactStatusBar);
    if (m_scope) {
        m_contacts = &m_scope->read<ContactsProvider>();
        connect(m_messages, &bw::ChangeNotifier::changed, this, &HomeScreen::_buildTabBadges);
        connect(m_contacts, &bw::ChangeNotifier::changed, this, &HomeScreen::_buildTabBadges);
    }
    // The signals report only later changes, so the first state is put in by hand. These calls
    // need the tab bar, status bar, disconnect button and app bar to exist already.
    _buildTabBadges();
    _buildCompactStatusBar();
    build();
    _loadRxTxPreference();
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Paint events keep coming, but only the first may start the permission dialog; the flag is
    // set before the timer so that a repaint cannot queue a second one.
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    if (m_params.showPermissionDialog) {
        // Once the first frame is drawn, and not from inside the paint.
        QTimer::singleShot(0, this, [this] { _showPermissionDialog(); });
    }
}

QWidget *HomeScreen::currentTab() const { return m_tabs[_currentTabIndex]; }

// Goes through the tab bar rather than calling _showTab, so that a switch made in code takes the
// same path as a tap and the bar's selection stays in step with the content.
void HomeScreen::animateToTab(int index) { m_tabBar->setCurrentIndex(index); }

void HomeScreen::_onTabControllerChanged(int index)
{
    // The index must be stored before build(), which reads it to decide whether the bars are
    // hidden.
    _currentTabIndex = index;
    // Leaving the map ends fullscreen here, so a return to it starts with both bars visible until
    // the map tab reports fullscreen again.
    if (index != mapTabIndex)
        _isMapFullscreen = false;
    _showTab(index);
    build();
}

void HomeScreen::_showTab(int index)
{
    // The messages and contacts tabs keep nothing while hidden; the map tab is made once.
    for (int i : {messagesTabIndex, contactsTabIndex}) {
        // The switch can be started by a callback of the very tab being dropped, as when the
        // messages tab asks for the map. Deleting it at once would destroy an object whose code is
        // still running, so it is hidden now and deleted from the event loop; clearing the entry
        // makes the next visit build a new one.
        if (i != index && m_tabs[i]) {
            m_tabs[i]->hide();
            m_tabs[i]->deleteLater();
            m_tabs[i] = nullptr;
        }
    }
    // Still present at this point is either the map tab from an earlier visit or the tab already
    // showing. Going messages, map, contacts, map builds the map once and the other two anew on
    // each visit.
    if (m_tabs[index])
        return;
    QWidget *slot = m_tabView->widget(index);
    QWidget *tab = nullptr;
    switch (index) {
    case messagesTabIndex:
        tab = new MessagesTab([this] { animateToTab(mapTabIndex); }, slot);
        break;
    case contactsTabIndex:
        tab = new ContactsTab([this] { animateToTab(mapTabIndex); }, slot);
        break;
    default:
        m_mapTab = new MapTab([this](bool fullscreen) { _onMapFullscreenChanged(fullscreen); },
                              [this] { animateToTab(messagesTabIndex); }, slot);
        tab = m_mapTab;
        break;
    }
    slot->layout()->addWidget(tab);
    m_tabs[index] = tab;
}

void HomeScreen::_onMapFullscreenChanged(bool fullscreen)
{
    _isMapFullscreen = fullscreen;
    build();
}

void HomeScreen::build()
{
    // The message holder words its notification requests in the shell's language.
    if (m_messages) {
        if (const AppLocalizations *l10n = AppLocalizations::of(this))
            m_messages->setLocalizations(*l10n);
    }
    // Both conditions are needed: a fullscreen report that arrives while another tab is current
    // must not take away the bars, and with them the way to change tabs.
    const bool fullscreen = _isMapFullscreen && _currentTabIndex == mapTabIndex;
    m_appBar->setVisible(!fullscreen);
    m_tabBar->setVisible(!fullscreen);
}

void HomeScreen::_buildCompactStatusBar()
{
    StatusBarState state{.rxTxIndicatorsVisible = _rxTxIndicatorsVisible};
    if (m_connection) {
        state.deviceInfo = m_connection->deviceInfo();
        state.rxActive = m_connection->rxActive();
        state.txActive = m_connection->txActive();
        state.rxPacketCount = m_connection->rxPacketCount();
        state.txPacketCount = m_connection->txPacketCount();
    }
    // The connected form follows the coordinator's simple mode (and is its first reader when no
    // one else has made it).
    if (state.deviceInfo.connectionState == ConnectionState::connected && m_scope) {
        // The null test makes this connection happen once, although the method runs on every
        // change of the connection holder; a second connection would rebuild the bar twice per
        // change.
        if (!m_appProvider) {
            m_appProvider = &m_scope->read<AppProvider>();
            connect(m_appProvider, &bw::ChangeNotifier::changed, this, &HomeScreen::_buildCompactStatusBar);
        }
        state.isSimpleMode = m_appProvider->isSimpleMode();
    }
    m_statusBar->setState(state);
    m_disconnectButton->setVisible(state.deviceInfo.connectionState == ConnectionState::connected);
}

void HomeScreen::_buildTabBadges()
{
    m_tabBar->setBadgeCount(messagesTabIndex, m_messages ? m_messages->unreadCount() : 0);
    m_tabBar->setBadgeCount(contactsTabIndex, m_contacts ? m_contacts->newContactsCount() : 0);
}

// Takes over the page in either case: the navigator receives it, or it is deleted here when there
// is none, so callers may pass a fresh object without keeping it.
void HomeScreen::_openPage(QWidget *page)
{
    if (bw::ui::Navigator *navigator = bw::ui::Navigator::of(this))
        navigator->push(page);
    else
        delete page;
}

void HomeScreen::_showConnectionDialog()
{
    if (!m_connection || !m_scope)
        return;
    // The coordinator must have its link callbacks in place before the first event of a new
    // connection can arrive.
    ensureAppProvider(*m_scope);
    m_connection->startScan();
    RadioScanSheet::open(this, *m_connection);
}

QCoro::Task<void> HomeScreen::_advertiseDevice()
{
    // The screen can be destroyed during any of the waits below, so the coroutine works on guarded
    // local copies, which turn null when their object goes, instead of reading the members again.
    QPointer<CompactStatusBar> bar(m_statusBar);
    QPointer<ConnectionProvider> connection(m_connection);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // Each report ends the action, and none is made once the status bar has gone.
    auto report = [bar](const QString &text) {
        if (bar)
            ToastLogger::error(bar, text);
    };
    if (!connection || connection->deviceInfo().connectionState != ConnectionState::connected) {
        report(l10n.deviceNotConnected());
        co_return;
    }
    try {
        auto &location = bw::LocationService::instance();
        if (!co_await location.isLocationServiceEnabled()) {
            report(l10n.locationServicesDisabled());
            co_return;
        }
        bw::LocationPermission permission = co_await location.checkPermission();
        // Only a plain denial is worth asking about again. If the request then answers
        // deniedForever, it passes the inner test and is reported by the check after this block.
        if (permission == bw::LocationPermission::denied) {
            permission = co_await location.requestPermission();
            if (permission == bw::LocationPermission::denied) {
                report(l10n.locationPermissionDenied());
                co_return;
            }
        }
        if (permission == bw::LocationPermission::deniedForever) {
            report(l10n.locationPermissionPermanentlyDenied());
            co_return;
        }
        bw::Position position;
        // The inner try gives a failed position fix its own message; without it the outer handler
        // would report the failure as one of advertising.
        try {
            position = co_await location.getCurrentPosition(advertiseFixTimeLimitMs);
        } catch (const std::exception &error) {
            bw::logDebug(QStringLiteral("❌ Failed to get GPS position: ") + bw::errorText(error));
            report(l10n.failedToGetGpsLocation());
            co_return;
        }
        // The wait for a position can be long, so the holder is tested again before it is used,
        // and once more after the pause below. If it has gone, the action ends without a message.
        if (!connection)
            co_return;
        // The position is set first, so that the advert that follows is sent with the new
        // coordinates already handed to the radio.
        co_await connection->setAdvertLatLon(position.latitude, position.longitude);
        co_await bw::delay(100);
        if (!connection)
            co_return;
        co_await connection->sendSelfAdvert();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("❌ Failed to advertise device: ") + bw::errorText(error));
        report(l10n.failedToAdvertise(bw::errorText(error)));
    }
}

void HomeScreen::_loadRxTxPreference()
{
    // The indicators show unless the store holds an explicit false: a missing value and a failed
    // read both leave this at true.
    bool visible = true;
    try {
        visible = bw::PreferenceStore::instance().getBool(QStringLiteral("show_rx_tx_indicators")).value_or(true);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error loading RX/TX indicator preference: ") + bw::errorText(error));
    }
    _rxTxIndicatorsVisible = visible;
    _buildCompactStatusBar();
}

void HomeScreen::_showPermissionDialog()
{
    if (!bw::ui::Navigator::of(this))
        return;
    // The answer may come after this screen has been destroyed, so the callback holds a guarded
    // pointer and shows the bar only if the screen is still there.
    QPointer<HomeScreen> self(this);
    PermissionRequestDialog::open(
        this, [] { bw::logDebug(QStringLiteral("✅ Location permissions granted")); },
        [self] {
            bw::logDebug(QStringLiteral("⚠️ Location permissions denied"));
            if (self)
                bw::ui::showBar(self, LocalizationScope::catalogueOf(self).locationPermissionRequired(),
                                bw::ui::BarKind::neutral, permissionBarMs);
        });
}

void HomeScreen::_onMenuChosen(const QVariant &value)
{
    if (value == kMenuMapManagement)
        _openMapManagement();
    else if (value == kMenuSettings)
        _openSettings();
}

void HomeScreen::_openMapManagement()
{
    bw::ui::Navigator *navigator = bw::ui::Navigator::of(this);
    bw::DependencyScope *scope = bw::findScope(this);
    if (!navigator || !scope)
        return;
    // The page is parented to the navigator, not to this screen, and takes its tile cache from the
    // scope; without either one, nothing opens.
    navigator->push(new MapManagementScreen(appTileCacheService(*scope), {}, {}, {}, navigator));
}

QCoro::Task<void> HomeScreen::_openSettings()
{
    bw::ui::Navigator *navigator = bw::ui::Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<HomeScreen> self(this);
    co_await navigator->pushAndWait(new SettingsScreen(m_params.onThemeChanged, m_params.onLocaleChanged,
                                                       m_params.currentTheme, m_params.currentLocale, navigator));
    // The preference is read again once the wait ends, so a change made meanwhile reaches the
    // status bar. The guard comes first because the screen may have gone while the settings page
    // was open.
    if (self)
        _loadRxTxPreference();
}

// The connection names this screen as its context, so Qt drops it when the screen is destroyed and
// the captured pointer is not used after that.
void HomeScreen::_watchSaveFailures()
{
    try {
        // The store raises each kind of failure once until a write succeeds, so a disk that stays
        // full shows one bar, not one per retry.
        connect(&bw::PreferenceStore::instance(), &bw::PreferenceStore::writeFailed, this, [this](const QString &reason) {
            bw::ui::showBar(this, LocalizationScope::catalogueOf(this).dataNotSaved(reason), bw::ui::BarKind::error,
                            saveFailureBarMs);
        });
    } catch (const bw::PreferenceError &) {
        // No store to watch: the holders' saves log that themselves.
    }
}
