// "theme": one page with a piece of every themed component, to judge a theme at a glance.

#include "page_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets a dynamic property and hands the same widget back with its own type, so a call can sit
// inside addWidget or initialise a variable. A style sheet selector picks the look from the
// property. The property is set right after construction, before the widget is first polished; a
// change made to a shown widget would need the style polished again to take effect.
template <typename W>
W *styled(W *widget, const char *property, const QVariant &value)
{
    widget->setProperty(property, value);
    return widget;
}

// Makes a label without a parent; the layout it is added to supplies one. With no style name the
// textStyle property stays unset, so a selector on that property passes the label by.
QLabel *label(const QString &text, const char *style = nullptr)
{
    auto *l = new QLabel(text);
    // QLabel otherwise guesses the format from the content, and text that looks like markup would
    // be rendered as such.
    l->setTextFormat(Qt::PlainText);
    if (style)
        l->setProperty("textStyle", QString::fromLatin1(style));
    return l;
}

// A bare container whose layout adds no margins of its own.
template <typename Layout>
std::pair<QWidget *, Layout *> container()
{
    // The layout belongs to the widget, so both pointers in the returned pair stay valid as long
    // as the widget lives. The widget itself has no parent until the caller puts it in a layout,
    // which is why callers fill the layout and return only the widget.
    auto *widget = new QWidget;
    auto *layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return {widget, layout};
}

// The title takes all spare width, which pushes the two tool buttons to the edges. Its text is
// centred in the space between them, so it is in the middle of the bar only while both buttons are
// equally wide.
QWidget *appBar()
{
    auto *bar = styled(new QFrame, "appBar", true);
    bar->setFixedHeight(64);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton;
    back->setText(QStringLiteral("←"));
    auto *more = new QToolButton;
    more->setText(QStringLiteral("⋮"));
    auto *title = styled(label(QStringLiteral("Brimwave SAR")), "appBarTitle", true);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(back);
    layout->addWidget(title, 1);
    layout->addWidget(more);
    return bar;
}

// The first button carries no variant property and so shows the look of an unmarked push button;
// the next three differ from it in that property alone.
QWidget *buttons()
{
    auto [row, layout] = container<QHBoxLayout>();
    layout->addWidget(new QPushButton(QStringLiteral("Raised")));
    layout->addWidget(styled(new QPushButton(QStringLiteral("Filled")), "variant", QStringLiteral("filled")));
    layout->addWidget(styled(new QPushButton(QStringLiteral("Outlined")), "variant", QStringLiteral("outlined")));
    layout->addWidget(styled(new QPushButton(QStringLiteral("Text")), "variant", QStringLiteral("text")));
    auto *disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    // The stretch takes the spare width; without it the buttons would share that width and grow.
    layout->addStretch();
    return row;
}

QWidget *chips()
{
    auto [row, layout] = container<QHBoxLayout>();
    const QString names[] = {QStringLiteral("Found person"), QStringLiteral("Fire"), QStringLiteral("Staging area"),
                             QStringLiteral("Object")};
    // The bound has to match the number of names above: a fifth name would not appear without
    // raising it, and a removed one would be read past the end of the array.
    for (int i = 0; i < 4; ++i) {
        auto *chip = styled(new QPushButton(names[i]), "chip", true);
        chip->setCheckable(true);
        // Index 1 is "Fire", so one chip shows the checked look beside three unchecked ones.
        chip->setChecked(i == 1);
        layout->addWidget(chip);
    }
    layout->addStretch();
    return row;
}

// Puts the states of a line edit under each other: empty with a placeholder, filled, and marked as
// wrong.
QWidget *inputs()
{
    auto [box, layout] = container<QVBoxLayout>();
    auto *name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("Marker name"));
    layout->addWidget(name);
    auto *filled = new QLineEdit(QStringLiteral("46.05140, 14.50600"));
    layout->addWidget(filled);
    // The error look comes from the property alone. No validator looks at the text, so typing a
    // correct number would leave the mark in place.
    auto *wrong = styled(new QLineEdit(QStringLiteral("868.4x")), "error", true);
    layout->addWidget(wrong);
    auto *row = new QHBoxLayout;
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Decimal degrees"), QStringLiteral("UTM")});
    auto *spin = new QSpinBox;
    // The range comes before the value because setValue clamps to the range in force at that
    // moment. 20 fits the default range too, but a value above 99 would be cut if the two lines
    // were swapped.
    spin->setRange(0, 30);
    spin->setValue(20);
    spin->setSuffix(QStringLiteral(" dBm"));
    row->addWidget(combo, 1);
    row->addWidget(spin);
    // The row has no parent widget until this call, which also makes the combo box and spin box
    // children of the box.
    layout->addLayout(row);
    return box;
}

// The two radio buttons end up with the same parent, which makes them exclude each other without a
// button group: picking "Dark" clears "Light". The check boxes beside them stay independent.
QWidget *toggles()
{
    auto [box, layout] = container<QVBoxLayout>();
    auto *row = new QHBoxLayout;
    auto *check = new QCheckBox(QStringLiteral("Simple mode"));
    check->setChecked(true);
    row->addWidget(check);
    row->addWidget(new QCheckBox(QStringLiteral("Unchecked")));
    auto *radio = new QRadioButton(QStringLiteral("Light"));
    radio->setChecked(true);
    row->addWidget(radio);
    row->addWidget(new QRadioButton(QStringLiteral("Dark")));
    row->addStretch();
    layout->addLayout(row);
    auto *switchRow = new QHBoxLayout;
    // A switch is an ordinary check box with a property for the style to draw it by; its state and
    // signals are those of QCheckBox.
    auto *on = styled(new QCheckBox(QStringLiteral("Location tracking")), "switch", true);
    on->setChecked(true);
    switchRow->addWidget(on);
    switchRow->addWidget(styled(new QCheckBox(QStringLiteral("Background")), "switch", true));
    switchRow->addStretch();
    layout->addLayout(switchRow);
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(35);
    layout->addWidget(slider);
    auto *progress = new QProgressBar;
    // The default range of a progress bar is 0 to 100, so this reads as 60 %.
    progress->setValue(60);
    layout->addWidget(progress);
    return box;
}

// A tab bar without pages: it can be clicked, but nothing here listens to it. The first tab added
// becomes the current one, so "Messages" shows the selected look.
QWidget *tabs()
{
    auto *bar = new QTabBar;
    bar->addTab(QStringLiteral("Messages"));
    bar->addTab(QStringLiteral("Contacts"));
    bar->addTab(QStringLiteral("Map"));
    bar->setExpanding(true);
    return bar;
}

QWidget *list()
{
    auto *view = new QListWidget;
    view->addItems({QStringLiteral("Team Alpha · 2 min ago"), QStringLiteral("Repeater Krvavec · 15 min ago"),
                    QStringLiteral("Room Base · 1 h ago"), QStringLiteral("Team Bravo · just now")});
    // Rows count from 0, so the repeater entry shows the selected look between unselected
    // neighbours.
    view->setCurrentRow(1);
    // Four rows at 44 pixels give 176. The height is fixed because a list view's own size hint
    // does not follow its number of rows; a fifth entry needs the factor raised or the list
    // scrolls.
    view->setFixedHeight(4 * 44);
    return view;
}

// Text roles are marked in two ways here: the heading by the textStyle value passed to label(),
// the delivery line by a separate muted property.
QWidget *card()
{
    auto *frame = styled(new QFrame, "card", true);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(label(QStringLiteral("Found person"), "title"));
    layout->addWidget(label(QStringLiteral("46.05140, 14.50600 · 320 m NE")));
    layout->addWidget(styled(label(QStringLiteral("Sent by Team Alpha, delivered")), "muted", true));
    auto *actions = new QHBoxLayout;
    // The stretch comes before the button and so pushes it to the right edge.
    actions->addStretch();
    actions->addWidget(styled(new QPushButton(QStringLiteral("Show on map")), "variant", QStringLiteral("text")));
    layout->addLayout(actions);
    return frame;
}

// Builds one bar for each pair in the table. The first half of a pair becomes the value of the
// transientBar property, so it is a key for the style sheet and not a colour that Qt parses; a new
// key needs a matching rule there to look different.
QWidget *transientBars()
{
    auto [box, layout] = container<QVBoxLayout>();
    const std::pair<const char *, QString> bars[] = {
        {"default", QStringLiteral("Advert sent")},
        {"red", QStringLiteral("Error: Not connected to device")},
        {"green", QStringLiteral("Location permission granted")},
        {"orange", QStringLiteral("All data cleared")},
        {"blue", QStringLiteral("Location permission already granted")},
    };
    for (const auto &[color, text] : bars) {
        auto *bar = styled(new QFrame, "transientBar", QString::fromLatin1(color));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 4, 8, 4);
        row->addWidget(label(text), 1);
        row->addWidget(new QPushButton(QStringLiteral("Undo")));
        layout->addWidget(bar);
    }
    return box;
}

// The sheet is a plain frame in the page's layout, so it neither slides in nor blocks the rest of
// the page as a modal sheet would.
QWidget *bottomSheet()
{
    auto *sheet = styled(new QFrame, "bottomSheet", true);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 12, 24, 24);
    auto *handle = styled(new QFrame, "sheetHandle", true);
    // The alignment keeps the handle at its own width in the middle; without it the layout would
    // stretch it across the sheet.
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(label(QStringLiteral("Connect to a radio"), "headline"));
    layout->addWidget(styled(label(QStringLiteral("Scanning for Brimwave radios nearby…")), "muted", true));
    layout->addWidget(styled(new QFrame, "divider", true));
    layout->addWidget(label(QStringLiteral("BW-Node 4F2A · −62 dBm")));
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(styled(new QPushButton(QStringLiteral("Cancel")), "variant", QStringLiteral("text")));
    actions->addWidget(styled(new QPushButton(QStringLiteral("Connect")), "variant", QStringLiteral("filled")));
    layout->addLayout(actions);
    return sheet;
}

// The frame and the tab bar in it carry separate properties. The one on the tab bar tells it apart
// from the bar made by tabs(), which has none, so the two can look different though both are
// QTabBar.
QWidget *bottomNavigation()
{
    auto *bar = styled(new QFrame, "navigationBar", true);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tabs = styled(new QTabBar, "navigation", QStringLiteral("bottom"));
    tabs->addTab(QStringLiteral("Messages"));
    tabs->addTab(QStringLiteral("Contacts"));
    tabs->addTab(QStringLiteral("Map"));
    tabs->setExpanding(true);
    layout->addWidget(tabs);
    return bar;
}

// Stacks the app bar, the tabs, two columns and the bottom navigation. Nothing here applies a
// theme: the context is read for the caption only, so the style has to be in force from outside.
// The helpers return widgets without parents, and the layouts hand them all to the page, which the
// returned pointer owns.
std::unique_ptr<QWidget> buildThemeSample(const PageContext &context)
{
    auto page = std::make_unique<QWidget>();
    // A plain QWidget placed inside another one paints no background of its own; with this it
    // fills itself with its palette's window colour.
    page->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(page.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar());
    outer->addWidget(tabs());

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(24);
    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    // The name comes from the chosen mode and the suffix from the colour scheme in use, so the
    // caption tells which brightness the mode led to.
    left->addWidget(label(QStringLiteral("Theme: ") + appThemeModeName(context.mode)
                              + (context.theme.colorScheme.dark ? QStringLiteral(" (dark)") : QStringLiteral(" (light)")),
                          "title"));
    left->addWidget(buttons());
    left->addWidget(chips());
    left->addWidget(inputs());
    left->addWidget(toggles());
    left->addWidget(card());
    // Takes the height left over, so the pieces above stay together at the top.
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->setSpacing(12);
    right->addWidget(label(QStringLiteral("Contacts"), "title"));
    right->addWidget(list());
    right->addWidget(transientBars());
    // Placed before the sheet, this stretch pushes it down to the foot of the column, next to the
    // navigation bar.
    right->addStretch();
    right->addWidget(bottomSheet());
    // Equal factors give equal widths where the contents' minimum sizes allow it: 1100 less two
    // margins of 16 and the gap of 24 leaves 1044, so 522 for each column.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    outer->addLayout(columns, 1);
    outer->addWidget(bottomNavigation());
    return page;
}

// The constant is there for its initialiser, which enters the page in the registry before main
// runs. The size is the one the 522-pixel columns follow from.
const bool registered = registerPage(QStringLiteral("theme"), QSize(1100, 900), buildThemeSample);

} // namespace
