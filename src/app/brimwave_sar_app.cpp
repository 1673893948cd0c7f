/*
 * Runs start-up as a chain of coroutine steps behind a spinner and then builds the shell from the
 * fields those steps filled. Later theme and language changes only store the new value and queue a
 * rebuild for a later turn. Every rebuild goes through _rebuild, which does nothing until start-up
 * is done and creates the dependency scope once. _buildApplication then applies the theme if it
 * differs and replaces the pages only if the language and theme mode key differs.
 */
#include "brimwave_sar_app.h"

#include "core/logging.h"
#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "location/location_service.h"
#include "prefs/preference_store.h"
#include "scheme/system_color_scheme.h"
#include "screens/home_screen.h"
#include "services/locale_preferences.h"
#include "services/notification_service.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "ui/circular_progress.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace {


// What the root shows while starting: the toolkit's defaults and a centred spinner.
QWidget *buildStartingPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("startingPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new bw::ui::CircularProgress(page), 0, Qt::AlignCenter);
    return page;
}

} // namespace

const QString BrimwaveSarApp::themeModeKey = QStringLiteral("theme_mode");

BrimwaveSarApp::BrimwaveSarApp(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("brimwaveSarApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new bw::ui::Navigator(this);
    layout->addWidget(m_navigator);
    m_navigator->resetRoot(buildStartingPage(m_navigator));

    // Outside the system mode a change of the system's colours is ignored here.
    connect(&bw::SystemColorScheme::instance(), &bw::SystemColorScheme::changed, this, [this] {
        if (_themeMode == AppThemeMode::system)
            _scheduleRebuild();
    });
    // Start-up begins once the root stands where its host put it, on the next turn.
    QTimer::singleShot(0, this, [this] { _initializeApp(); });
}

BrimwaveSarApp::~BrimwaveSarApp()
{
    // Pages read the holders; they go first, then the scope disposes the holders.
    delete m_navigator;
    // Cleared so that homeScreen() answers nullptr while the holders are being disposed.
    m_navigator = nullptr;
    m_scope.reset();
    if (m_toolkitTranslator)
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
}

// While starting, the bottom page is the spinner, a plain widget, so the cast gives nullptr.
HomeScreen *BrimwaveSarApp::homeScreen() const
{
    return m_navigator ? qobject_cast<HomeScreen *>(m_navigator->pages().value(0)) : nullptr;
}

// Theme, language and permission state are all settled before the first shell is built, so it is
// not built once with defaults and then again.
QCoro::Task<void> BrimwaveSarApp::_initializeApp()
{
    // The coroutine can resume after the widget is gone. This pointer lives in the coroutine's own
    // frame and turns null then, so it is tested after each wait before any member is touched.
    QPointer<BrimwaveSarApp> self(this);
    co_await _loadThemePreference();
    if (!self)
        co_return;
    co_await _loadLocalePreference();
    if (!self)
        co_return;
    co_await _initializeNotifications();
    if (!self)
        co_return;
    co_await _checkLocationPermissions();
    if (!self)
        co_return;
    // Must be set before the call below, which otherwise returns at once. The shellRebuilt signal
    // of the first build is therefore emitted before initialized.
    _isInitialized = true;
    _rebuild();
    emit initialized();
}

// Nothing in here suspends, so unlike its neighbours it needs no check that the widget still
// exists.
QCoro::Task<void> BrimwaveSarApp::_loadThemePreference()
{
    // A store that cannot be read leaves the default: start-up must never stop at the spinner.
    QString text = QStringLiteral("system");
    try {
        if (auto stored = bw::PreferenceStore::instance().getString(themeModeKey))
            text = *stored;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error loading theme preference: ") + bw::errorText(error));
    }
    _themeMode = AppTheme::themeFromString(text);
    _rebuild();
    co_return;
}

QCoro::Task<void> BrimwaveSarApp::_loadLocalePreference()
{
    QPointer<BrimwaveSarApp> self(this);
    // Stays empty when the read fails; an empty locale means following the system's languages.
    std::optional<AppLocale> locale;
    try {
        locale = co_await LocalePreferences::getLocale();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error loading locale preference: ") + bw::errorText(error));
    }
    if (!self)
        co_return;
    _locale = std::move(locale);
    _rebuild();
}

// After the wait no member is used, so the check for a deleted widget is left to the caller.
QCoro::Task<void> BrimwaveSarApp::_initializeNotifications()
{
    try {
        // The service logs its own failures; the guard is for anything else.
        if (m_options.initializeNotifications)
            co_await m_options.initializeNotifications();
        else
            co_await NotificationService::instance().initialize();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error initializing notifications: ") + bw::errorText(error));
    }
}

// Only records the result; the home screen receives it as showPermissionDialog. If the check
// throws, the flag stays false and start-up goes on.
QCoro::Task<void> BrimwaveSarApp::_checkLocationPermissions()
{
    QPointer<BrimwaveSarApp> self(this);
    try {
        const bw::LocationPermission permission = co_await bw::LocationService::instance().checkPermission();
        if (!self)
            co_return;
        if (permission == bw::LocationPermission::denied || permission == bw::LocationPermission::deniedForever)
            _locationPermissionMissing = true;
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Error checking location permissions: ") + bw::errorText(error));
    }
}

// The field changes at once, so themeMode() may already name the new mode while the old shell is
// still shown.
void BrimwaveSarApp::_handleThemeChanged(AppThemeMode mode)
{
    _themeMode = mode;
    _scheduleRebuild();
}

void BrimwaveSarApp::_handleLocaleChanged(std::optional<AppLocale> locale)
{
    _locale = std::move(locale);
    _scheduleRebuild();
}

void BrimwaveSarApp::_scheduleRebuild()
{
    // The page that asked is still running its handler; it goes on a later turn.
    if (m_rebuildQueued)
        return;
    // Several changes within one turn share a single rebuild, which reads whatever the fields hold
    // by then.
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change made during the rebuild can queue another one.
        m_rebuildQueued = false;
        _rebuild();
    });
}

void BrimwaveSarApp::_rebuild()
{
    // While starting, the spinner stays whatever the fields say.
    if (!_isInitialized)
        return;
    // Made on the first build and kept for later ones, so the holders outlive a change of shell.
    // It is attached before any home screen exists, since pages look it up through the root.
    if (!m_scope) {
        m_scope = std::make_unique<bw::DependencyScope>();
        provideAppScope(*m_scope, m_options.scope);
        bw::attachScope(this, m_scope.get());
    }
    _buildApplication();
}

void BrimwaveSarApp::_buildApplication()
{
    // The theme and the pages are compared separately. With German chosen under the system mode, a
    // switch of the system from light to dark gives a different theme but the same key, so the
    // colours change and the open pages stay.
    const Brightness platform = bw::SystemColorScheme::instance().isDark() ? Brightness::dark : Brightness::light;
    const ThemeData theme = AppTheme::getTheme(_themeMode, platform);
    if (!m_appliedTheme || *m_appliedTheme != theme) {
        // The first theme comes in one step; later switches fade over the shown window.
        const bool fade = m_appliedTheme && isVisible();
        applyTheme(theme, fade ? window() : nullptr);
        m_appliedTheme = theme;
    }

    const QString key =
        (_locale ? _locale->languageCode() : QStringLiteral("system")) + u'_' + appThemeModeName(_themeMode);
    if (key != m_builtKey) {
        m_builtKey = key;
        // The language must be in place before the home screen is constructed, so that its texts
        // come from the new catalogue.
        _applyLanguage();
        m_navigator->resetRoot(new HomeScreen(
            HomeScreen::Params{
                .onThemeChanged = [this](AppThemeMode mode) { _handleThemeChanged(mode); },
                .onLocaleChanged = [this](std::optional<AppLocale> locale) { _handleLocaleChanged(std::move(locale)); },
                .currentTheme = _themeMode,
                .currentLocale = _locale,
                .showPermissionDialog = _locationPermissionMissing,
            },
            m_navigator->pageParent()));
        emit shellRebuilt();
    }
    setWindowTitle(QString::fromLatin1(title));
}

void BrimwaveSarApp::_applyLanguage()
{
    // Without a chosen locale the empty code makes the resolver go through the system's languages.
    // The key then says "system" while this field holds the actual language.
    m_languageCode =
        resolveLanguageCode(_locale ? _locale->languageCode() : QString(), QLocale::system().uiLanguages());
    LocalizationScope::attach(this, &LocalizationScope::catalogueFor(m_languageCode));
    setLocale(QLocale(m_languageCode));

    // The toolkit's own texts (standard buttons, file dialogs) follow the same language.
    if (m_toolkitTranslator) {
        // The application does not own installed translators, so the old one is withdrawn before
        // it is destroyed.
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
        m_toolkitTranslator.reset();
    }
    // The toolkit's built-in texts are English already. For another language whose file cannot be
    // loaded, nothing is installed and those texts stay English.
    if (m_languageCode != QLatin1String("en")) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_") + m_languageCode,
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator.get());
            m_toolkitTranslator = std::move(translator);
        }
    }
}
