/*
 * Drives the settings page in a fixture window and checks what it shows, what it stores and what
 * it tells the rest of the app. Tests of the page push it with open() or by hand, tap rows by
 * object name and read back subtitles, dialogs, bars and preferences. The tracking service is
 * shared by the whole process, so SetUp() and TearDown() both stop it. The theme and language
 * callbacks record the stored preference at the moment they are called, which shows whether the
 * write came first. Two plain tests cover the text and range helpers without a page.
 */
#include "screen_fixture.h"

#include "engine/version_record.h"
#include "providers/app_provider.h"
#include "providers/contacts_provider.h"
#include "providers/messages_provider.h"
#include "screens/sar_template_management_screen.h"
#include "screens/settings_screen.h"
#include "services/location_tracking_service.h"
#include "services/sar_template_service.h"
#include "support/await_task.h"
#include "support/fake_notifications.h"
#include "support/scoped_notification_service.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/list_tile.h"
#include "ui/slider.h"
#include "ui/switch.h"
#include "ui/typography.h"
#include "core/geo.h"
#include "scheme/hct.h"
#include "widgets/sar/template_list_item.h"
#include "widgets/tracking_config_dialog.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace screens_test;
using bw::LocationPermission;
using bw::ui::BarKind;
using bw::ui::ListTile;

namespace {

// The helpers work on the page of the latest open(), so one must exist before they are used, and
// an earlier page is out of their reach once another has been opened.
class SettingsTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The tracking service is process-wide: every test starts it stopped, with the defaults.
        LocationTrackingService &service = LocationTrackingService::instance();
        // The stop is awaited first, so that no running tracker meets thresholds that are half put
        // back.
        bw::test::awaitTask(service.stopTracking());
        service.minDistance = LocationTrackingService::defaultMinDistance;
        service.maxDistance = LocationTrackingService::defaultMaxDistance;
        service.minTimeInterval = LocationTrackingService::defaultMinTimeInterval;
        service.distanceThreshold = LocationTrackingService::defaultDistanceThreshold;
        // Cleared last, because a stop can leave background_tracking_enabled stored as false and a
        // test has to begin without stored keys.
        prefs->clear();
    }

    void TearDown() override
    {
        // The service outlives the test, so it is stopped before the base fixture takes down what
        // the test had set up.
        bw::test::awaitTask(LocationTrackingService::instance().stopTracking());
        ScreenFixture::TearDown();
    }

    SettingsScreen *open(AppThemeMode theme = AppThemeMode::system, std::optional<AppLocale> locale = std::nullopt)
    {
        // Each call is kept with the preference as it is stored at that instant. If the page told
        // the root first and wrote afterwards, the second half of the pair would hold the old
        // value or nullopt.
        page = new SettingsScreen([this](AppThemeMode mode) { themeCalls.push_back({mode, prefs->getString("theme_mode")}); },
                                  [this](std::optional<AppLocale> chosen) {
                                      localeCalls.push_back({chosen, prefs->getString("app_locale")});
                                  },
                                  theme, std::move(locale), navigator);
        navigator->push(page);
        settle(100);
        return page;
    }

    // Finds a row by its Qt object name. subtitle(), switchOf() and tap() use the result directly,
    // so the name has to match one that the page sets.
    ListTile *tile(const char *name) const { return page->findChild<ListTile *>(name); }
    QString subtitle(const char *name) const { return tile(name)->subtitle(); }
    bw::ui::Switch *switchOf(const char *name) const { return qobject_cast<bw::ui::Switch *>(tile(name)->trailingWidget()); }
    // Clicks the row as a whole and not the switch in it, so a test that flips a switch this way
    // also shows that the entire row reacts.
    void tap(const char *name)
    {
        tile(name)->click();
        settle(100);
    }
    // Matches the accessible name, which is the title in the language on show. The result is null
    // both when no dialog is open and when no entry fits.
    QAbstractButton *choiceEntry(const QString &title) const
    {
        auto *open = dialog();
        if (!open)
            return nullptr;
        for (auto *button : open->findChildren<QAbstractButton *>(QStringLiteral("bwChoiceEntry")))
            if (button->accessibleName() == title)
                return button;
        return nullptr;
    }
    // A missing entry ends only this helper, because ASSERT_NE returns from the function it stands
    // in; the calling test goes on.
    void choose(const QString &title)
    {
        QAbstractButton *button = choiceEntry(title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        button->click();
        settle(100);
    }
    // Needs an open dialog, since the sliders belong to the dialog and not to the page.
    bw::ui::Slider *slider(const char *name) const { return dialog()->findChild<bw::ui::Slider *>(name); }
    bw::ui::Button *button(const QString &text) const { return findNamed<bw::ui::Button>(page, text); }
    LocationTrackingService &tracking() const { return LocationTrackingService::instance(); }

    // Declared before notificationService, which is built from a reference to it; members are made
    // in this order and destroyed in reverse.
    bw::test::FakeNotifications notifications;
    bw::test::ScopedNotificationService notificationService{notifications};
    SettingsScreen *page = nullptr;
    std::vector<std::pair<AppThemeMode, std::optional<QString>>> themeCalls;
    std::vector<std::pair<std::optional<AppLocale>, std::optional<QString>>> localeCalls;
};

} // namespace

TEST(SettingsTexts, VersionPiecesDurationsAndTheFirstParagraph)
{
    // The version is split at its first plus sign, so 2.1.0+7+x gives 2.1.0 and 7+x. A missing
    // build and an empty one look alike: both end in empty brackets.
    const std::vector<std::tuple<QString, QString, QString, QString>> versions = {
        {"1.0.0+1", "1.0.0", "1", "1.0.0 (1)"},
        {"1.0.0+", "1.0.0", "", "1.0.0 ()"},
        {"1.0.0", "1.0.0", "", "1.0.0 ()"},
        {"2.1.0+7+x", "2.1.0", "7+x", "2.1.0 (7+x)"},
    };
    for (const auto &[productVersion, version, build, shown] : versions) {
        const PackageInfo info = PackageInfo::fromVersionRecord(
            bw::engine::VersionRecord{.productName = "brimwave_sar_app", .internalName = "pkg", .productVersion = productVersion});
        EXPECT_EQ(info.version, version);
        EXPECT_EQ(info.buildNumber, build);
        EXPECT_EQ(info.packageName, QStringLiteral("pkg"));
        EXPECT_EQ(SettingsScreen::versionText(info), shown);
    }
    EXPECT_EQ(SettingsScreen::versionText(std::nullopt), QStringLiteral("Loading..."));

    // The values lie around each change of form: 59 has no minutes, 90 is 60 plus 30, and 600 is
    // exactly 10 minutes, so its zero seconds are left out.
    const std::vector<std::pair<int, QString>> durations = {
        {10, "10s"}, {59, "59s"}, {60, "1min"}, {90, "1min 30s"}, {599, "9min 59s"}, {600, "10min"},
    };
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(SettingsScreen::_formatDuration(seconds), text);

    // Only an empty line ends the paragraph. A single line break stays inside it, and text without
    // an empty line comes back whole.
    EXPECT_EQ(SettingsScreen::firstParagraph("intro:\n\n• one\n\n• two"), QStringLiteral("intro:"));
    EXPECT_EQ(SettingsScreen::firstParagraph("one line\nand more"), QStringLiteral("one line\nand more"));
}

TEST(SettingsTexts, ThresholdsOutsideTheSlidersAreBroughtInside)
{
    const auto inside = TrackingThresholds::clampedFrom(0.2, 9000, 5);
    EXPECT_EQ(inside.minDistance, 1);
    EXPECT_EQ(inside.maxDistance, 500);
    EXPECT_EQ(inside.minTimeInterval, 10);
    // The clamped minimum is the floor for the maximum: 70 falls to 50, and 20 is then lifted to
    // 50 so that the two do not cross.
    const auto crossed = TrackingThresholds::clampedFrom(70, 20, 100000);
    EXPECT_EQ(crossed.minDistance, 50);
    EXPECT_EQ(crossed.maxDistance, 50);
    EXPECT_EQ(crossed.minTimeInterval, 600);
    // Values that are not finite are replaced by the defaults: infinity gives 100 and not the
    // upper limit of 500. NaN would slip through a plain clamp, because it compares neither below
    // nor above a limit.
    const auto broken = TrackingThresholds::clampedFrom(std::nan(""), INFINITY, 30);
    EXPECT_EQ(broken.minDistance, 5);
    EXPECT_EQ(broken.maxDistance, 100);
    // One step for each whole unit up to the limit: 500 minus 40 is 460.
    EXPECT_EQ(TrackingThresholds{.minDistance = 40}.maxDistanceDivisions(), 460);
}

TEST_F(SettingsTest, TheFirstBuildShowsTheFallbacksUntilTheRecordAndThePreferenceAreRead)
{
    prefs->setBool("show_rx_tx_indicators", false);
    // Built by hand, because open() also settles and the state before the asynchronous reads would
    // be gone. Empty callbacks will do, as no theme or language is chosen here.
    page = new SettingsScreen({}, {}, AppThemeMode::system, std::nullopt, navigator);
    navigator->push(page);
    EXPECT_EQ(subtitle("versionEntry"), QStringLiteral("Loading..."));
    EXPECT_EQ(subtitle("nameEntry"), QStringLiteral("Brimwave SAR"));
    EXPECT_EQ(subtitle("packageEntry"), SettingsScreen::applicationId);
    // The stored value is false, yet the switch is on: the first build starts from the default and
    // does not wait for the preference.
    EXPECT_TRUE(switchOf("rxTxEntry")->isChecked());

    settle(100);
    const PackageInfo expected = PackageInfo::fromVersionRecord(bw::engine::hostVersionRecord());
    EXPECT_EQ(subtitle("versionEntry"), QStringLiteral("1.0.0 (1)"));
    EXPECT_EQ(subtitle("nameEntry"), expected.appName);
    EXPECT_EQ(subtitle("packageEntry"), expected.packageName);
    EXPECT_FALSE(switchOf("rxTxEntry")->isChecked());
    EXPECT_EQ(subtitle("aboutEntry"), SettingsScreen::firstParagraph(l10n->aboutDescription()));
    // A bullet here would mean that the list after the first paragraph had come along.
    EXPECT_FALSE(subtitle("aboutEntry").contains(u'•'));
}

TEST_F(SettingsTest, TheRxTxSwitchWritesItsPreference)
{
    open();
    // With nothing stored the switch counts as on, so the first tap is the one that writes false.
    ASSERT_TRUE(switchOf("rxTxEntry")->isChecked());
    tap("rxTxEntry");
    EXPECT_FALSE(page->rxTxIndicatorsVisible());
    EXPECT_EQ(prefs->getBool("show_rx_tx_indicators"), false);
    tap("rxTxEntry");
    EXPECT_EQ(prefs->getBool("show_rx_tx_indicators"), true);
}

TEST_F(SettingsTest, AThemeChoiceIsStoredBeforeTheRootIsTold)
{
    open(AppThemeMode::sarRed);
    EXPECT_EQ(subtitle("themeEntry"), QStringLiteral("SAR Red (Alert)"));
    tap("themeEntry");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(choiceEntry(l10n->sarRed())->property("selected").toBool());
    // Cancelling has to leave no trace: no callback, and no stored key either, not even one for
    // the theme already in use.
    pressDialogAction(l10n->cancel());
    EXPECT_TRUE(themeCalls.empty());
    EXPECT_FALSE(prefs->containsKey("theme_mode"));

    tap("themeEntry");
    choose(l10n->sarGreen());
    ASSERT_EQ(themeCalls.size(), 1u);
    EXPECT_EQ(themeCalls[0].first, AppThemeMode::sarGreen);
    // The value read inside the callback is already the new one, so the write was done before the
    // root heard of the choice.
    EXPECT_EQ(themeCalls[0].second, QStringLiteral("sarGreen"));
    EXPECT_EQ(page->selectedTheme(), AppThemeMode::sarGreen);
    EXPECT_EQ(subtitle("themeEntry"), QStringLiteral("SAR Green (Safe)"));
}

TEST_F(SettingsTest, ALanguageChoiceIsStoredBeforeTheRootIsTold)
{
    prefs->setString("app_locale", "de");
    open(AppThemeMode::system, AppLocale("de"));
    EXPECT_EQ(subtitle("languageEntry"), QStringLiteral("Deutsch"));
    tap("languageEntry");
    EXPECT_TRUE(choiceEntry(QStringLiteral("Deutsch"))->property("selected").toBool());
    choose(QString::fromUtf8("Slovenščina"));
    ASSERT_EQ(localeCalls.size(), 1u);
    EXPECT_EQ(localeCalls[0].first, AppLocale("sl"));
    EXPECT_EQ(localeCalls[0].second, QStringLiteral("sl"));

    tap("languageEntry");
    EXPECT_TRUE(choiceEntry(QString::fromUtf8("Slovenščina"))->property("selected").toBool());
    choose(QStringLiteral("System Default"));
    ASSERT_EQ(localeCalls.size(), 2u);
    // The system default is the absence of a choice. The callback gets nullopt, and the key was
    // already gone when it ran.
    EXPECT_EQ(localeCalls[1].first, std::nullopt);
    EXPECT_EQ(localeCalls[1].second, std::nullopt);
    EXPECT_FALSE(prefs->containsKey("app_locale"));
    EXPECT_EQ(subtitle("languageEntry"), QStringLiteral("System Default"));
    // Opened once more because the selected mark has to follow the choice made on the page, not
    // the locale the page was built with.
    tap("languageEntry");
    EXPECT_TRUE(choiceEntry(QStringLiteral("System Default"))->property("selected").toBool());
}

TEST_F(SettingsTest, InAnotherLanguageTheThemeEntryKeepsItsEnglishNames)
{
    // The catalogue is swapped before the page is built, so the page has French texts from its
    // first build on.
    l10n = &LocalizationScope::catalogueFor(QStringLiteral("fr"));
    LocalizationScope::attach(window, l10n);
    open(AppThemeMode::sarNavyBlue, AppLocale("fr"));
    EXPECT_EQ(subtitle("themeEntry"), QStringLiteral("SAR Navy Blue (Ops)"));
    EXPECT_EQ(tile("themeEntry")->title(), l10n->theme());
    tap("themeEntry");
    EXPECT_NE(choiceEntry(l10n->sarNavyBlue()), nullptr);
    // Guards the test itself: if both names were equal, the checks above could not tell the fixed
    // English name from the translated one.
    EXPECT_NE(l10n->sarNavyBlue(), QStringLiteral("SAR Navy Blue (Ops)"));
}

// The state's colour family, in the shade that stays readable on the page and its cards.
TEST_F(SettingsTest, ThePermissionEntryShowsTheStateInItsColour)
{
    const bw::ColorScheme &s = bw::ui::scheme();
    // The colours name a family and not an exact value. The shown shade may differ for the sake of
    // contrast, so the loop compares hues.
    const std::vector<std::tuple<LocationPermission, QString, QColor>> table = {
        {LocationPermission::denied, l10n->locationPermissionDeniedTapToRequest(), bw::ui::material::orange()},
        {LocationPermission::deniedForever, l10n->locationPermissionPermanentlyDeniedOpenSettings(), bw::ui::material::red()},
        {LocationPermission::whileInUse, l10n->locationPermissionGrantedWhileInUse(), bw::ui::material::green()},
        {LocationPermission::always, l10n->locationPermissionGrantedAlways(), bw::ui::material::green()},
        {LocationPermission::unableToDetermine, l10n->unknown(), bw::ui::material::grey()},
    };
    open();
    for (const auto &[permission, text, color] : table) {
        location.permission = permission;
        tap("rxTxEntry"); // any rebuild checks again
        EXPECT_EQ(subtitle("permissionEntry"), text);
        const QColor shown = tile("permissionEntry")->subtitleLabel()->palette().color(QPalette::WindowText);
        const bw::Hct hct = bw::Hct::fromColor(shown);
        const bw::Hct family = bw::Hct::fromColor(color);
        // Grey has next to no chroma, which leaves its hue without meaning, so here the shown
        // colour only has to be nearly grey too. The other families must be met within 10 degrees
        // of hue.
        if (family.chroma() < 5)
            EXPECT_LT(hct.chroma(), 5);
        else
            EXPECT_LT(bw::hueDistance(hct.hue(), family.hue()), 10.0) << shown.name().toStdString();
        for (const QColor &background : {s.surface, s.surfaceContainerLow, s.surfaceContainerHigh})
            EXPECT_GE(bw::contrastRatio(shown, background), bw::ui::kMinTextContrast) << shown.name().toStdString();
    }
    // When the check itself fails, the entry must not keep the last known state but go back to its
    // checking text.
    location.throwOnCheckPermission = true;
    tap("rxTxEntry");
    EXPECT_EQ(subtitle("permissionEntry"), l10n->checking());
}

TEST_F(SettingsTest, TappingThePermissionEntryRequestsOrExplains)
{
    location.permission = LocationPermission::unableToDetermine;
    open();
    tap("permissionEntry");
    EXPECT_EQ(barText(), l10n->locationPermissionAlreadyGranted());
    EXPECT_EQ(barKind(), BarKind::info);

    location.permission = LocationPermission::denied;
    location.permissionAfterRequest = LocationPermission::denied;
    // Rebuilds the page, so that the entry has read the denied state before it is tapped.
    tap("rxTxEntry");
    tap("permissionEntry");
    // The count covers both taps so far, so the tap in the undetermined state made no request.
    EXPECT_EQ(location.permissionRequests, 1);
    EXPECT_EQ(barText(), l10n->locationPermissionRequiredForGps());
    EXPECT_EQ(barKind(), BarKind::warning);
    EXPECT_EQ(subtitle("permissionEntry"), l10n->locationPermissionDeniedTapToRequest());

    location.permission = LocationPermission::denied;
    location.permissionAfterRequest = LocationPermission::whileInUse;
    tap("permissionEntry");
    EXPECT_EQ(barText(), l10n->locationPermissionGranted());
    EXPECT_EQ(barKind(), BarKind::success);
    EXPECT_EQ(subtitle("permissionEntry"), l10n->locationPermissionGrantedWhileInUse());

    // The entry still shows the granted text at this point. The tap checks the permission afresh
    // and so reaches the dialog without a rebuild in between.
    location.permission = LocationPermission::deniedForever;
    tap("permissionEntry");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_NE(dialog()->actionButton(l10n->openSettings()), nullptr);
    pressDialogAction(l10n->openSettings());
    settle(50);
    EXPECT_EQ(dialog(), nullptr);

    location.throwOnCheckPermission = true;
    tap("permissionEntry");
    EXPECT_EQ(barText(), QStringLiteral("Error: Location service unavailable"));
    EXPECT_EQ(barKind(), BarKind::error);
}

TEST_F(SettingsTest, TheAboutDialogShowsTheWholeDescriptionAndTheVersion)
{
    open();
    tap("aboutEntry");
    ASSERT_NE(dialog(), nullptr);
    QStringList texts;
    for (auto *label : dialog()->findChildren<bw::ui::PlainLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(l10n->aboutDescription()));
    // The dialog gives the version without its build number, unlike the row, which shows 1.0.0
    // (1).
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.0.0")));
    EXPECT_TRUE(texts.contains(l10n->technologiesList()));
    pressDialogAction(l10n->close());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(SettingsTest, TheTemplatesEntryOpensTheTemplatePage)
{
    // The template service is process-wide: other tests may have changed its list.
    bw::test::awaitTask(SarTemplateService::instance().initialize());
    bw::test::awaitTask(SarTemplateService::instance().resetToDefaults());
    open();
    tap("templatesEntry");
    auto *templates = qobject_cast<SarTemplateManagementScreen *>(navigator->currentPage());
    ASSERT_NE(templates, nullptr);
    QStringList titles;
    for (auto *row : templates->rows())
        titles << row->title();
    // Four is the size of the default list that the reset has just restored, so a change to the
    // defaults has to be made here too.
    EXPECT_EQ(titles.size(), 4);
    EXPECT_TRUE(titles.contains(l10n->foundPerson()));
}

TEST_F(SettingsTest, OpeningResumesTrackingOnlyWhenThePreferenceAsks)
{
    open();
    EXPECT_FALSE(tracking().isTracking());
    // isVisibleTo() asks whether the row would show together with the page, so the answer does not
    // hang on the state of the window.
    EXPECT_FALSE(tile("configureTrackingEntry")->isVisibleTo(page));
    // Opening sets the service up even when tracking stays off; only the start depends on the
    // preference.
    EXPECT_TRUE(tracking().isInitialized());
    navigator->pop();
    flush();

    prefs->setBool("background_tracking_enabled", true);
    open();
    EXPECT_TRUE(tracking().isTracking());
    EXPECT_TRUE(switchOf("trackingEntry")->isChecked());
    EXPECT_TRUE(tile("configureTrackingEntry")->isVisibleTo(page));
    // A running tracker holds one position stream. The count has to return to 0 when the switch
    // goes off, or positions would still be delivered.
    EXPECT_EQ(location.activeStreams(), 1);

    tap("trackingEntry");
    EXPECT_FALSE(tracking().isTracking());
    EXPECT_FALSE(tile("configureTrackingEntry")->isVisibleTo(page));
    EXPECT_EQ(location.activeStreams(), 0);
    tap("trackingEntry");
    EXPECT_TRUE(tracking().isTracking());
    EXPECT_TRUE(tile("configureTrackingEntry")->isVisibleTo(page));
}

TEST_F(SettingsTest, ARefusedStartShowsTheReasonAndThenTheFailure)
{
    open();
    location.serviceEnabled = false;
    tile("trackingEntry")->click();
    flush();
    // The service's own reason comes first, then the page's failure bar replaces it.
    EXPECT_EQ(barText(), l10n->failedToStartBackgroundTracking());
    EXPECT_EQ(bar()->durationMs(), 3000);
    EXPECT_FALSE(switchOf("trackingEntry")->isChecked());
}

TEST_F(SettingsTest, TheTrackingDialogEditsWorkingValuesAndSavesThemTogether)
{
    // The row that opens the dialog is hidden while tracking is off, so tracking has to be on from
    // the start.
    prefs->setBool("background_tracking_enabled", true);
    open();
    ASSERT_TRUE(tracking().isTracking());
    tap("configureTrackingEntry");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(slider("minDistanceSlider")->value(), 5);
    EXPECT_EQ(slider("maxDistanceSlider")->value(), 100);
    EXPECT_EQ(slider("intervalSlider")->value(), 30);
    EXPECT_EQ(slider("intervalSlider")->valueLabel(), QStringLiteral("30s"));

    slider("maxDistanceSlider")->setValue(30);
    // Raising the minimum above the maximum takes the maximum along: 30 becomes 40, its slider now
    // begins at 40, and 500 minus 40 leaves 460 steps.
    slider("minDistanceSlider")->setValue(40);
    EXPECT_EQ(slider("maxDistanceSlider")->value(), 40);
    EXPECT_EQ(slider("maxDistanceSlider")->minimum(), 40);
    EXPECT_EQ(slider("maxDistanceSlider")->divisions(), 460);
    pressDialogAction(l10n->cancel());
    // The sliders edit a copy, so after a cancel the service still holds the values it had before.
    EXPECT_EQ(tracking().minDistance, 5);
    EXPECT_EQ(tracking().maxDistance, 100);

    tap("configureTrackingEntry");
    slider("minDistanceSlider")->setValue(12);
    slider("intervalSlider")->setValue(90);
    pressDialogAction(l10n->save());
    settle(100);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(tracking().minDistance, 12);
    EXPECT_EQ(tracking().minTimeInterval, 90);
    EXPECT_EQ(prefs->getDouble("map_gps_min_distance"), 12.0);
    // The one distance is stored under two keys, and a save has to keep both equal.
    EXPECT_EQ(prefs->getDouble("map_gps_update_distance"), 12.0);
    EXPECT_EQ(prefs->getInt("map_gps_min_time_interval"), 90);
    EXPECT_TRUE(tracking().isTracking());
    ASSERT_FALSE(location.streamFilters.empty());
    // Saving while tracking runs replaces the stream: the newest one filters by the new distance
    // of 12, and the count of 1 below shows that the old one was closed.
    EXPECT_EQ(location.streamFilters.back(), 12);
    EXPECT_EQ(location.activeStreams(), 1);
}

TEST_F(SettingsTest, TheTrackingDialogOpensWithStoredValuesBroughtIntoRange)
{
    prefs->setBool("background_tracking_enabled", true);
    open();
    // Assigned after the page has opened, because the dialog reads the service when it opens. 0.5
    // rises to 1, 5000 falls to 500 and 3 rises to 10.
    tracking().minDistance = 0.5;
    tracking().maxDistance = 5000;
    tracking().minTimeInterval = 3;
    tap("configureTrackingEntry");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(slider("minDistanceSlider")->value(), 1);
    EXPECT_EQ(slider("maxDistanceSlider")->value(), 500);
    EXPECT_EQ(slider("intervalSlider")->value(), 10);
}

TEST_F(SettingsTest, SampleDataGoAroundTheFallbackCentreWithoutAPermissionRequest)
{
    location.permission = LocationPermission::denied;
    open();
    ContactsProvider &contacts = scope.read<ContactsProvider>();
    std::vector<bool> buttonsEnabledDuringLoad;
    // Looks at the buttons from within the load, when the contacts change. Once the load is over
    // they are enabled again and the busy state is past.
    QObject::connect(&contacts, &bw::ChangeNotifier::changed, [&] {
        buttonsEnabledDuringLoad.push_back(button(l10n->loadSampleData())->isEnabled() ||
                                           button(l10n->clearAllData())->isEnabled());
        EXPECT_TRUE(button(l10n->loadSampleData())->isBusy());
    });
    button(l10n->loadSampleData())->click();
    settle(100);
    EXPECT_EQ(location.permissionRequests, 0);
    // One position is asked for, with a limit of 5000, although the permission is denied; the load
    // goes on without a result.
    EXPECT_EQ(location.currentPositionTimeLimits, std::vector<int>{5000});
    EXPECT_EQ(barText(), QStringLiteral("Loaded 5 team members, 2 channels, 5 SAR markers, 13 messages"));
    EXPECT_EQ(barKind(), BarKind::success);
    // The single entry means that the contacts announced one change for the whole load, and false
    // that neither button could be pressed then.
    EXPECT_EQ(buttonsEnabledDuringLoad, std::vector<bool>{false});
    EXPECT_TRUE(button(l10n->loadSampleData())->isEnabled());
    EXPECT_FALSE(button(l10n->loadSampleData())->isBusy());

    int placed = 0;
    for (const Contact &contact : contacts.chatContacts()) {
        // Contacts keep their position in whole millionths of a degree: 46056900 stands for
        // 46.0569.
        const LatLng at{contact.advLat / 1e6, contact.advLon / 1e6};
        EXPECT_LT(bw::geo::haversineDistance(at, LatLng{46.0569, 14.5058}), 20000.0);
        ++placed;
    }
    // Counted because the loop would pass without a single check if the list were empty.
    EXPECT_EQ(placed, 5);
    // The 13 messages and the 5 SAR markers share one list, which makes 18.
    EXPECT_EQ(scope.read<MessagesProvider>().messages().size(), 18);
}

TEST_F(SettingsTest, ClearingAsksAndThenEmptiesContactsAndMessages)
{
    open();
    button(l10n->loadSampleData())->click();
    settle(100);
    ContactsProvider &contacts = scope.read<ContactsProvider>();
    MessagesProvider &messages = scope.read<MessagesProvider>();
    ASSERT_GT(messages.messages().size(), 0);

    button(l10n->clearAllData())->click();
    settle(50);
    ASSERT_NE(dialog(), nullptr);
    pressDialogAction(l10n->cancel());
    settle(50);
    EXPECT_GT(messages.messages().size(), 0);

    button(l10n->clearAllData())->click();
    settle(50);
    pressDialogAction(l10n->clear());
    settle(50);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(contacts.chatContacts().isEmpty());
    EXPECT_TRUE(contacts.rooms().isEmpty());
    EXPECT_EQ(barText(), l10n->allDataCleared());
    EXPECT_EQ(barKind(), BarKind::warning);
}

TEST_F(SettingsTest, TheServiceReportsBecomeBarsWhileThePageIsShown)
{
    open();
    // The service's callback is called directly, so no running tracker is needed. Coordinates are
    // shown with five decimals: 46.0569012 becomes 46.05690 and 14.5058 becomes 14.50580.
    tracking().onPositionBroadcast(bw::test::FakeLocationService::at(46.0569012, 14.5058));
    EXPECT_EQ(barText(), l10n->locationBroadcast(QStringLiteral("46.05690"), QStringLiteral("14.50580")));
    EXPECT_EQ(barKind(), BarKind::success);
    EXPECT_EQ(bar()->durationMs(), 2000);
    tracking().onTrackingError(QStringLiteral("GPS stream error. Retrying..."));
    EXPECT_EQ(barText(), QStringLiteral("GPS stream error. Retrying..."));
    EXPECT_EQ(barKind(), BarKind::warning);

    navigator->pop();
    flush();
    // A bar can outlast the page that raised it, so the old one is removed first; otherwise the
    // last check could not tell it from a new one.
    bw::ui::TransientBar::hideCurrent(navigator);
    tracking().onTrackingError(QStringLiteral("Location permission denied"));
    tracking().onTrackingStateChanged(true);
    EXPECT_EQ(bar(), nullptr);
}

TEST_F(SettingsTest, ASaveAfterTrackingStoppedStoresTheThresholdsWithoutStartingIt)
{
    prefs->setBool("background_tracking_enabled", true);
    open();
    tap("configureTrackingEntry");
    ASSERT_NE(dialog(), nullptr);
    // Tracking ends behind the open dialog, so the save meets another state than the one the
    // dialog was opened in.
    bw::test::awaitTask(tracking().stopTracking());
    slider("minDistanceSlider")->setValue(20);
    pressDialogAction(l10n->save());
    settle(100);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(tracking().isTracking());
    EXPECT_EQ(prefs->getDouble("map_gps_min_distance"), 20.0);
    // The preference was true at the start. If the save had turned it on again, the next opening
    // of the page would resume tracking.
    EXPECT_EQ(prefs->getBool("background_tracking_enabled"), false);
    EXPECT_EQ(location.activeStreams(), 0);
}


TEST_F(SettingsTest, TheSimpleModeSwitchDrivesTheAppWideFlagAndFollowsIt)
{
    // Providers are made when they are first read. This is checked before open(), as the read
    // further down would also create the provider and hide whether the page did.
    EXPECT_FALSE(scope.isCreated<AppProvider>());
    open();
    ASSERT_TRUE(scope.isCreated<AppProvider>());
    AppProvider &app = scope.read<AppProvider>();
    EXPECT_FALSE(switchOf("simpleModeEntry")->isChecked());
    tap("simpleModeEntry");
    EXPECT_TRUE(app.isSimpleMode());
    EXPECT_EQ(prefs->getBool("simple_mode"), true);

    // Changed past the page, so the switch can follow only if the page listens to the provider.
    bw::test::awaitTask(app.toggleSimpleMode(false));
    flush();
    EXPECT_FALSE(switchOf("simpleModeEntry")->isChecked());
}

// The result bars of the two buttons at the end of the list come up where the buttons are: the
// buttons stay in sight above them.
TEST_F(SettingsTest, SampleDataBarsLeaveTheButtonsInSight)
{
    open();
    auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("settingsList"));
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle(50);
    // Looks the bar up on each call, because clearing replaces the bar of the load. No bar counts
    // as a failure, so a missing one cannot pass for one that covers nothing.
    const auto clearOfBar = [&] {
        const bw::ui::TransientBar *bar = bw::ui::TransientBar::current(page);
        if (!bar)
            return false;
        for (QAbstractButton *b : {button(l10n->loadSampleData()), button(l10n->clearAllData())}) {
            // Takes the button's lower edge into navigator coordinates. The bar's geometry is
            // relative to its parent, so the comparison needs the bar to sit directly in the
            // navigator. Touching edges are allowed.
            if (b->mapTo(navigator, QPoint(0, b->height())).y() > bar->geometry().top())
                return false;
        }
        return true;
    };
    button(l10n->loadSampleData())->click();
    settle(100);
    EXPECT_EQ(barKind(), BarKind::success);
    EXPECT_TRUE(clearOfBar());

    button(l10n->clearAllData())->click();
    settle(50);
    pressDialogAction(l10n->clear());
    settle(50);
    EXPECT_EQ(barKind(), BarKind::warning);
    EXPECT_TRUE(clearOfBar());
}
