/*
 * Checks the application style sheet built from a theme: that Qt accepts it, that its placeholders
 * are filled in, and that its property selectors really colour widgets. Most fixture tests call
 * applyTheme, which changes application-wide state, then render widgets off screen with grab() and
 * read pixels or collected Qt warnings. The fixture clears the sheet after its tests so that one
 * theme does not leak into the next test. The StyleImages tests need no fixture: they write the
 * indicator images into temporary folders and check sizes, colours, file counts and reuse of the
 * cached folder.
 */
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "theme/style_images.h"
#include "theme/style_sheet.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Holds a function rather than a finished ThemeData, so a theme is built inside the running test
// and not during static initialisation, before QApplication exists. The name only labels failures.
struct NamedTheme {
    const char *name;
    std::function<ThemeData()> build;
};

const NamedTheme kThemes[] = {
    {"light", AppTheme::lightTheme},       {"dark", AppTheme::darkTheme},
    {"sarRed", AppTheme::sarRedTheme},     {"sarGreen", AppTheme::sarGreenTheme},
    {"sarNavyBlue", AppTheme::sarNavyBlueTheme},
};

// A Qt message handler is a plain function pointer with no user data, so the collected text has to
// live in a global shared by every WarningCapture.
QStringList g_messages;

void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings and anything more severe are kept; debug and info output is dropped, so ordinary
    // logging cannot fail a test that expects an empty list. Kept messages are not forwarded to
    // the previous handler.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
}

// Collects the warnings written while it lives.
class WarningCapture {
public:
    // The old handler is saved by the same call that installs the new one, and the destructor puts
    // it back. Captures must not be nested: the inner one would empty the list the outer one is
    // still filling.
    WarningCapture() : m_previous(qInstallMessageHandler(collectMessages)) { g_messages.clear(); }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    // Refers to the shared list, not to a copy, so the next capture empties what this returned.
    const QStringList &messages() const { return g_messages; }

private:
    QtMessageHandler m_previous;
};

template <typename W>
W *add(QLayout *layout, W *widget, const char *property = nullptr, const QVariant &value = {})
{
    // The property is set before the widget can be polished, because Qt matches selectors such as
    // [variant="filled"] at polish time and does not match them again when a dynamic property
    // changes later.
    if (property)
        widget->setProperty(property, value);
    // Adding to a layout that is installed on a widget also gives the new widget that parent,
    // which then owns it. The typed pointer is returned so that callers can chain a further
    // setter.
    layout->addWidget(widget);
    return widget;
}

// One of every widget and property the style sheet knows.
std::unique_ptr<QWidget> gallery()
{
    // The page owns everything created below, directly or through nested frames, so destroying the
    // returned pointer frees the whole gallery.
    auto page = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(page.get());
    auto *bar = add(layout, new QFrame, "appBar", true);
    auto *barLayout = new QVBoxLayout(bar);
    add(barLayout, new QLabel(QStringLiteral("Title")), "appBarTitle", true);
    add(barLayout, new QToolButton);
    add(layout, new QPushButton(QStringLiteral("Raised")));
    for (const char *variant : {"filled", "tonal", "outlined", "text"})
        add(layout, new QPushButton(QString::fromLatin1(variant)), "variant", QString::fromLatin1(variant));
    auto *chip = add(layout, new QPushButton(QStringLiteral("Chip")), "chip", true);
    // The order matters: QAbstractButton ignores setChecked while the button is not checkable, and
    // the checked chip rule would go unused.
    chip->setCheckable(true);
    chip->setChecked(true);
    add(layout, new QLineEdit, "error", true);
    add(layout, new QLineEdit)->setEnabled(false);
    add(layout, new QTextEdit);
    add(layout, new QSpinBox);
    add(layout, new QDoubleSpinBox);
    add(layout, new QComboBox)->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    add(layout, new QCheckBox(QStringLiteral("Check")))->setTristate(true);
    add(layout, new QCheckBox(QStringLiteral("Switch")), "switch", true)->setChecked(true);
    add(layout, new QRadioButton(QStringLiteral("Radio")));
    add(layout, new QSlider(Qt::Horizontal));
    add(layout, new QSlider(Qt::Vertical));
    auto *tabs = add(layout, new QTabBar);
    tabs->addTab(QStringLiteral("One"));
    tabs->addTab(QStringLiteral("Two"));
    auto *navigation = add(layout, new QFrame, "navigationBar", true);
    auto *bottomTabs = add(new QVBoxLayout(navigation), new QTabBar, "navigation", QStringLiteral("bottom"));
    bottomTabs->addTab(QStringLiteral("Messages"));
    auto *list = add(layout, new QListWidget);
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    list->setCurrentRow(0);
    add(layout, new QScrollBar(Qt::Vertical));
    add(layout, new QProgressBar)->setValue(40);
    auto *card = add(layout, new QFrame, "card", true);
    add(new QVBoxLayout(card), new QLabel(QStringLiteral("Card")), "textStyle", QStringLiteral("title"));
    auto *sheet = add(layout, new QFrame, "bottomSheet", true);
    add(new QVBoxLayout(sheet), new QFrame, "sheetHandle", true);
    add(layout, new QFrame, "divider", true);
    add(layout, new QLabel(QStringLiteral("Muted")), "muted", true);
    for (const char *color : {"default", "red", "green", "orange", "blue"}) {
        auto *transient = add(layout, new QFrame, "transientBar", QString::fromLatin1(color));
        auto *transientLayout = new QVBoxLayout(transient);
        add(transientLayout, new QLabel(QStringLiteral("Bar")));
        add(transientLayout, new QPushButton(QStringLiteral("Action")));
    }
    // A menu is a popup window, so it is parented to the page for ownership only and stays out of
    // the layout.
    auto *menu = new QMenu(page.get());
    menu->addAction(QStringLiteral("Item"));
    menu->addSeparator();
    return page;
}

class StyleSheet : public ::testing::Test {
protected:
    // The sheet belongs to the application object and outlives a test's widgets, so it has to be
    // removed explicitly.
    void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_F(StyleSheet, EveryThemesSheetIsAcceptedWhileAllItsWidgetsAreShown)
{
    for (const NamedTheme &theme : kThemes) {
        SCOPED_TRACE(theme.name);
        // Installed before the theme is applied and destroyed at the end of the pass, so warnings
        // from applying, building and painting all count, and each theme starts with an empty
        // list.
        WarningCapture capture;
        applyTheme(theme.build());
        auto page = gallery();
        page->resize(480, 1600);
        // grab() polishes, lays out and paints the page with its children without opening a
        // window; this is where the rules are resolved and their images loaded.
        page->grab();
        QApplication::processEvents();
        EXPECT_TRUE(capture.messages().isEmpty()) << capture.messages().join(QLatin1Char('\n')).toStdString();
    }
}

// A broken rule is what the capture would catch.
TEST_F(StyleSheet, BrokenSheetIsReported)
{
    WarningCapture capture;
    // The closing brace is left out on purpose. This is the control for the test above: if Qt's
    // warning did not reach the capture, an empty list there would prove nothing.
    qApp->setStyleSheet(QStringLiteral("QPushButton { color: red; "));
    QPushButton button;
    // Qt parses the application sheet when it first styles a widget, so without a rendered button
    // the warning might not be raised.
    button.grab();
    EXPECT_FALSE(capture.messages().filter(QStringLiteral("Could not parse")).isEmpty());
}

TEST_F(StyleSheet, EveryValueIsFilledIn)
{
    for (const NamedTheme &theme : kThemes) {
        const QString sheet = buildStyleSheet(theme.build(), QStringLiteral("/images"));
        // An "@" left in the result means a placeholder was not replaced. The folder is only
        // pasted into url(...) text here, so "/images" does not have to exist.
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << theme.name;
        EXPECT_TRUE(sheet.contains(QStringLiteral("url(\"/images/switch_on.png\")"))) << theme.name;
        EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}'))) << theme.name;
    }
}

// Gives the widget a size large enough for its middle to lie clear of borders and rounded corners.
// The position comes from the image, not the widget, because grab() returns device pixels: 160 by
// 80 is sampled at (80, 40) at scale 1 and at (160, 80) at scale 2.
QColor centreOf(QWidget &widget)
{
    widget.resize(160, 80);
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The properties reach the widgets: each surface shows its theme colour in its middle.
TEST_F(StyleSheet, PropertiesGiveWidgetsTheirThemeColours)
{
    for (const NamedTheme &named : kThemes) {
        SCOPED_TRACE(named.name);
        const ThemeData theme = named.build();
        const bw::ColorScheme &s = theme.colorScheme;
        applyTheme(theme);
        const auto frame = [](const char *property, const QVariant &value) {
            auto widget = std::make_unique<QFrame>();
            widget->setProperty(property, value);
            return widget;
        };
        // A null property gives a plain push button, which is how the raised style is selected.
        // The buttons carry no text, as a glyph in the middle would spoil the sampled colour.
        const auto button = [](const char *property, const QVariant &value) {
            auto widget = std::make_unique<QPushButton>();
            if (property)
                widget->setProperty(property, value);
            return widget;
        };
        std::vector<std::pair<std::unique_ptr<QWidget>, QColor>> cases;
        cases.emplace_back(frame("card", true), theme.card.color);
        cases.emplace_back(frame("appBar", true), theme.appBar.background);
        cases.emplace_back(frame("bottomSheet", true), s.surfaceContainerLow);
        cases.emplace_back(frame("transientBar", QStringLiteral("default")), s.inverseSurface);
        // The four named bar colours are constants, expected to be the same under every theme,
        // while the "default" bar follows the scheme.
        cases.emplace_back(frame("transientBar", QStringLiteral("red")), QColor(0xD3, 0x2F, 0x2F));
        cases.emplace_back(frame("transientBar", QStringLiteral("green")), QColor(0x2E, 0x7D, 0x32));
        cases.emplace_back(frame("transientBar", QStringLiteral("orange")), QColor(0xF5, 0x7C, 0x00));
        cases.emplace_back(frame("transientBar", QStringLiteral("blue")), QColor(0x15, 0x65, 0xC0));
        cases.emplace_back(button(nullptr, {}), theme.raisedButton.background);
        cases.emplace_back(button("variant", QStringLiteral("filled")), s.primary);
        cases.emplace_back(button("variant", QStringLiteral("tonal")), s.secondaryContainer);
        auto chip = button("chip", true);
        chip->setCheckable(true);
        chip->setChecked(true);
        cases.emplace_back(std::move(chip), s.secondaryContainer);
        cases.emplace_back(std::make_unique<QLineEdit>(), theme.input.fill);
        // Comparing name() compares "#rrggbb" text, which leaves alpha out and gives readable
        // failures.
        for (auto &[widget, expected] : cases)
            EXPECT_EQ(centreOf(*widget).name(), expected.name()) << widget->metaObject()->className();
    }
}

// A field theme's dialog over its dimmed page is outlined in the theme's card line; the blue
// themes' dialogs keep the kit's own shadowed card.
TEST_F(StyleSheet, FieldThemeDialogsAreOutlined)
{
    for (const NamedTheme &named : kThemes) {
        SCOPED_TRACE(named.name);
        const ThemeData theme = named.build();
        applyTheme(theme);
        QWidget host;
        host.resize(400, 400);
        bw::ui::Dialog *dialog = bw::ui::Dialog::open(&host, {.title = QStringLiteral("Clear All Data")}, {});
        host.show();
        QCoreApplication::processEvents();
        QWidget *card = dialog->findChild<QWidget *>(QStringLiteral("bwDialogCard"));
        ASSERT_NE(card, nullptr);
        const QImage image = card->grab().toImage();
        // The leftmost pixel at half height lies on the straight part of the edge, away from the
        // corners, so an outline shows there in its full colour.
        const QColor edge = image.pixelColor(0, image.height() / 2);
        // The border is optional. Without one there is no exact edge colour to expect, so the test
        // only rules out an outline in the primary colour.
        if (theme.card.border)
            EXPECT_EQ(edge.name(), theme.card.border->name());
        else
            EXPECT_NE(edge.name(), theme.colorScheme.primary.name());
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).name(),
                  theme.colorScheme.surfaceContainerHigh.name());
    }
}

// Rows laid out before the style sheet polished the view (a row selected while the view had no
// parent yet) are laid out again with their padding.
TEST_F(StyleSheet, ListRowsGetTheirPaddedHeightEvenWhenSelectedBeforeBeingShown)
{
    applyTheme(AppTheme::darkTheme());
    QWidget page;
    // Lets show() run the real polish and layout steps without putting a window on the screen.
    page.setAttribute(Qt::WA_DontShowOnScreen);
    // Built apart and then placed on the page, as page builders do.
    auto *list = new QListWidget;
    list->addItems({QStringLiteral("Team Alpha"), QStringLiteral("Team Bravo")});
    list->setCurrentRow(1);
    (new QVBoxLayout(&page))->addWidget(list);
    page.resize(300, 200);
    page.show();
    QApplication::processEvents();
    const int rowHeight = list->sizeHintForRow(0);
    // The row must exceed the bare text height by more than 16 pixels, which an unpadded row would
    // not.
    EXPECT_GT(rowHeight, list->fontMetrics().height() + 16);
    // The size hint alone could be right while the stored layout is stale. The second row starting
    // exactly one padded row down shows that the items were really placed again.
    EXPECT_EQ(list->visualItemRect(list->item(1)).top(), rowHeight);
}

TEST_F(StyleSheet, ApplyingAThemeSetsPaletteAndThemeState)
{
    const ThemeData theme = AppTheme::sarNavyBlueTheme();
    applyTheme(theme);
    EXPECT_TRUE(bw::ThemeState::instance().scheme() == theme.colorScheme);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme.pageBackground);
    // While a sheet is set, Qt wraps the application style in its own style sheet style. Clearing
    // the sheet first lets name() report the base style underneath.
    qApp->setStyleSheet(QString());
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST_F(StyleSheet, ThemeSwitchOnAShownWindowFadesOutTheOldLook)
{
    applyTheme(AppTheme::lightTheme());
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 100);
    window.show();
    applyTheme(AppTheme::darkTheme(), &window);
    // The window has no labels of its own, so any QLabel child found is the cover holding the old
    // look. The count is taken afresh on each call.
    const auto covers = [&window] { return window.findChildren<QLabel *>().size(); };
    // Checked before the event loop runs again, so the fade cannot have finished yet.
    EXPECT_EQ(covers(), 1);
    // qWaitFor keeps processing events, which the fade needs to advance, and gives up after 5
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return covers() == 0; }, 5000));
}

TEST(StyleImages, EveryImageIsDrawnAtBothDensities)
{
    QTemporaryDir dir;
    const ThemeData theme = AppTheme::sarGreenTheme();
    ASSERT_TRUE(writeStyleImages(theme, dir.filePath(QStringLiteral("images"))));
    const QImage on(styleImagePath(dir.filePath(QStringLiteral("images")), StyleImage::checkOn));
    ASSERT_FALSE(on.isNull());
    EXPECT_EQ(on.size(), QSize(18, 18));
    EXPECT_EQ(on.pixelColor(2, 2), theme.colorScheme.primary);
    // The "@2x" suffix is Qt's naming rule for high-density variants: the same 18 by 18 image
    // drawn at 36 by 36 pixels.
    const QImage on2x(dir.filePath(QStringLiteral("images/check_on@2x.png")));
    EXPECT_EQ(on2x.size(), QSize(36, 36));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("images"))).entryList({QStringLiteral("*.png")}).size(), 34);
    // The folder name follows the colours.
    EXPECT_EQ(styleImageFolderName(theme), styleImageFolderName(AppTheme::sarGreenTheme()));
    EXPECT_NE(styleImageFolderName(theme), styleImageFolderName(AppTheme::sarRedTheme()));
}

TEST(StyleImages, TheCachedFolderIsWrittenOnceAndKeptApartPerTheme)
{
    QTemporaryDir cache;
    const ThemeData green = AppTheme::sarGreenTheme();
    const QString folder = cachedStyleImageFolder(green, cache.path());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png")}).size(), 34);
    EXPECT_EQ(QImage(styleImagePath(folder, StyleImage::checkOn)).pixelColor(2, 2), green.colorScheme.primary);

    // A later start finds the folder and writes nothing.
    const QString checkOn = styleImagePath(folder, StyleImage::checkOn);
    // The deleted file serves as a marker: had the second call written the folder again,
    // check_on.png would be back.
    QFile::remove(checkOn);
    EXPECT_EQ(cachedStyleImageFolder(AppTheme::sarGreenTheme(), cache.path()), folder);
    EXPECT_FALSE(QFileInfo::exists(checkOn));

    const QString red = cachedStyleImageFolder(AppTheme::sarRedTheme(), cache.path());
    EXPECT_NE(red, folder);
    // Only directories are counted, so this also shows that no temporary folder is left beside the
    // two theme folders.
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    // A folder that cannot be made gives none.
    QFile blocker(cache.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(cachedStyleImageFolder(green, blocker.fileName()).isEmpty());
}

} // namespace
