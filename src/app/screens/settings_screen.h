#pragma once

#include "location/location_service.h"
#include "models/app_locale.h"
#include "screens/scoped_page.h"
#include "theme/app_theme_mode.h"
#include "ui/transient_bar.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppProvider;
class LocationTrackingService;

namespace bw::engine {
struct VersionRecord;
}

namespace bw::ui {
class Button;
class ListTile;
class Switch;
} // namespace bw::ui

// What the running application says of itself, from the host's version record.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;

    // Name = product name, package name = internal name, version and build number = the pieces of
    // the product version before and after the first "+" (a missing piece is empty).
    static PackageInfo fromVersionRecord(const bw::engine::VersionRecord &record);
};

// The application's own settings and what it knows about itself, in six sections: general (theme,
// RX/TX lamps, simple mode, language, SAR templates), permissions, location broadcasting, about,
// developer and sample data. A theme or language choice is stored (without waiting) and handed to
// the root, which rebuilds the whole shell and with it discards this page.
class SettingsScreen : public ScopedPage {
    Q_OBJECT
public:
    // The package name shown until the version record has been read.
    static const QString applicationId;

    SettingsScreen(std::function<void(AppThemeMode)> onThemeChanged,
                   std::function<void(std::optional<AppLocale>)> onLocaleChanged, AppThemeMode currentTheme,
                   std::optional<AppLocale> currentLocale, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    const std::function<void(AppThemeMode)> onThemeChanged;
    const std::function<void(std::optional<AppLocale>)> onLocaleChanged;
    const AppThemeMode currentTheme;
    const std::optional<AppLocale> currentLocale;

    AppThemeMode selectedTheme() const { return _selectedTheme; }
    const std::optional<AppLocale> &selectedLocale() const { return _selectedLocale; }
    const std::optional<PackageInfo> &packageInfo() const { return m_packageInfo; }
    bool isLoadingSampleData() const { return m_isLoadingSampleData; }
    bool rxTxIndicatorsVisible() const { return m_rxTxIndicatorsVisible; }

    // The fixed English name of a theme mode on the theme entry ("SAR Red (Alert)").
    static QString themeDisplayName(AppThemeMode mode);
    // version + " (" + build number + ")", or "Loading..." while there is no record.
    static QString versionText(const std::optional<PackageInfo> &info);
    // The part of the description before its first blank line (all of it without one).
    static QString firstParagraph(const QString &text);
    // 45 -> "45s", 600 -> "10min", 90 -> "1min 30s".
    static QString _formatDuration(int seconds);

    // The page's actions, as its entries run them.
    void _showThemeDialog();
    void _handleThemeChange(AppThemeMode mode);
    void _showLanguageDialog();
    void _handleLocaleChange(std::optional<AppLocale> locale);
    QCoro::Task<> _handleLocationPermission();
    void _showAboutDialog();
    void _showTrackingConfigDialog();
    QCoro::Task<> _toggleSimpleMode(bool value);
    QCoro::Task<> _startBackgroundTracking();
    QCoro::Task<> _stopBackgroundTracking();
    QCoro::Task<> _loadSampleData();
    QCoro::Task<> _clearSampleData();

protected:
    void buildPage() override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _saveThemePreference(AppThemeMode mode);
    QCoro::Task<> _saveLocalePreference(std::optional<AppLocale> locale);
    void _loadPackageInfo();
    void _initializeLocationService();
    void _loadRxTxPreference();
    QCoro::Task<> setUpLocationBroadcast();
    void setRxTxIndicatorsVisible(bool visible);
    void rebuild();
    // The simple-mode entry, rebuilt on its own whenever AppProvider notifies.
    void refreshSimpleMode();
    QCoro::Task<> checkPermissionForSubtitle();
    void _showSampleDataBar(const QString &text, bw::ui::BarKind kind);

    AppThemeMode _selectedTheme;
    std::optional<AppLocale> _selectedLocale;
    std::optional<PackageInfo> m_packageInfo;
    bool m_isLoadingSampleData = false;
    bool m_rxTxIndicatorsVisible = true;
    LocationTrackingService &m_trackingService;
    QPointer<AppProvider> m_appProvider;
    bool m_locationSetUpRegistered = false;
    int m_permissionCheck = 0;

    bw::ui::ListTile *m_themeTile = nullptr;
    bw::ui::Switch *m_rxTxSwitch = nullptr;
    bw::ui::Switch *m_simpleModeSwitch = nullptr;
    bw::ui::ListTile *m_languageTile = nullptr;
    bw::ui::ListTile *m_permissionTile = nullptr;
    bw::ui::Switch *m_trackingSwitch = nullptr;
    bw::ui::ListTile *m_configureTile = nullptr;
    bw::ui::ListTile *m_versionTile = nullptr;
    bw::ui::ListTile *m_nameTile = nullptr;
    bw::ui::ListTile *m_packageTile = nullptr;
    bw::ui::Button *m_loadButton = nullptr;
    bw::ui::Button *m_clearButton = nullptr;
};
