#pragma once

#include "app_scope.h"
#include "models/app_locale.h"
#include "theme/app_theme_mode.h"
#include "theme/theme_data.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class HomeScreen;
class QTranslator;

namespace bw::ui {
class Navigator;
}

// The root component: runs the start-up sequence (theme, language, notification service,
// location permission) behind a centred progress indicator, then places the dependency scope that
// makes and owns the state holders and shows the shell: the navigator with the home screen, in
// the theme and language in force. The shell is keyed by language and theme: a change of either
// discards every page, sheet and dialog and starts again from the home screen, while the scope and
// its holders stay. A light/dark change of the system under the system theme mode only switches
// the theme. The root carries the scope (bw::findScope) and the catalogue (AppLocalizations::of)
// for everything below it.
class BrimwaveSarApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *title = "Brimwave SAR";
    static const QString themeModeKey; // "theme_mode"

    struct Options {
        AppScopeOptions scope;
        // Start-up step 3; empty: the process-wide notification service.
        std::function<QCoro::Task<void>()> initializeNotifications;
    };

    explicit BrimwaveSarApp(Options options = {}, QWidget *parent = nullptr);
    ~BrimwaveSarApp() override;

    AppThemeMode themeMode() const { return _themeMode; }
    const std::optional<AppLocale> &locale() const { return _locale; }
    bool isInitialized() const { return _isInitialized; }
    bool locationPermissionMissing() const { return _locationPermissionMissing; }

    // The key of the shell in force: the chosen language code (or "system"), "_", the theme
    // mode's name. Empty while starting.
    QString applicationKey() const { return m_builtKey; }
    // The language the shell shows (one of the seven).
    QString languageCode() const { return m_languageCode; }
    // nullptr until start-up has finished.
    bw::DependencyScope *scope() const { return m_scope.get(); }
    bw::ui::Navigator *navigator() const { return m_navigator; }
    HomeScreen *homeScreen() const;

signals:
    // Start-up has finished and the shell is shown.
    void initialized();
    // The shell was built anew (first build, a theme or language change).
    void shellRebuilt();

private:
    QCoro::Task<void> _initializeApp();
    QCoro::Task<void> _loadThemePreference();
    QCoro::Task<void> _loadLocalePreference();
    QCoro::Task<void> _initializeNotifications();
    QCoro::Task<void> _checkLocationPermissions();
    void _handleThemeChanged(AppThemeMode mode);
    void _handleLocaleChanged(std::optional<AppLocale> locale);
    void _scheduleRebuild();
    void _rebuild();
    void _buildApplication();
    void _applyLanguage();

    Options m_options;
    AppThemeMode _themeMode = AppThemeMode::system;
    std::optional<AppLocale> _locale;
    bool _isInitialized = false;
    bool _locationPermissionMissing = false;

    bw::ui::Navigator *m_navigator = nullptr;
    std::unique_ptr<bw::DependencyScope> m_scope;
    std::optional<ThemeData> m_appliedTheme;
    QString m_builtKey;
    QString m_languageCode;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
    bool m_rebuildQueued = false;
};
