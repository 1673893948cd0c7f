/*
 * Drives a real CompactStatusBar through StatusBarState values and checks what the bar then shows.
 * Each test builds a state, usually from connected(), hands it to setState() and reads the result
 * back through the bar's text, icon and button accessors. The colour and icon rules are also
 * called directly as static functions, so a wrong rule can be told from a bar that fails to apply
 * it. The later tests send mouse and context-menu events and count the emitted signals, then
 * measure contrast and target size under five themes.
 */
#include "widgets/compact_status_bar.h"

#include "platform/ui/ui_fixture.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/typography.h"
#include "scheme/hct.h"
#include "theme/app_theme.h"

#include <QSignalSpy>

namespace {

using bw::ui::material::green;
using bw::ui::material::grey;
using bw::ui::material::orange;
using bw::ui::material::red;

// The patch is applied after the connection state, so a case names only the fields it cares about.
// With no argument the device is connected but has no battery or signal reading.
StatusBarState connected(DeviceInfoPatch patch = {})
{
    DeviceInfo info = DeviceInfo{}.copyWith({.connectionState = ConnectionState::connected});
    return StatusBarState{.deviceInfo = info.copyWith(patch)};
}

class StatusBarTest : public bw::ui::test::UiTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the bar is constructed on the fixture's root.
        UiTest::SetUp();
        bar = new CompactStatusBar(root);
        bar->resize(400, 56);
        bar->show();
        bw::ui::test::flush();
    }
    CompactStatusBar *bar = nullptr;
};

TEST_F(StatusBarTest, TheSignalColourFollowsTheReading)
{
    // The pairs sit on both sides of each limit: -59 is still green and -60 already orange, -69 is
    // still orange and -70 already red. A missing reading is grey, not red.
    const std::pair<std::optional<int>, QColor> cases[] = {
        {-40, green()}, {-59, green()}, {-60, orange()}, {-69, orange()}, {-70, red()}, {-100, red()},
        {std::nullopt, grey()},
    };
    for (const auto &[rssi, color] : cases) {
        SCOPED_TRACE(rssi.value_or(0));
        EXPECT_EQ(CompactStatusBar::signalColor(rssi), color);
        StatusBarState state = connected();
        // Assigned directly so that the nullopt case also ends up in the field; the text must then
        // be empty, not "0".
        state.deviceInfo.signalRssi = rssi;
        bar->setState(state);
        EXPECT_EQ(bar->signalText(), rssi ? QString::number(*rssi) : QString());
    }
}

TEST_F(StatusBarTest, TheBatteryShowsTheRoundedPercentageAndIconAndColourOfTheExactOne)
{
    struct Case {
        int milliVolts;
        QString text;
        QString icon;
        QColor color;
    };
    // The texts fit a straight scale from 3000 mV to 4200 mV: 3120 gives 120 / 1200 = 10%, and
    // 4100 gives 91.7, shown as 92%. Readings beyond the ends are held at 0% and 100%. At 3599 the
    // exact value is 49.9 although the text says 50%.
    const Case cases[] = {
        {2900, "0%", "battery_1_bar", red()},     {3000, "0%", "battery_1_bar", red()},
        {3120, "10%", "battery_1_bar", red()},    {3480, "40%", "battery_3_bar", orange()},
        {3599, "50%", "battery_3_bar", orange()}, {3840, "70%", "battery_5_bar", green()},
        {4100, "92%", "battery_full", green()},   {4200, "100%", "battery_full", green()},
        {4500, "100%", "battery_full", green()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.milliVolts);
        bar->setState(connected({.batteryMilliVolts = c.milliVolts}));
        EXPECT_EQ(bar->batteryText(), c.text);
        EXPECT_EQ(bar->batteryIcon(), c.icon);
        // The dereference needs a voltage in the state, which each case supplies. This value is
        // unrounded, unlike the text.
        const double percentage = *bar->state().deviceInfo.batteryPercentage();
        EXPECT_EQ(CompactStatusBar::batteryColor(percentage), c.color);
        EXPECT_EQ(CompactStatusBar::batteryIconName(percentage), c.icon);
    }
    bar->setState(connected());
    EXPECT_TRUE(bar->batteryText().isEmpty());
    EXPECT_TRUE(bar->batteryIcon().isEmpty());
}

TEST_F(StatusBarTest, FormsNameGearAndLamps)
{
    EXPECT_FALSE(bar->showsConnectedForm());
    EXPECT_TRUE(bar->connectButton()->isVisible());
    EXPECT_EQ(bar->connectButton()->text(), QStringLiteral("Connect"));
    // A state other than connected must not bring up the connected form, even while the link is
    // being closed.
    for (ConnectionState state : {ConnectionState::disconnecting, ConnectionState::error}) {
        bar->setState(StatusBarState{.deviceInfo = DeviceInfo{}.copyWith({.connectionState = state})});
        EXPECT_FALSE(bar->showsConnectedForm());
    }

    StatusBarState state = connected();
    state.rxPacketCount = 12;
    state.txPacketCount = 3;
    bar->setState(state);
    EXPECT_TRUE(bar->showsConnectedForm());
    // No selfName has been set yet, so the bar falls back to its default name.
    EXPECT_EQ(bar->nameText(), QStringLiteral("Brimwave SAR"));
    EXPECT_TRUE(bar->gearButton()->isVisible());
    EXPECT_TRUE(bar->advertiseButton()->isVisible());
    EXPECT_TRUE(bar->lamps()->isVisible());
    EXPECT_EQ(bar->rxText(), QStringLiteral("RX:12"));
    EXPECT_EQ(bar->txText(), QStringLiteral("TX:3"));

    // Markup in a device name has to come through as literal characters, tags included.
    state.deviceInfo = state.deviceInfo.copyWith({.selfName = QStringLiteral("Team <b>Alpha</b>")});
    // Simple mode and hidden indicators are switched on together: the gear and the lamps go, while
    // the advertise button has to stay.
    state.isSimpleMode = true;
    state.rxTxIndicatorsVisible = false;
    bar->setState(state);
    EXPECT_EQ(bar->nameText(), QStringLiteral("Team <b>Alpha</b>"));
    EXPECT_FALSE(bar->gearButton()->isVisible());
    EXPECT_TRUE(bar->advertiseButton()->isVisible());
    EXPECT_FALSE(bar->lamps()->isVisible());
}

TEST_F(StatusBarTest, ALongPressOnTheGearOrTheLampsOpensThePacketLog)
{
    bar->setState(connected());
    bw::ui::test::flush();
    QSignalSpy gear(bar, &CompactStatusBar::gearPressed);
    QSignalSpy log(bar, &CompactStatusBar::packetLogRequested);
    QTest::mouseClick(bar->gearButton(), Qt::LeftButton);
    EXPECT_EQ(gear.count(), 1);
    EXPECT_EQ(log.count(), 0);

    // The gear is cast so that the braces hold a single pointer type. sendEvent delivers
    // synchronously, so the event can live on the stack and both requests are counted right after
    // the loop.
    for (QWidget *target : {static_cast<QWidget *>(bar->gearButton()), bar->lamps()}) {
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(target, &rightClick);
    }
    EXPECT_EQ(log.count(), 2);

    // Held down: the packet log, and no tap on release.
    QTest::mousePress(bar->gearButton(), Qt::LeftButton);
    // Waits in real time with the event loop running; the extra 100 ms let the long press fire
    // before the button is released. The gear count must stay at the 1 left by the first click.
    QTest::qWait(CompactStatusBar::longPressMs + 100);
    QTest::mouseRelease(bar->gearButton(), Qt::LeftButton);
    EXPECT_EQ(log.count(), 3);
    EXPECT_EQ(gear.count(), 1);
}

} // namespace

namespace {

// The gear and the advertise button are finger targets; the readings are text on the bar, in the
// blue light theme's surface as in a field theme's panel.
TEST_F(StatusBarTest, TargetsAreFingerSizedAndReadingsReadableInEveryTheme)
{
    // ThemeState is shared by the whole process, so the scheme is kept here and put back after the
    // loop, or later tests would run in the last theme.
    const bw::ColorScheme before = bw::ThemeState::instance().scheme();
    for (const ThemeData &theme : {AppTheme::lightTheme(), AppTheme::darkTheme(), AppTheme::sarRedTheme(),
                                   AppTheme::sarGreenTheme(), AppTheme::sarNavyBlueTheme()}) {
        bw::ThemeState::instance().setScheme(theme.colorScheme);
        // The voltages give about 8, 42 and 92 percent, hence red, orange and green, and the three
        // signal values cover the same colours. Each theme is thus checked with nine combinations.
        for (int milliVolts : {3100, 3500, 4100}) {
            for (int rssi : {-50, -65, -80}) {
                StatusBarState state = connected({.batteryMilliVolts = milliVolts, .signalRssi = rssi});
                state.rxPacketCount = 4;
                bar->setState(state);
                for (auto *label : bar->findChildren<bw::ui::PlainLabel *>()) {
                    // The name takes the bar's foreground from the application style sheet.
                    if (!label->isVisibleTo(bar) || label->text().isEmpty() || label->text() == bar->nameText())
                        continue;
                    // The colour is read from the label's own palette, so this measures what
                    // setState() applied, not what the static colour functions return.
                    const QColor text = label->palette().color(QPalette::WindowText);
                    EXPECT_GE(bw::contrastRatio(text, theme.appBar.background), bw::ui::kMinTextContrast)
                        << label->text().toStdString() << " " << text.name().toStdString() << " on "
                        << theme.appBar.background.name().toStdString();
                }
            }
        }
    }
    bw::ThemeState::instance().setScheme(before);
    bar->resize(400, 64); // the app bar's height
    // The new height has to reach the child widgets before their sizes are measured.
    bw::ui::test::flush();
    for (QWidget *target : {static_cast<QWidget *>(bar->gearButton()), static_cast<QWidget *>(bar->advertiseButton())}) {
        EXPECT_GE(target->width(), 40);
        EXPECT_GE(target->height(), 40);
    }
}

} // namespace
