#pragma once

#include "models/app_locale.h"
#include "screens/map_tab.h"
#include "theme/app_theme_mode.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppProvider;
class CompactStatusBar;
class ConnectionProvider;
class ContactsProvider;
class MessagesProvider;
class QStackedWidget;

namespace bw {
class DependencyScope;
}
namespace bw::ui {
class AppBar;
class BottomNavBar;
class IconButton;
class MenuButton;
class Scaffold;
} // namespace bw::ui

// The home page of the shell: an app bar whose title is the status bar and whose actions are the
// disconnect button and the menu (map management, settings), the three tabs Messages, Contacts
// and Map, and the bottom tab bar with the unread-message and new-contact badges. Only the map
// tab keeps its state while another tab is shown. Build it with the navigator as its parent, so
// that it finds the dependency scope and the catalogue from its constructor on.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int messagesTabIndex = 0;
    static constexpr int contactsTabIndex = 1;
    static constexpr int mapTabIndex = 2;
    static constexpr qint64 permissionBarMs = 5000;
    // Long enough to be read in the field: the data stays only in memory until a save succeeds.
    static constexpr qint64 saveFailureBarMs = 10000;
    static constexpr int advertiseFixTimeLimitMs = 5000;

    struct Params {
        std::function<void(AppThemeMode)> onThemeChanged;
        std::function<void(std::optional<AppLocale>)> onLocaleChanged;
        AppThemeMode currentTheme = AppThemeMode::system;
        std::optional<AppLocale> currentLocale;
        // Show the location-permission dialog after the first frame.
        bool showPermissionDialog = false;
    };

    explicit HomeScreen(Params params, QWidget *parent = nullptr);
    ~HomeScreen() override;

    const Params &params() const { return m_params; }
    int currentTabIndex() const { return _currentTabIndex; }
    bool isMapFullscreen() const { return _isMapFullscreen; }
    bool rxTxIndicatorsVisible() const { return _rxTxIndicatorsVisible; }

    // Selects a tab, as the tab bar and the tabs' callbacks do.
    void animateToTab(int index);

    // Parts of the page (tests and the page renderer).
    bw::ui::BottomNavBar *tabBar() const { return m_tabBar; }
    bw::ui::AppBar *appBar() const { return m_appBar; }
    bw::ui::MenuButton *menuButton() const { return m_menuButton; }
    CompactStatusBar *statusBar() const { return m_statusBar; }
    bw::ui::IconButton *disconnectButton() const { return m_disconnectButton; }
    // The tab shown now, and the map tab once it has been shown.
    QWidget *currentTab() const;
    MapTab *mapTab() const { return m_mapTab; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _onTabControllerChanged(int index);
    void _showTab(int index);
    void _loadRxTxPreference();
    void _showPermissionDialog();
    // A failed write of the preference file is shown as a red bar.
    void _watchSaveFailures();
    void _onMapFullscreenChanged(bool fullscreen);
    void build();
    void _buildCompactStatusBar();
    void _buildTabBadges();
    QCoro::Task<void> _advertiseDevice();
    void _showConnectionDialog();
    void _openPage(QWidget *page);
    void _onMenuChosen(const QVariant &value);
    void _openMapManagement();
    QCoro::Task<void> _openSettings();

    Params m_params;
    int _currentTabIndex = messagesTabIndex;
    bool _isMapFullscreen = false;
    bool _rxTxIndicatorsVisible = true;
    bool m_firstFrameShown = false;

    bw::ui::Scaffold *m_scaffold = nullptr;
    bw::ui::AppBar *m_appBar = nullptr;
    bw::DependencyScope *m_scope = nullptr;
    QPointer<ConnectionProvider> m_connection;
    QPointer<ContactsProvider> m_contacts;
    QPointer<MessagesProvider> m_messages;
    QPointer<AppProvider> m_appProvider;
    CompactStatusBar *m_statusBar = nullptr;
    bw::ui::IconButton *m_disconnectButton = nullptr;
    bw::ui::MenuButton *m_menuButton = nullptr;
    bw::ui::BottomNavBar *m_tabBar = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QPointer<QWidget> m_tabs[3];
    QPointer<MapTab> m_mapTab;
};
