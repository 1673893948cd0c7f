#include "ui_fixture.h"

#include "ui/app_bar.h"
#include "ui/badge.h"
#include "ui/bottom_nav_bar.h"
#include "ui/chip.h"
#include "ui/colors.h"
#include "ui/floating_action_button.h"
#include "ui/list_tile.h"
#include "ui/popup_menu.h"
#include "ui/scaffold.h"
#include "ui/slider.h"
#include "ui/switch.h"
#include "ui/typography.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace bw::ui;
using bw::ui::test::capture;
using bw::ui::test::flush;
using bw::ui::test::Outcome;

TEST(Badge, TextFollowsTheCount)
{
    const QList<std::pair<int, QString>> cases = {{-1, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {2500, "99+"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(badgeText(count), text) << count;
    Badge badge;
    badge.setCount(3);
    EXPECT_FALSE(badge.isHidden());
    badge.setCount(0);
    EXPECT_TRUE(badge.isHidden());
}

TEST(PlainLabel, NeverInterpretsMarkup)
{
    PlainLabel label(QStringLiteral("<b>bold</b> <a href='x'>link</a>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    QLabel other;
    other.setTextFormat(Qt::RichText);
    setPlainText(&other, QStringLiteral("<i>x</i>"));
    EXPECT_EQ(other.textFormat(), Qt::PlainText);
}

class WidgetTest : public bw::ui::test::UiTest {};

TEST_F(WidgetTest, BottomNavBarSelectsTabsKeepsBadgesAndDrivesAStack)
{
    auto *bar = new BottomNavBar(root);
    bar->addTab(QStringLiteral("message"), QStringLiteral("Messages"));
    bar->addTab(QStringLiteral("people"), QStringLiteral("Contacts"));
    bar->addTab(QStringLiteral("map"), QStringLiteral("Map"));
    bar->resize(360, 80);
    bar->show();
    auto *stack = new QStackedWidget(root);
    for (int i = 0; i < 3; ++i)
        stack->addWidget(new QWidget);
    bar->linkTo(stack);
    QSignalSpy changed(bar, &BottomNavBar::currentChanged);
    QSignalSpy pressed(bar, &BottomNavBar::tabPressed);

    EXPECT_EQ(bar->currentIndex(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_EQ(stack->currentIndex(), 2);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(changed.count(), 1) << "a press on the selected tab changes nothing";
    EXPECT_EQ(pressed.count(), 2);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->currentIndex(), 1);

    bar->setBadgeCount(0, 120);
    EXPECT_EQ(bar->badgeCount(0), 120);
    EXPECT_EQ(badgeText(bar->badgeCount(0)), QStringLiteral("99+"));
}

TEST_F(WidgetTest, ChipsAndSwitchesToggle)
{
    Chip filter(QStringLiteral("Team"), Chip::Kind::filter);
    Chip action(QStringLiteral("Share"), Chip::Kind::action);
    EXPECT_TRUE(filter.isCheckable());
    EXPECT_FALSE(action.isCheckable());
    const int narrow = filter.sizeHint().width();
    filter.resize(filter.sizeHint());
    QTest::mouseClick(&filter, Qt::LeftButton);
    EXPECT_TRUE(filter.isSelected());
    EXPECT_GT(filter.sizeHint().width(), narrow) << "the check mark takes room";

    Switch toggle;
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 2);
}

TEST_F(WidgetTest, ATapOnASwitchRowTogglesItsSwitchAndAnInformationRowIgnoresTaps)
{
    auto *row = new ListTile(QStringLiteral("Simple mode"), QStringLiteral("Hide advanced controls"), root);
    row->setLeadingIcon(QStringLiteral("visibility_off"));
    Switch *toggle = row->useSwitch();
    row->resize(360, row->heightForWidth(360));
    row->show();
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(40, row->height() / 2));
    EXPECT_TRUE(toggle->isChecked());

    auto *info = new ListTile(QStringLiteral("App version"), QStringLiteral("1.0.0 (1)"), root);
    info->setClickable(false);
    info->resize(360, 72);
    info->show();
    QSignalSpy clicked(info, &QAbstractButton::clicked);
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(WidgetTest, SliderSnapsToItsDivisionsAndFollowsItsRange)
{
    auto *slider = new Slider(root);
    slider->resize(300, 56);
    slider->show();
    slider->setRange(1, 50, 49);
    slider->setValue(12.4);
    EXPECT_DOUBLE_EQ(slider->value(), 12);
    QSignalSpy changed(slider, &Slider::valueChanged);
    slider->setRange(40, 500, 460);
    EXPECT_DOUBLE_EQ(slider->value(), 40) << "a value below the new range is raised to its lower end";
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 41);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 12, 38));
    EXPECT_DOUBLE_EQ(slider->value(), 500);
    slider->setLabelFormatter([](double v) { return QString::number(v) + QStringLiteral("m"); });
    EXPECT_EQ(slider->valueLabel(), QStringLiteral("500m"));
}

TEST_F(WidgetTest, APopupMenuAnswersAfterItHasClosed)
{
    auto *anchor = new IconButton(QStringLiteral("more_vert"), QStringLiteral("Menu"), root);
    anchor->show();
    const QList<MenuEntry> entries = {
        {.value = QStringLiteral("maps"), .text = QStringLiteral("Map Management"), .iconName = QStringLiteral("map")},
        {.value = QStringLiteral("settings"), .text = QStringLiteral("Settings"), .iconName = QStringLiteral("settings"),
         .selected = true},
    };
    Outcome<std::optional<QVariant>> chosen;
    capture(PopupMenu::choose(anchor, entries), chosen);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[1]->font().bold());
    menu->actions()[1]->trigger();
    menu->hide();
    EXPECT_FALSE(chosen.done);
    flush();
    ASSERT_TRUE(chosen.done);
    EXPECT_EQ(chosen.value, QVariant(QStringLiteral("settings")));

    Outcome<std::optional<QVariant>> dismissed;
    capture(PopupMenu::choose(anchor, entries), dismissed);
    QApplication::activePopupWidget()->close();
    flush();
    ASSERT_TRUE(dismissed.done);
    EXPECT_FALSE(dismissed.value.has_value());
}

TEST_F(WidgetTest, TheAppBarBackButtonShowsOnPushedPagesAndPopsThem)
{
    auto *rootBar = new AppBar(QStringLiteral("Brimwave SAR"), root);
    rootBar->show();
    EXPECT_FALSE(rootBar->backButton()->isVisible());

    auto *page = new Scaffold;
    auto *bar = new AppBar(QStringLiteral("Settings"));
    page->setAppBar(bar);
    page->setBody(new QLabel(QStringLiteral("body")));
    auto *fab = new FloatingActionButton(QStringLiteral("add"), QStringLiteral("Add"));
    page->setFloatingActionButton(fab);
    navigator->push(page);
    flush();
    EXPECT_TRUE(bar->backButton()->isVisible());
    EXPECT_TRUE(page->rect().contains(fab->geometry()));
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(WidgetTest, LabelsKeepTheirColoursUnderAnApplicationStyleSheet)
{
    auto *row = new ListTile(QStringLiteral("Location permission"), QStringLiteral("Denied"), root);
    const QColor orange = bw::ui::material::orange();
    row->setSubtitleColor(orange);
    qApp->setStyleSheet(QStringLiteral("QLabel { color: #123456; } QAbstractButton { color: #654321; }"));
    row->show();
    flush();
    EXPECT_EQ(row->subtitleLabel()->palette().color(QPalette::WindowText), orange);
    EXPECT_EQ(row->titleLabel()->foregroundRole(), QPalette::WindowText)
        << "a label in a button must not take the button's text colour";
    qApp->setStyleSheet(QString());
    flush();
    EXPECT_EQ(row->subtitleLabel()->palette().color(QPalette::WindowText), orange);
}
