/*
 * Exercises the small widgets one by one: badges, labels, the bottom bar, chips, switches, list
 * tiles, the slider, popup menus, the app bar, readable colours and rounded clipping. Tests that
 * need a window derive from the fixture and parent their widgets to root or push a page; the rest
 * build values or widgets on the stack. Input goes in as synthetic clicks and keys, and results
 * come out through getters, signal spies or pixels of an image. Settings shared by the whole
 * process, the application style sheet and the default title alignment, are put back at the end of
 * the test that changes them.
 */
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
#include "ui/painting.h"
#include "ui/surface.h"
#include "scheme/hct.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

using namespace bw::ui;
using bw::ui::test::capture;
using bw::ui::test::flush;
using bw::ui::test::Outcome;

TEST(Badge, TextFollowsTheCount)
{
    // Counts of zero or less give no text, 1 to 99 their own digits, and from 100 on the text
    // stops growing at "99+".
    const QList<std::pair<int, QString>> cases = {{-1, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {2500, "99+"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(badgeText(count), text) << count;
    // The badge shows and hides itself from setCount, so the caller needs no visibility call of
    // its own.
    Badge badge;
    badge.setCount(3);
    EXPECT_FALSE(badge.isHidden());
    badge.setCount(0);
    EXPECT_TRUE(badge.isHidden());
}

TEST(PlainLabel, NeverInterpretsMarkup)
{
    // QLabel's default format guesses from the text, and these tags would make it choose rich
    // text. The format therefore has to be fixed to plain.
    PlainLabel label(QStringLiteral("<b>bold</b> <a href='x'>link</a>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    QLabel other;
    // Starting from rich text proves that setPlainText changes the format as well as the text.
    other.setTextFormat(Qt::RichText);
    setPlainText(&other, QStringLiteral("<i>x</i>"));
    EXPECT_EQ(other.textFormat(), Qt::PlainText);
}

// A wrapped label keeps the heights it measured; after every change to what they depend on it
// must answer what the label measuring afresh answers.
TEST(PlainLabel, AWrappedLabelsHeightFollowsEveryChangeToItsTextFontAndBox)
{
    PlainLabel label(QStringLiteral("A short line"));
    label.setWordWrap(true);
    const QString longText = QStringLiteral("a text long enough to wrap onto several lines at a narrow width");
    // The changes pile up on one label: the margin is measured with the bigger font still set, the
    // style sheet with all before it. A height kept from an earlier step would thus show as a
    // mismatch.
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"text", [&] { label.setText(longText); }},
        {"font", [&] {
             QFont bigger = label.font();
             bigger.setPixelSize(30);
             label.setFont(bigger);
         }},
        {"margin", [&] { label.setMargin(9); }},
        {"indent", [&] { label.setIndent(17); }},
        {"contents margins", [&] { label.setContentsMargins(5, 7, 40, 3); }},
        {"frame", [&] {
             label.setFrameStyle(QFrame::Box | QFrame::Plain);
             label.setLineWidth(6);
         }},
        {"style sheet", [&] { label.setStyleSheet(QStringLiteral("QLabel { padding: 11px 23px; font-size: 19px; }")); }},
        {"text again", [&] { label.setText(longText + longText); }},
    };
    // The second 80 comes after 200, so it also checks the answer for a width that was measured
    // before and then left.
    const int widths[] = {80, 200, 80};
    // This first round makes the label measure before anything changes; without it there would be
    // no old heights for the later rounds to catch. The call qualified with QLabel bypasses the
    // override and measures afresh.
    for (int width : widths)
        EXPECT_EQ(label.heightForWidth(width), label.QLabel::heightForWidth(width)) << "before any change, width " << width;
    for (const auto &[what, change] : changes) {
        change();
        for (int width : widths)
            EXPECT_EQ(label.heightForWidth(width), label.QLabel::heightForWidth(width)) << what << ", width " << width;
    }
}

class WidgetTest : public bw::ui::test::UiTest {};

TEST_F(WidgetTest, BottomNavBarSelectsTabsKeepsBadgesAndDrivesAStack)
{
    auto *bar = new BottomNavBar(root);
    bar->addTab(QStringLiteral("message"), QStringLiteral("Messages"));
    bar->addTab(QStringLiteral("people"), QStringLiteral("Contacts"));
    bar->addTab(QStringLiteral("map"), QStringLiteral("Map"));
    // The root has no layout, so the bar gets its size by hand; tabRect needs it to give places to
    // click.
    bar->resize(360, 80);
    bar->show();
    auto *stack = new QStackedWidget(root);
    for (int i = 0; i < 3; ++i)
        stack->addWidget(new QWidget);
    bar->linkTo(stack);
    // The spies are attached after the tabs are added and the stack is linked, so they count the
    // presses below and not the setup.
    QSignalSpy changed(bar, &BottomNavBar::currentChanged);
    QSignalSpy pressed(bar, &BottomNavBar::tabPressed);

    EXPECT_EQ(bar->currentIndex(), 0);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_EQ(stack->currentIndex(), 2);
    // A second press on tab 2 is still reported as a press, but not as a change: two presses, one
    // change.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(2).center());
    EXPECT_EQ(changed.count(), 1) << "a press on the selected tab changes nothing";
    EXPECT_EQ(pressed.count(), 2);
    // The left arrow moves from tab 2 to tab 1.
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->currentIndex(), 1);

    // The bar keeps the full 120; the shortening to "99+" happens in badgeText.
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
    // Measured before the chip is selected, to compare with the wider hint afterwards.
    const int narrow = filter.sizeHint().width();
    // Nothing lays the chip out, so it takes its own hint as its size; the click then lands in its
    // middle.
    filter.resize(filter.sizeHint());
    QTest::mouseClick(&filter, Qt::LeftButton);
    EXPECT_TRUE(filter.isSelected());
    EXPECT_GT(filter.sizeHint().width(), narrow) << "the check mark takes room";

    Switch toggle;
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
    // The click switches it on and the space key switches it off, which makes the two toggled
    // signals counted below.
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
    // The row's height depends on its width, because its texts may wrap, so it is asked for the
    // height at 360.
    row->resize(360, row->heightForWidth(360));
    row->show();
    // The click is sent to the row, 40 pixels from its left edge, and not to the switch, so the
    // row has to pass it on.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(40, row->height() / 2));
    EXPECT_TRUE(toggle->isChecked());

    auto *info = new ListTile(QStringLiteral("App version"), QStringLiteral("1.0.0 (1)"), root);
    // The row stays an ordinary button underneath, so the proof that it ignores taps is that
    // clicked is not emitted.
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
    // 49 divisions over 1 to 50 make steps of 1, so 12.4 snaps to 12.
    slider->setRange(1, 50, 49);
    slider->setValue(12.4);
    EXPECT_DOUBLE_EQ(slider->value(), 12);
    QSignalSpy changed(slider, &Slider::valueChanged);
    // 460 divisions over 40 to 500 again make steps of 1. The old value 12 lies below the range,
    // and raising it to 40 is a change that emits one signal.
    slider->setRange(40, 500, 460);
    EXPECT_DOUBLE_EQ(slider->value(), 40) << "a value below the new range is raised to its lower end";
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->value(), 41);
    // With 460 steps over at most 300 pixels, one pixel is worth more than a step. Reaching
    // exactly 500 therefore needs the click to count as the end of the track or beyond it.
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
    // capture writes into this object when the task completes, so it has to outlive the flush
    // below.
    Outcome<std::optional<QVariant>> chosen;
    // The task runs up to its first wait within this call, so the menu is already open when it
    // returns.
    capture(PopupMenu::choose(anchor, entries), chosen);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[1]->font().bold());
    // Triggering the action picks the entry without a mouse, and hide() then closes the menu. The
    // answer still has to wait for the event loop, so the caller resumes after the popup is gone.
    menu->actions()[1]->trigger();
    menu->hide();
    EXPECT_FALSE(chosen.done);
    flush();
    ASSERT_TRUE(chosen.done);
    EXPECT_EQ(chosen.value, QVariant(QStringLiteral("settings")));

    Outcome<std::optional<QVariant>> dismissed;
    capture(PopupMenu::choose(anchor, entries), dismissed);
    // Closing without a choice completes the task with an empty optional. An untouched outcome
    // looks the same, so done is checked first.
    QApplication::activePopupWidget()->close();
    flush();
    ASSERT_TRUE(dismissed.done);
    EXPECT_FALSE(dismissed.value.has_value());
}

TEST_F(WidgetTest, TheAppBarBackButtonShowsOnPushedPagesAndPopsThem)
{
    auto *rootBar = new AppBar(QStringLiteral("Brimwave SAR"), root);
    rootBar->show();
    // The root page is the bottom of the navigator, with nothing to go back to.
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
    // The button's geometry is compared with the page's own rectangle, so it is taken to be in the
    // page's coordinates.
    EXPECT_TRUE(page->rect().contains(fab->geometry()));
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    // The depth is read without a flush: the page has to leave the stack during the click.
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(WidgetTest, LabelsKeepTheirColoursUnderAnApplicationStyleSheet)
{
    auto *row = new ListTile(QStringLiteral("Location permission"), QStringLiteral("Denied"), root);
    const QColor orange = bw::ui::material::orange();
    row->setSubtitleColor(orange);
    // This sheet covers the whole application and names both the label's class and the button
    // class the row derives from, so each could override the colour set on the row.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: #123456; } QAbstractButton { color: #654321; }"));
    row->show();
    flush();
    EXPECT_EQ(row->subtitleLabel()->palette().color(QPalette::WindowText), orange);
    EXPECT_EQ(row->titleLabel()->foregroundRole(), QPalette::WindowText)
        << "a label in a button must not take the button's text colour";
    // Other tests would inherit the sheet if it stayed. The checks above are EXPECT and not
    // ASSERT, so this is reached even when they fail.
    qApp->setStyleSheet(QString());
    flush();
    EXPECT_EQ(row->subtitleLabel()->palette().color(QPalette::WindowText), orange);
}

TEST_F(WidgetTest, AppBarTitlesAreCentredOnTheBarWhenTheThemeAsks)
{
    auto *page = new Scaffold;
    auto *bar = new AppBar(QStringLiteral("Settings"));
    bar->addActionWidget(new IconButton(QStringLiteral("more_vert"), QStringLiteral("Menu")));
    page->setAppBar(bar);
    page->setBody(new QLabel(QStringLiteral("body")));
    navigator->push(page);
    flush();
    ASSERT_TRUE(bar->backButton()->isVisible());
    // Where the title's text is drawn, in the bar.
    const auto textSpan = [&] {
        PlainLabel *title = bar->titleLabel();
        const int width = title->fontMetrics().horizontalAdvance(title->text());
        const QRect area = title->contentsRect();
        // The label may be wider than its text, so the place of the text follows from the
        // alignment: 60 pixels of text centred in an area of 200 start 70 pixels in.
        const int left = (title->alignment() & Qt::AlignHCenter) ? area.left() + (area.width() - width) / 2 : area.left();
        const int start = title->mapTo(bar, QPoint(left, 0)).x();
        return std::pair(start, start + width);
    };
    const auto titleCentre = [&] { return (textSpan().first + textSpan().second) / 2; };
    const int backEnd = bar->backButton()->mapTo(bar, QPoint(bar->backButton()->width(), 0)).x();

    EXPECT_FALSE(bar->centersTitle());
    EXPECT_NEAR(textSpan().first, backEnd + 16, 4) << "without the theme's word the title starts at the left";

    // The default is static and holds for bars without a setting of their own, this one included.
    AppBar::setCenterTitleByDefault(true);
    // Setting the scheme to the value it already has changes no colour; it announces a theme
    // change, after which the bar is expected to read the new default.
    bw::ThemeState::instance().setScheme(bw::ThemeState::instance().scheme());
    flush();
    EXPECT_TRUE(bar->centersTitle());
    EXPECT_NEAR(titleCentre(), bar->width() / 2, 2) << "centred on the bar, not between back button and menu";
    // A second action widens the right side. A title centred in the free space would shift left;
    // one centred on the bar stays.
    bar->addActionWidget(new IconButton(QStringLiteral("search"), QStringLiteral("Search")));
    flush();
    EXPECT_NEAR(titleCentre(), bar->width() / 2, 2);

    // The bar's own setting wins over the default, which is still true here.
    bar->setCenterTitle(false);
    flush();
    EXPECT_NEAR(textSpan().first, backEnd + 16, 4);
    // Put back, because the static default would centre the titles of bars in later tests.
    AppBar::setCenterTitleByDefault(false);
}

TEST(Colors, ReadableTextKeepsItsHueAndReachesTheContrast)
{
    const QColor lightPage(0xF9, 0xF9, 0xFF);
    const QColor redPanel(0x2D, 0x00, 0x00);
    for (const QColor &signal : {material::green(), material::orange(), material::red(), material::grey(600)}) {
        // The two pages are nearly white and very dark, so a colour that reads well on one is
        // likely to need a change on the other.
        for (const QColor &page : {lightPage, redPanel}) {
            const QColor text = readableText(signal, {page});
            EXPECT_GE(bw::contrastRatio(text, page), kMinTextContrast) << signal.name().toStdString() << " on "
                                                                         << page.name().toStdString();
            // A grey has no hue to keep, so its hue is not compared.
            if (signal.hslSaturation() > 0) {
                EXPECT_LT(bw::hueDistance(bw::Hct::fromColor(text).hue(), bw::Hct::fromColor(signal).hue()), 15.0);
            }
        }
    }
    // Readable already: unchanged.
    EXPECT_EQ(readableText(material::green(), {redPanel}), material::green());
    // Several backgrounds: readable on each.
    const QColor both = readableText(material::green(), {lightPage, QColor(0xE1, 0xE2, 0xE9)});
    // The second background is the darker of the two. Text darker than both contrasts less with
    // it, so it is the harder one to satisfy.
    EXPECT_GE(bw::contrastRatio(both, QColor(0xE1, 0xE2, 0xE9)), kMinTextContrast);
}

// A row that paints its hover layer edge to edge stays inside the rounded corners around it.
TEST_F(WidgetTest, RowsInsideARoundedSurfaceAreClippedToItsCorners)
{
    auto *card = new Surface(root);
    card->setCornerRadius(28);
    // The row below covers the card's full width from its top edge, so it shares both upper
    // corners with the card but not the lower ones.
    card->setGeometry(0, 0, 200, 120);
    auto *row = new QWidget(card);
    row->setGeometry(0, 0, 200, 40);
    QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    clipToRoundedSurface(painter, row);
    painter.fillRect(image.rect(), Qt::red);
    painter.end();
    // The corner's circle has its centre at (28, 28). The pixel at (1, 1) is about 37 away from
    // it, more than the radius of 28, so it is cut off.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "the corner stays clear";
    EXPECT_EQ(image.pixelColor(100, 2), QColor(Qt::red));
    // Row 35 lies below the 28 pixels of the curve. A clip shaped to the row, which is just 40
    // high, would round its lower corner and cut this pixel, so it shows that the card's shape is
    // used.
    EXPECT_EQ(image.pixelColor(2, 35), QColor(Qt::red)) << "below the corner's curve the row is whole";
}

TEST_F(WidgetTest, APopupMenuIsARoundedPanelAlignedWithItsAnchor)
{
    auto *anchor = new IconButton(QStringLiteral("more_vert"), QStringLiteral("Menu"), root);
    anchor->move(300, 10);
    anchor->show();
    PopupMenu *menu = PopupMenu::open(anchor, {{.value = 1, .text = QStringLiteral("Settings"), .iconName = QStringLiteral("settings")}}, {});
    flush();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->testAttribute(Qt::WA_TranslucentBackground));
    // The panel is a rectangle inside the menu's window, so it and the anchor are both mapped to
    // the screen before they are compared.
    const QRect panel(menu->mapToGlobal(menu->panelRect().topLeft()), menu->panelRect().size());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_EQ(panel.right(), anchorRect.right());
    // QRect::bottom() is the last row inside the rectangle, so one more means directly below the
    // anchor, with no gap.
    EXPECT_EQ(panel.top(), anchorRect.bottom() + 1);
    // The entry lies inside the panel, not on its edge.
    const QRect entry = menu->actionGeometry(menu->actions().at(0));
    EXPECT_TRUE(menu->panelRect().contains(entry)) << entry.x() << "," << entry.y();
    QImage image(menu->size(), QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so whatever the menu leaves unpainted keeps an alpha below 255
    // at the corner.
    image.fill(Qt::transparent);
    menu->render(&image);
    EXPECT_LT(image.pixelColor(menu->panelRect().topLeft()).alpha(), 255) << "rounded corner";
    EXPECT_EQ(image.pixelColor(menu->panelRect().center()).alpha(), 255);
    menu->close();
    flush();
}
