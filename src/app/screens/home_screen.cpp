#include "screens/home_screen.h"

#include "app_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "prefs/preference_store.h"
#include "screens/contacts_tab.h"
#include "screens/map_management_screen.h"
#include "screens/map_tab.h"
#include "screens/messages_tab.h"
#include "screens/settings_screen.h"
#include "ui/app_bar.h"
#include "ui/bottom_nav_bar.h"
#include "ui/button.h"
#include "ui/navigator.h"
#include "ui/popup_menu.h"
#include "ui/scaffold.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "widgets/permission_request_dialog.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kMenuMapManagement = QStringLiteral("mapManagement");
const QString kMenuSettings = QStringLiteral("settings");

} // namespace

HomeScreen::HomeScreen(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("homeScreen"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new bw::ui::Scaffold(this);
    layout->addWidget(m_scaffold);

    m_appBar = new bw::ui::AppBar;
    m_appBar->setAutomaticallyImplyLeading(false);
    m_statusBar = new QWidget;
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_appBar->setTitleWidget(m_statusBar);
    m_menuButton = new bw::ui::MenuButton(QStringLiteral("more_vert"));
    m_menuButton->setEntries({
        bw::ui::MenuEntry{.value = kMenuMapManagement, .text = l10n.mapManagement(), .iconName = QStringLiteral("map")},
        bw::ui::MenuEntry{.value = kMenuSettings, .text = l10n.settings(), .iconName = QStringLiteral("settings")},
    });
    connect(m_menuButton, &bw::ui::MenuButton::chosen, this, &HomeScreen::_onMenuChosen);
    m_appBar->addActionWidget(m_menuButton);
    m_scaffold->setAppBar(m_appBar);

    m_tabView = new QStackedWidget;
    m_tabView->setObjectName(QStringLiteral("homeTabView"));
    for (int i = 0; i < 3; ++i) {
        auto *slot = new QWidget(m_tabView);
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_tabView->addWidget(slot);
    }
    m_scaffold->setBody(m_tabView);

    m_tabBar = new bw::ui::BottomNavBar;
    m_tabBar->addTab(QStringLiteral("message"), l10n.messages());
    m_tabBar->addTab(QStringLiteral("people"), l10n.contactsTabLabel());
    m_tabBar->addTab(QStringLiteral("map"), l10n.map());
    m_tabBar->linkTo(m_tabView);
    m_tabBar->setCurrentIndex(messagesTabIndex);
    connect(m_tabBar, &bw::ui::BottomNavBar::currentChanged, this, &HomeScreen::_onTabControllerChanged);
    m_scaffold->setBottomBar(m_tabBar);

    _showTab(messagesTabIndex);
    _buildCompactStatusBar();
    build();
    _loadRxTxPreference();
}

HomeScreen::~HomeScreen() = default;

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    if (m_params.showPermissionDialog) {
        // After the first frame: the page must have been drawn before a dialog covers it.
        QTimer::singleShot(0, this, [this] { _showPermissionDialog(); });
    }
}

QWidget *HomeScreen::currentTab() const { return m_tabs[_currentTabIndex]; }

void HomeScreen::animateToTab(int index) { m_tabBar->setCurrentIndex(index); }

void HomeScreen::_onTabControllerChanged(int index)
{
    _currentTabIndex = index;
    if (index != mapTabIndex)
        _isMapFullscreen = false;
    _showTab(index);
    build();
}

void HomeScreen::_showTab(int index)
{
    // The messages and contacts tabs keep nothing while hidden; the map tab is made once.
    for (int i : {messagesTabIndex, contactsTabIndex}) {
        if (i != index && m_tabs[i]) {
            m_tabs[i]->hide();
            m_tabs[i]->deleteLater();
            m_tabs[i] = nullptr;
        }
    }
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
    const bool fullscreen = _isMapFullscreen && _currentTabIndex == mapTabIndex;
    m_appBar->setVisible(!fullscreen);
    m_tabBar->setVisible(!fullscreen);
}

void HomeScreen::_buildCompactStatusBar()
{
    // Rebuilt from scratch; the old parts go later, as one of them may be running its handler.
    for (QWidget *child : m_statusBar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    delete m_statusBar->layout();
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *row = new QHBoxLayout(m_statusBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(bw::ui::makeLabel(l10n.appTitle(), bw::ui::TextStyle::titleLarge, m_statusBar, true), 1);
    auto *connect = new bw::ui::Button(l10n.connect(), bw::ui::Button::Variant::elevated, m_statusBar);
    connect->setObjectName(QStringLiteral("connectButton"));
    connect->setIconName(QStringLiteral("bluetooth"));
    row->addWidget(connect);
}

void HomeScreen::_loadRxTxPreference()
{
    bool visible = true;
    try {
        visible = bw::PreferenceStore::instance().getBool(QStringLiteral("show_rx_tx_indicators")).value_or(true);
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error loading RX/TX indicator preference: ") + QString::fromUtf8(error.what()));
    }
    if (visible == _rxTxIndicatorsVisible)
        return;
    _rxTxIndicatorsVisible = visible;
    _buildCompactStatusBar();
}

void HomeScreen::_showPermissionDialog()
{
    if (!bw::ui::Navigator::of(this))
        return;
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
    if (self)
        _loadRxTxPreference();
}
