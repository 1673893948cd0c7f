/*
 * Shows the settings list and applies the choices made there to the services, providers and saved
 * preferences behind it. buildPage creates the entries once and keeps pointers to those that
 * change; rebuild then copies the current state into them, so handlers change a field or a service
 * and call rebuild instead of writing to a tile. The simple-mode switch is kept apart and follows
 * AppProvider's change signal. Slow work runs in coroutines that can outlive the page, so they
 * test a PageGuard, and stored callbacks a QPointer, before using the page again.
 */
#include "screens/settings_screen.h"

#include "core/dependency_scope.h"
#include "core/logging.h"
#include "core/text_format.h"
#include "engine/version_record.h"
#include "l10n/app_localizations.h"
#include "prefs/preference_store.h"
#include "providers/app_provider.h"
#include "providers/connection_provider.h"
#include "providers/contacts_provider.h"
#include "providers/messages_provider.h"
#include "screens/sar_template_management_screen.h"
#include "services/locale_preferences.h"
#include "services/location_tracking_service.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/divider.h"
#include "ui/list_tile.h"
#include "ui/navigator.h"
#include "ui/scaffold.h"
#include "ui/scroll_body.h"
#include "ui/switch.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"
#include "utils/sample_data_generator.h"
#include "widgets/tracking_config_dialog.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace bw::ui;

// Also stands in for the package name on the developer entry until the version record has been
// read.
const QString SettingsScreen::applicationId = QStringLiteral("com.brimwave.sar");

namespace {

// Keys into the preference store. Values already saved are found only under these exact strings,
// so a renamed key falls back to its default on the next start.
const QString kRxTxKey = QStringLiteral("show_rx_tx_indicators");
const QString kThemeKey = QStringLiteral("theme_mode");
const QString kBackgroundTrackingKey = QStringLiteral("background_tracking_enabled");
// Centre for the sample data when no position can be had; see _loadSampleData.
const LatLng kFallbackCentre{46.0569, 14.5058};
constexpr int kSampleFixTimeLimitMs = 5000;
constexpr qint64 kBroadcastBarMs = 2000;
constexpr qint64 kTrackingFailedBarMs = 3000;

PlainLabel *sectionHeader(const QString &text, QWidget *parent)
{
    auto *label = makeLabel(text, TextStyle::titleSmall, parent, true);
    label->setTextColor(scheme().primary);
    label->setContentsMargins(16, 16, 16, 4);
    return label;
}

// Common shape of the list's rows. The chevron is optional because rows that carry a switch or
// only show information go without one.
ListTile *entry(const QString &title, const QString &subtitle, const QString &iconName, bool chevron, QWidget *parent)
{
    auto *tile = new ListTile(title, subtitle, parent);
    tile->setLeadingIcon(iconName);
    if (chevron)
        tile->setTrailingIcon(QStringLiteral("chevron_right"));
    return tile;
}

// The permission entry's subtitle and its colour for a check's result (none: not known yet).
std::pair<QString, QColor> permissionText(const std::optional<bw::LocationPermission> &permission,
                                          const AppLocalizations &l10n)
{
    // No result gives the waiting text with an invalid QColor, so the entry carries no status
    // colour while a check runs or after one has failed.
    if (!permission)
        return {l10n.checking(), QColor()};
    switch (*permission) {
    case bw::LocationPermission::denied:
        return {l10n.locationPermissionDeniedTapToRequest(), readableOnSurfaces(material::orange())};
    case bw::LocationPermission::deniedForever:
        return {l10n.locationPermissionPermanentlyDeniedOpenSettings(), readableOnSurfaces(material::red())};
    case bw::LocationPermission::whileInUse:
        return {l10n.locationPermissionGrantedWhileInUse(), readableOnSurfaces(material::green())};
    case bw::LocationPermission::always:
        return {l10n.locationPermissionGrantedAlways(), readableOnSurfaces(material::green())};
    case bw::LocationPermission::unableToDetermine:
        return {l10n.unknown(), greyText()};
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can still warn when a new enumerator is left out.
    return {l10n.unknown(), greyText()};
}

} // namespace

// Splits the product version at its first plus sign: "1.4.2+37" has the plus at index 5, so
// left(5) gives version "1.4.2" and mid(6) gives build number "37". Without a plus the whole
// string is the version and the build number stays empty.
PackageInfo PackageInfo::fromVersionRecord(const bw::engine::VersionRecord &record)
{
    const qsizetype plus = record.productVersion.indexOf(QLatin1Char('+'));
    return PackageInfo{.appName = record.productName,
                       .packageName = record.internalName,
                       .version = plus < 0 ? record.productVersion : record.productVersion.left(plus),
                       .buildNumber = plus < 0 ? QString() : record.productVersion.mid(plus + 1)};
}

// The selected values start from the members, not the parameters, because the currentLocale
// parameter has already been moved from by then. Members are initialised in the order of their
// declaration, so currentTheme and currentLocale must stay declared ahead of _selectedTheme and
// _selectedLocale.
SettingsScreen::SettingsScreen(std::function<void(AppThemeMode)> onThemeChanged,
                               std::function<void(std::optional<AppLocale>)> onLocaleChanged, AppThemeMode currentTheme,
                               std::optional<AppLocale> currentLocale, QWidget *parent)
    : ScopedPage(parent), onThemeChanged(std::move(onThemeChanged)), onLocaleChanged(std::move(onLocaleChanged)),
      currentTheme(currentTheme), currentLocale(std::move(currentLocale)), _selectedTheme(this->currentTheme),
      _selectedLocale(this->currentLocale), m_trackingService(LocationTrackingService::instance())
{
    // Called here and not in the base constructor, because the virtual buildPage reaches this
    // class only once the base part is complete. A page made without a parent is built later, from
    // ScopedPage::event.
    if (parent)
        ensureBuilt();
}

SettingsScreen::~SettingsScreen() = default;

// Gives fixed English names for the theme entry's subtitle; the choices in the theme dialog take
// their titles from the catalogue instead.
QString SettingsScreen::themeDisplayName(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::light:
        return QStringLiteral("Light");
    case AppThemeMode::dark:
        return QStringLiteral("Dark");
    case AppThemeMode::sarRed:
        return QStringLiteral("SAR Red (Alert)");
    case AppThemeMode::sarGreen:
        return QStringLiteral("SAR Green (Safe)");
    case AppThemeMode::sarNavyBlue:
        return QStringLiteral("SAR Navy Blue (Ops)");
    case AppThemeMode::system:
        return QStringLiteral("Auto (System)");
    }
    return QStringLiteral("Auto (System)");
}

// Puts the two halves from fromVersionRecord together again: version "1.4.2" and build number "37"
// become "1.4.2 (37)". An empty optional means that the record has not been read yet.
QString SettingsScreen::versionText(const std::optional<PackageInfo> &info)
{
    if (!info)
        return QStringLiteral("Loading...");
    return info->version + QStringLiteral(" (") + info->buildNumber + QLatin1Char(')');
}

// Cuts at the first empty line, so "One.\n\nTwo." gives "One."; text without an empty line comes
// back whole. The list shows this short form and the about dialog the full text.
QString SettingsScreen::firstParagraph(const QString &text)
{
    const qsizetype blank = text.indexOf(QStringLiteral("\n\n"));
    return blank < 0 ? text : text.left(blank);
}

// Drops a part that is zero: 45 gives "45s", 120 gives "2min", and 90 gives "1min 30s" (90 / 60 =
// 1, 90 % 60 = 30). The tracking dialog receives this function as its formatter.
QString SettingsScreen::_formatDuration(int seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    if (rest == 0)
        return QString::number(minutes) + QStringLiteral("min");
    return QString::number(minutes) + QStringLiteral("min ") + QString::number(rest) + QLatin1Char('s');
}

// --- Building ------------------------------------------------------------------------------------

void SettingsScreen::buildPage()
{
    // Runs once, in three stages: find the coordinator, lay out the entries, then fill them
    // through rebuild and start the deferred loads. Entries whose text or state changes later are
    // kept in members; the others are finished here.
    const AppLocalizations &l10n = localizations();
    // The first reader of the coordinator creates it (and with it the link callbacks it installs).
    if (bw::DependencyScope *found = scope())
        m_appProvider = &found->read<AppProvider>();
    Scaffold *scaffold = makeScaffold(l10n.settings());

    auto *body = new ScrollBody;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 16);
    list->setSpacing(0);
    const auto divider = [&] { list->addWidget(new Divider(body)); };

    // A list entry named `name` (the tests and tools find entries by it).
    const auto add = [&](const char *name, const QString &title, const QString &subtitle, const char *iconName,
                         bool chevron) {
        ListTile *tile = entry(title, subtitle, QString::fromLatin1(iconName), chevron, body);
        tile->setObjectName(QString::fromLatin1(name));
        list->addWidget(tile);
        return tile;
    };
    // A row that only shows a value. Its subtitle starts empty and rebuild fills it in.
    const auto addInformation = [&](const char *name, const QString &title, const char *iconName) {
        ListTile *tile = add(name, title, QString(), iconName, false);
        tile->setClickable(false);
        return tile;
    };

    // General.
    list->addWidget(sectionHeader(l10n.general(), body));
    m_themeTile = add("themeEntry", l10n.theme(), QString(), "palette", true);
    connect(m_themeTile, &QAbstractButton::clicked, this, [this] { _showThemeDialog(); });
    m_rxTxSwitch = add("rxTxEntry", l10n.showRxTxIndicators(), l10n.displayPacketActivity(), "radar", false)->useSwitch();
    // Acts only when the switch differs from the stored value, so a toggle that merely repeats the
    // current state neither rebuilds nor saves.
    connect(m_rxTxSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_rxTxIndicatorsVisible)
            setRxTxIndicatorsVisible(on);
    });
    m_simpleModeSwitch =
        add("simpleModeEntry", l10n.simpleMode(), l10n.simpleModeDescription(), "visibility_off", false)->useSwitch();
    // This handler has no comparison with the current state, so code that sets the switch must
    // block its signals, as refreshSimpleMode does.
    connect(m_simpleModeSwitch, &QAbstractButton::toggled, this, [this](bool on) { _toggleSimpleMode(on); });
    if (m_appProvider)
        connect(m_appProvider, &bw::ChangeNotifier::changed, this, [this] { refreshSimpleMode(); });
    // Needed besides the connection above, because the signal reports later changes only and
    // rebuild does not touch this switch.
    refreshSimpleMode();
    m_languageTile = add("languageEntry", l10n.language(), QString(), "language", true);
    connect(m_languageTile, &QAbstractButton::clicked, this, [this] { _showLanguageDialog(); });
    ListTile *templates = add("templatesEntry", l10n.sarTemplates(), l10n.manageSarTemplates(), "gps_fixed", true);
    connect(templates, &QAbstractButton::clicked, this, [this] {
        // The new page gets the navigator as its parent, which places it in the window's tree
        // before the push. Without a navigator a click does nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(new SarTemplateManagementScreen(navigator));
    });
    divider();

    // Permissions.
    list->addWidget(sectionHeader(l10n.permissionsSection(), body));
    m_permissionTile = add("permissionEntry", l10n.locationPermission(), l10n.checking(), "location_on", true);
    connect(m_permissionTile, &QAbstractButton::clicked, this, [this] { _handleLocationPermission(); });
    divider();

    // Location broadcasting.
    list->addWidget(sectionHeader(l10n.locationBroadcasting(), body));
    m_trackingSwitch = add("trackingEntry", l10n.autoLocationTracking(), l10n.automaticallyBroadcastPosition(),
                           "location_on", false)
                           ->useSwitch();
    // The service, not the switch, holds the true state. A toggle that already agrees with it is
    // ignored; otherwise the start or stop runs, and the rebuild that follows sets the switch to
    // what the service then reports. A failed start therefore turns the switch off again.
    connect(m_trackingSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (on == m_trackingService.isTracking())
            return;
        if (on)
            _startBackgroundTracking();
        else
            _stopBackgroundTracking();
    });
    // Shown only while tracking runs; rebuild sets its visibility.
    m_configureTile = add("configureTrackingEntry", l10n.configureTracking(), l10n.distanceAndTimeThresholds(), "tune", true);
    connect(m_configureTile, &QAbstractButton::clicked, this, [this] { _showTrackingConfigDialog(); });
    divider();

    // About.
    list->addWidget(sectionHeader(l10n.about(), body));
    m_versionTile = addInformation("versionEntry", l10n.appVersion(), "info");
    m_nameTile = addInformation("nameEntry", l10n.appName(), "badge");
    ListTile *about = add("aboutEntry", l10n.aboutBrimwaveSar(), firstParagraph(l10n.aboutDescription()), "description", false);
    connect(about, &QAbstractButton::clicked, this, [this] { _showAboutDialog(); });
    divider();

    // Developer.
    list->addWidget(sectionHeader(l10n.developer(), body));
    m_packageTile = addInformation("packageEntry", l10n.packageName(), "bug_report");
    divider();

    // Sample data.
    list->addWidget(sectionHeader(l10n.sampleData(), body));
    auto *explanation = makeLabel(l10n.sampleDataDescription(), TextStyle::bodySmall, body, false, true);
    explanation->setTextColor(withOpacity(scheme().onSurface, 0.6));
    explanation->setContentsMargins(16, 0, 16, 8);
    list->addWidget(explanation);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->setSpacing(12);
    m_loadButton = new Button(l10n.loadSampleData(), Button::Variant::elevated, body);
    m_loadButton->setIconName(QStringLiteral("add_circle"));
    connect(m_loadButton, &QAbstractButton::clicked, this, [this] { _loadSampleData(); });
    // Outlined: the red label stays readable where the theme's raised buttons are red themselves.
    m_clearButton = new Button(l10n.clearAllData(), Button::Variant::outlined, body);
    m_clearButton->setIconName(QStringLiteral("delete"));
    m_clearButton->setColor(material::red());
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] { _clearSampleData(); });
    // Equal halves whatever the labels; a label too long for its half is cut with an ellipsis.
    for (Button *button : {m_loadButton, m_clearButton}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The full label stays reachable when the text on the button is cut.
        button->setToolTip(button->text());
        buttons->addWidget(button, 1);
    }
    list->addLayout(buttons);
    list->addStretch(1);
    scaffold->setBody(makeScrollArea(body, scaffold, QStringLiteral("settingsList")));

    // Must come after the whole layout, since rebuild writes to the tiles, switches and buttons
    // without null checks. The three calls below only schedule or register work, so the page first
    // appears with default values.
    rebuild();
    _loadPackageInfo();
    _initializeLocationService();
    _loadRxTxPreference();
}

// Copies the coordinator's mode into the switch. Signals are blocked because setChecked would
// otherwise emit toggled and send the value straight back through _toggleSimpleMode. Without a
// coordinator the switch is off and disabled.
void SettingsScreen::refreshSimpleMode()
{
    const QSignalBlocker block(m_simpleModeSwitch);
    m_simpleModeSwitch->setEnabled(m_appProvider != nullptr);
    m_simpleModeSwitch->setChecked(m_appProvider && m_appProvider->isSimpleMode());
}

QCoro::Task<> SettingsScreen::_toggleSimpleMode(bool value)
{
    // The pointer is copied into the coroutine, and nothing of the page is used after the wait, so
    // no guard is needed. The switch is brought up to date by the coordinator's change signal.
    QPointer<AppProvider> app = m_appProvider;
    if (app)
        co_await app->toggleSimpleMode(value);
}

// Brings the entries into line with the fields and the tracking service. It may be called as often
// as needed, but each call also starts a new permission check, which puts the waiting text back
// until the answer arrives.
void SettingsScreen::rebuild()
{
    const AppLocalizations &l10n = localizations();
    m_themeTile->setSubtitle(themeDisplayName(_selectedTheme));
    m_languageTile->setSubtitle(LocalePreferences::getDisplayName(_selectedLocale));
    // Both switches are set with their signals blocked, so that showing a state is not taken for a
    // click, which would save a preference or start tracking. The blockers hold until the end of
    // the function.
    const QSignalBlocker rxTxBlock(m_rxTxSwitch);
    m_rxTxSwitch->setChecked(m_rxTxIndicatorsVisible);
    const bool tracking = m_trackingService.isTracking();
    const QSignalBlocker trackingBlock(m_trackingSwitch);
    m_trackingSwitch->setChecked(tracking);
    m_configureTile->setVisible(tracking);
    m_versionTile->setSubtitle(versionText(m_packageInfo));
    m_nameTile->setSubtitle(m_packageInfo ? m_packageInfo->appName : QStringLiteral("Brimwave SAR"));
    m_packageTile->setSubtitle(m_packageInfo ? m_packageInfo->packageName : applicationId);
    m_loadButton->setEnabled(!m_isLoadingSampleData);
    m_loadButton->setBusy(m_isLoadingSampleData);
    // Clearing is locked along with loading, so the data cannot be cleared while a load is still
    // waiting for its position.
    m_clearButton->setEnabled(!m_isLoadingSampleData);
    (void)l10n;
    checkPermissionForSubtitle();
}

QCoro::Task<> SettingsScreen::checkPermissionForSubtitle()
{
    PageGuard guard(this);
    // Numbers this check. If rebuild runs twice in quick succession, the checks get 1 and 2; when
    // the first resumes it finds m_permissionCheck at 2 and gives up, whichever answer came back
    // first.
    const int check = ++m_permissionCheck;
    const auto [waiting, waitingColor] = permissionText(std::nullopt, localizations());
    m_permissionTile->setSubtitle(waiting);
    m_permissionTile->setSubtitleColor(waitingColor);
    std::optional<bw::LocationPermission> permission;
    try {
        permission = co_await bw::LocationService::instance().checkPermission();
    } catch (const std::exception &) {
        // A failed check keeps the waiting text.
    }
    // Only the latest build's check may write the subtitle.
    if (!guard.shown() || check != m_permissionCheck)
        co_return;
    const auto [text, color] = permissionText(permission, localizations());
    m_permissionTile->setSubtitle(text);
    m_permissionTile->setSubtitleColor(color);
}

// --- State start ---------------------------------------------------------------------------------

void SettingsScreen::_loadPackageInfo()
{
    // The step may capture a plain this, because whenShownLater drops it when the page has gone or
    // has left its stack. A dropped step is not tried again.
    whenShownLater([this] {
        m_packageInfo = PackageInfo::fromVersionRecord(bw::engine::hostVersionRecord());
        rebuild();
    });
}

void SettingsScreen::_loadRxTxPreference()
{
    whenShownLater([this] {
        try {
            // A preference that was never saved counts as on. An unreadable one is logged and
            // leaves the field as it was; the entries are refreshed either way.
            m_rxTxIndicatorsVisible = bw::PreferenceStore::instance().getBool(kRxTxKey).value_or(true);
        } catch (const bw::PreferenceError &error) {
            bw::logDebug(QStringLiteral("⚠️ [Settings] RX/TX preference unreadable: ") + bw::errorText(error));
        }
        rebuild();
    });
}

void SettingsScreen::_initializeLocationService()
{
    // The set-up waits for the first frame: the page is drawn before it asks the service anything.
    m_locationSetUpRegistered = true;
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    ScopedPage::showEvent(event);
    // The flag makes the set-up a one-time step: the first show after the build clears it, and
    // later shows, such as a return from another page, find it false and stop here.
    if (!m_locationSetUpRegistered)
        return;
    m_locationSetUpRegistered = false;
    whenShownLater([this] { setUpLocationBroadcast(); });
}

// Initialises the tracking service, hooks its callbacks to this page and resumes tracking if it
// was left on. The order matters: the callbacks are in place before the resume, so errors and
// state changes raised while tracking starts already reach the page.
QCoro::Task<> SettingsScreen::setUpLocationBroadcast()
{
    PageGuard guard(this);
    if (!guard.shown())
        co_return;
    QPointer<SettingsScreen> self(this);
    LocationTrackingService &service = m_trackingService;
    // Without a coordinator there is no link, and the service is initialised with a null pointer.
    BrimwaveBleService *link = m_appProvider ? &m_appProvider->connectionProvider().bleService() : nullptr;
    co_await service.initialize(link);

    // The service is shared and can hold these callbacks longer than the page lives. Each one
    // therefore captures a QPointer and does nothing once the page is deleted or off its stack.
    service.onTrackingError.set([self](const QString &text) {
        if (self && self->isShown())
            showBar(self, text, BarKind::warning);
    });
    service.onPositionBroadcast.set([self](const bw::Position &position) {
        if (self && self->isShown())
            showBar(self,
                    self->localizations().locationBroadcast(bw::formatFixed(position.latitude, 5),
                                                            bw::formatFixed(position.longitude, 5)),
                    BarKind::success, kBroadcastBarMs);
    });
    service.onTrackingStateChanged.set([self](bool) {
        if (self && self->isShown())
            self->rebuild();
    });

    bool resume = false;
    try {
        // Tracking resumes only on a saved true; a missing or unreadable preference leaves it off.
        resume = bw::PreferenceStore::instance().getBool(kBackgroundTrackingKey).value_or(false);
    } catch (const bw::PreferenceError &error) {
        bw::logDebug(QStringLiteral("⚠️ [Settings] Tracking preference unreadable: ") + bw::errorText(error));
    }
    if (resume && guard.shown())
        co_await _startBackgroundTracking();
    // Repeats the refresh even when nothing was resumed, because the service may have been
    // tracking already and the switch must show that.
    if (guard.shown())
        rebuild();
}

// --- RX/TX lamps ---------------------------------------------------------------------------------

void SettingsScreen::setRxTxIndicatorsVisible(bool visible)
{
    // The field changes before the save, so a failed write is only logged and the choice still
    // holds on this page.
    m_rxTxIndicatorsVisible = visible;
    rebuild();
    try {
        bw::PreferenceStore::instance().setBool(kRxTxKey, visible);
    } catch (const bw::PreferenceError &error) {
        bw::logDebug(QStringLiteral("⚠️ [Settings] RX/TX preference not saved: ") + bw::errorText(error));
    }
}

// --- Theme and language --------------------------------------------------------------------------

void SettingsScreen::_showThemeDialog()
{
    const AppLocalizations &l10n = localizations();
    // Takes the primary colour of the theme's light variant, whatever brightness is in force, so a
    // swatch looks the same each time the dialog opens.
    const auto swatch = [](AppThemeMode mode) { return AppTheme::getTheme(mode, Brightness::light).colorScheme.primary; };
    // Modes travel through the dialog as integers: the selected value and the entries' values use
    // the same int cast, and the callback casts the answer back to AppThemeMode.
    ChoiceSpec spec{.title = l10n.chooseTheme(), .selected = int(_selectedTheme), .cancelText = l10n.cancel()};
    spec.entries = {
        {.value = int(AppThemeMode::light), .title = l10n.light(), .subtitle = l10n.blueLightTheme()},
        {.value = int(AppThemeMode::dark), .title = l10n.dark(), .subtitle = l10n.blueDarkTheme()},
        {.value = int(AppThemeMode::sarRed), .title = l10n.sarRed(), .subtitle = l10n.alertEmergencyMode(),
         .swatch = swatch(AppThemeMode::sarRed), .dividerBefore = true},
        {.value = int(AppThemeMode::sarGreen), .title = l10n.sarGreen(), .subtitle = l10n.safeAllClearMode(),
         .swatch = swatch(AppThemeMode::sarGreen)},
        {.value = int(AppThemeMode::sarNavyBlue), .title = l10n.sarNavyBlue(), .subtitle = l10n.sarNavyBlueDescription(),
         .swatch = swatch(AppThemeMode::sarNavyBlue)},
        {.value = int(AppThemeMode::system), .title = l10n.autoSystem(), .subtitle = l10n.followSystemTheme(),
         .dividerBefore = true},
    };
    QPointer<SettingsScreen> self(this);
    openChoice(this, std::move(spec), [self](const std::optional<QVariant> &chosen) {
        // An empty answer means that nothing was chosen, and the theme stays as it is.
        if (self && chosen && self->isShown())
            self->_handleThemeChange(static_cast<AppThemeMode>(chosen->toInt()));
    });
}

void SettingsScreen::_handleThemeChange(AppThemeMode mode)
{
    _selectedTheme = mode;
    rebuild();
    // The save has no wait inside, so the preference is written, or its failure logged, before the
    // callback below can take the page down.
    _saveThemePreference(mode);
    // Last: the root rebuilds the shell and this page goes with it.
    if (onThemeChanged)
        onThemeChanged(mode);
}

QCoro::Task<> SettingsScreen::_saveThemePreference(AppThemeMode mode)
{
    try {
        bw::PreferenceStore::instance().setString(kThemeKey, appThemeModeName(mode));
    } catch (const bw::PreferenceError &error) {
        bw::logDebug(QStringLiteral("⚠️ [Settings] Theme not saved: ") + bw::errorText(error));
    }
    // Makes the function a coroutine, as its return type requires; nothing above it waits.
    co_return;
}

void SettingsScreen::_showLanguageDialog()
{
    const AppLocalizations &l10n = localizations();
    ChoiceSpec spec{.title = l10n.chooseLanguage(),
                    .selected = _selectedLocale ? QVariant(_selectedLocale->languageCode()) : QVariant(),
                    .cancelText = l10n.cancel()};
    const QString systemDefault = LocalePreferences::getDisplayName(std::nullopt);
    spec.entries.append({.value = QVariant(), .title = systemDefault, .subtitle = systemDefault});
    // True for the first language only, which puts a single divider between the system entry and
    // the list of languages.
    bool first = true;
    for (const QString &code : applicationLanguageCodes()) {
        spec.entries.append({.value = code,
                             .title = LocalePreferences::getNativeDisplayName(AppLocale(code)),
                             .dividerBefore = first});
        first = false;
    }
    QPointer<SettingsScreen> self(this);
    openChoice(this, std::move(spec), [self](const std::optional<QVariant> &chosen) {
        // Two kinds of empty must be kept apart: no optional means that nothing was chosen and
        // changes nothing, while an optional holding an invalid QVariant means that the system
        // language was chosen and is passed on as nullopt.
        if (!self || !chosen || !self->isShown())
            return;
        self->_handleLocaleChange(chosen->isValid() ? std::optional<AppLocale>(AppLocale(chosen->toString()))
                                                    : std::nullopt);
    });
}

void SettingsScreen::_handleLocaleChange(std::optional<AppLocale> locale)
{
    _selectedLocale = locale;
    rebuild();
    // Unlike the theme, this save can still be waiting when onLocaleChanged runs. It holds its own
    // copy of the locale and uses no member of the page, so it does not depend on the page
    // surviving the callback.
    _saveLocalePreference(locale);
    if (onLocaleChanged)
        onLocaleChanged(locale);
}

QCoro::Task<> SettingsScreen::_saveLocalePreference(std::optional<AppLocale> locale)
{
    try {
        co_await LocalePreferences::setLocale(std::move(locale));
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("⚠️ [Settings] Language not saved: ") + bw::errorText(error));
    }
}

// --- Location permission -------------------------------------------------------------------------

QCoro::Task<> SettingsScreen::_handleLocationPermission()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    bw::LocationService &location = bw::LocationService::instance();
    QString failure;
    try {
        const bw::LocationPermission permission = co_await location.checkPermission();
        if (permission == bw::LocationPermission::deniedForever) {
            if (!guard.shown())
                co_return;
            DialogSpec spec{.title = l10n.locationPermission(),
                            .titleIcon = QStringLiteral("settings"),
                            .text = l10n.locationPermissionDialogContent()};
            spec.actions.append(DialogAction{.text = l10n.cancel(), .value = false});
            spec.actions.append(DialogAction{.text = l10n.openSettings(), .value = true});
            const QVariant answer = co_await Dialog::openAndWait(this, std::move(spec));
            // Only the button carrying true opens the settings; cancelling, or closing the dialog
            // with no value, fails the comparison.
            if (answer == QVariant(true))
                co_await location.openAppSettings();
        } else if (permission == bw::LocationPermission::denied) {
            const bw::LocationPermission answer = co_await location.requestPermission();
            if (!guard.shown())
                co_return;
            if (answer == bw::LocationPermission::whileInUse || answer == bw::LocationPermission::always) {
                showBar(this, l10n.locationPermissionGranted(), BarKind::success);
                // Starts a new permission check, which replaces the denied text under the entry.
                rebuild();
            } else {
                showBar(this, l10n.locationPermissionRequiredForGps(), BarKind::warning);
            }
        } else if (guard.shown()) {
            showBar(this, l10n.locationPermissionAlreadyGranted(), BarKind::info);
        }
    } catch (const std::exception &error) {
        failure = bw::errorText(error);
    }
    if (failure.isEmpty())
        co_return;
    // The failure is logged even when the page has gone; only the bar needs the page.
    bw::logDebug(QStringLiteral("Error handling location permission: ") + failure);
    if (guard.shown())
        showBar(this, QStringLiteral("Error: ") + failure, BarKind::error);
}

// --- About ---------------------------------------------------------------------------------------

void SettingsScreen::_showAboutDialog()
{
    const AppLocalizations &l10n = localizations();
    auto *content = new ScrollBody;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeLabel(QStringLiteral("Brimwave SAR"), TextStyle::titleLarge, content, true));
    // The version is read when the dialog opens; the fixed text is used if the version record has
    // not been loaded by then.
    column->addWidget(makeLabel(QStringLiteral("Version ") + (m_packageInfo ? m_packageInfo->version : QStringLiteral("1.0.0")),
                                TextStyle::bodyMedium, content));
    column->addWidget(makeLabel(l10n.aboutDescription(), TextStyle::bodyMedium, content, false, true));
    column->addWidget(makeLabel(l10n.technologiesUsed(), TextStyle::titleMedium, content, true));
    column->addWidget(makeLabel(l10n.technologiesList(), TextStyle::bodyMedium, content, false, true));
    DialogSpec spec{.title = l10n.aboutBrimwaveSar(), .content = content};
    spec.actions.append(DialogAction{.text = l10n.close()});
    Dialog::open(this, std::move(spec));
}

// --- Location broadcasting -----------------------------------------------------------------------

QCoro::Task<> SettingsScreen::_startBackgroundTracking()
{
    PageGuard guard(this);
    LocationTrackingService &service = m_trackingService;
    // Starts with the distance threshold the service currently holds; the other options keep the
    // defaults of TrackingStartOptions.
    const TrackingStartOptions options{.distanceThreshold = service.distanceThreshold};
    const bool started = co_await service.startTracking(options);
    if (!guard.shown())
        co_return;
    if (!started)
        showBar(this, localizations().failedToStartBackgroundTracking(), BarKind::neutral, kTrackingFailedBarMs);
    // Runs after success and failure alike: it shows the configure entry when tracking is on, and
    // turns the switch back when the start failed.
    rebuild();
}

QCoro::Task<> SettingsScreen::_stopBackgroundTracking()
{
    PageGuard guard(this);
    co_await m_trackingService.stopTracking();
    if (guard.shown())
        rebuild();
}

void SettingsScreen::_showTrackingConfigDialog()
{
    QPointer<SettingsScreen> self(this);
    // The dialog works on the service itself, so the callback only has to refresh the entries.
    openTrackingConfigDialog(this, m_trackingService, localizations(), &SettingsScreen::_formatDuration, [self] {
        if (self && self->isShown())
            self->rebuild();
    });
}

// --- Sample data ---------------------------------------------------------------------------------

QCoro::Task<> SettingsScreen::_loadSampleData()
{
    PageGuard guard(this);
    // Set before the first wait; the rebuild then disables both buttons, so a second click cannot
    // start another load meanwhile.
    m_isLoadingSampleData = true;
    rebuild();
    LatLng centre = kFallbackCentre;
    try {
        const bw::Position fix = co_await bw::LocationService::instance().getCurrentPosition(kSampleFixTimeLimitMs);
        centre = LatLng{fix.latitude, fix.longitude};
    } catch (const std::exception &) {
        // Without a fix the demonstration data go around the fallback centre.
    }
    if (!guard.shown())
        co_return;
    // Fetched after the wait, so the generated texts and the bar use the catalogue in force now.
    const AppLocalizations &l10n = localizations();
    try {
        const QList<Contact> contacts = SampleDataGenerator::generateContacts(centre, l10n);
        const QList<Message> markers = SampleDataGenerator::generateSarMarkerMessages(centre, l10n);
        const QList<Message> channelMessages = SampleDataGenerator::generateChannelMessages(centre, l10n);
        bw::DependencyScope *found = scope();
        if (!found)
            throw std::runtime_error("No state holders");
        found->read<ContactsProvider>().addContacts(contacts);
        found->read<MessagesProvider>().addMessages(markers + channelMessages);
        // The bar counts chats and rooms separately; contacts of other types are added but not
        // mentioned.
        const auto count = [&](ContactType type) {
            return int(std::count_if(contacts.begin(), contacts.end(), [type](const Contact &c) { return c.type == type; }));
        };
        _showSampleDataBar(l10n.loadedSampleData(count(ContactType::chat), count(ContactType::room),
                                                 int(markers.size()), int(channelMessages.size())),
                           BarKind::success);
    } catch (const std::exception &error) {
        _showSampleDataBar(l10n.failedToLoadSampleData(bw::errorText(error)), BarKind::error);
    }
    // Placed after the try block, so the buttons are released whether the data were added or the
    // attempt failed.
    m_isLoadingSampleData = false;
    rebuild();
}

QCoro::Task<> SettingsScreen::_clearSampleData()
{
    PageGuard guard(this);
    const AppLocalizations &l10n = localizations();
    ConfirmSpec spec{.title = l10n.clearAllDataConfirmTitle(),
                     .text = l10n.clearAllDataConfirmMessage(),
                     .confirmText = l10n.clear(),
                     .cancelText = l10n.cancel()};
    const std::optional<bool> answer = co_await confirm(this, std::move(spec));
    // Comparing the optional with true stops on both false and an empty answer, so nothing is
    // cleared without an explicit yes.
    if (answer != true || !guard.shown())
        co_return;
    if (bw::DependencyScope *found = scope()) {
        // Acts on the providers as a whole: nothing here tells sample entries from real ones,
        // which is why the user is asked first.
        found->read<ContactsProvider>().clearContacts();
        found->read<MessagesProvider>().clearAll();
    }
    _showSampleDataBar(l10n.allDataCleared(), BarKind::warning);
}

void SettingsScreen::_showSampleDataBar(const QString &text, BarKind kind)
{
    // The buttons end the list, just where the bar comes up: they stay in sight above it.
    if (TransientBar *bar = showBar(this, text, kind))
        bar->keepClear(m_loadButton);
}
