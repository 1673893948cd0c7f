// Shows every part of the UI kit in one window. With an output path it renders the window
// offscreen to that PNG and exits:
//   ui_kit_demo [--dark | --theme MODE] [--tall | --wide] [--sheet | --dialog | --choice] [out.png]
// Without --theme the kit shows on its own (the baseline colour scheme, light or --dark, and the
// stock style); --theme applies one of the application's themes (light, dark, sarRed, sarGreen,
// sarNavyBlue) with its palette and style sheet. --tall makes the window high enough to show the
// whole page without scrolling; --wide gives it the application window's 1280 by 720.
#include "scheme/color_scheme.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "ui/app_bar.h"
#include "ui/badge.h"
#include "ui/bottom_nav_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/card.h"
#include "ui/chip.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/divider.h"
#include "ui/floating_action_button.h"
#include "ui/icon_view.h"
#include "ui/list_tile.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/popup_menu.h"
#include "ui/scaffold.h"
#include "ui/slider.h"
#include "ui/switch.h"
#include "ui/text_field.h"
#include "ui/transient_bar.h"
#include "ui/typography.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPalette>
#include <QScrollArea>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>

using namespace bw::ui;

namespace {

// A palette from the colour scheme, enough for the stock widgets inside the kit (line edits,
// scroll bars) to match; the application's themes build their own.
QPalette paletteFor(const bw::ColorScheme &s)
{
    // setColor without a colour group sets the active, inactive and disabled groups alike, so
    // stock widgets get no dimmed text from this palette when disabled.
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerHighest);
    p.setColor(QPalette::AlternateBase, s.surfaceContainer);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Mid, s.outline);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Light, s.surfaceContainerLowest);
    return p;
}

// The colour is read from the scheme in force at the time of the call, so main has to set the
// theme before it builds the page.
PlainLabel *sectionHeader(const QString &text, QWidget *parent)
{
    PlainLabel *label = makeLabel(text, TextStyle::titleSmall, parent, true);
    label->setTextColor(scheme().primary);
    label->setContentsMargins(16, 12, 16, 4);
    return label;
}

// Puts the given widgets side by side and makes the holder their parent, so they can be created
// without one. The caller still has to add the returned holder to a layout; the parent alone gives
// it no place.
QWidget *row(QWidget *parent, const QList<QWidget *> &widgets, int spacing = 8)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets) {
        w->setParent(holder);
        layout->addWidget(w);
    }
    // Takes the width left over, so the widgets stay together at the left.
    layout->addStretch(1);
    return holder;
}

// Fills one long column and returns it in a scroll area that has no parent yet; buildHome passes
// it on to the scaffold. The widgets are set to fixed states and nothing is connected to them, so
// a click changes at most the widget itself.
QWidget *buildBody()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column follow the width of the viewport; otherwise it would stay at its own size
    // hint. With the horizontal bar off, content that cannot shrink enough is cut at the right
    // edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    // The 96 pixels at the foot let the last card scroll up clear of the lower edge, where
    // anything laid over the body would cover it.
    layout->setContentsMargins(0, 0, 0, 96);
    layout->setSpacing(2);

    layout->addWidget(sectionHeader(QStringLiteral("Chips and badges"), column));
    // The filter chips join no button group, so each can be selected regardless of the other.
    auto *team = new Chip(QStringLiteral("Team"), Chip::Kind::filter);
    team->setSelected(true);
    auto *repeaters = new Chip(QStringLiteral("Repeaters"), Chip::Kind::filter);
    auto *share = new Chip(QStringLiteral("Share"), Chip::Kind::action);
    share->setIconName(QStringLiteral("share"), bw::ui::material::blue());
    auto *badge = new Badge;
    // A count of one digit and, below, one of three, to see the badge at different text lengths.
    badge->setCount(7);
    auto *bigBadge = new Badge;
    bigBadge->setCount(250);
    layout->addWidget(row(column, {team, repeaters, share, badge, bigBadge}));
    auto *fire = new Chip(QStringLiteral("Fire"), Chip::Kind::choice);
    auto *found = new Chip(QStringLiteral("Found person"), Chip::Kind::choice);
    auto *staging = new Chip(QStringLiteral("Staging"), Chip::Kind::choice);
    // A button group is exclusive by default, which makes the three chips a single choice:
    // selecting one clears the one before. The group does not own its buttons; it lives as long as
    // the column.
    auto *group = new QButtonGroup(column);
    for (Chip *chip : {fire, found, staging})
        group->addButton(chip);
    // Selected after the chips have joined the group, so the group already knows them all when the
    // choice is made.
    found->setSelected(true);
    layout->addWidget(row(column, {fire, found, staging}));

    layout->addWidget(new Divider(column));
    layout->addWidget(sectionHeader(QStringLiteral("List tiles"), column));
    auto *simple = new ListTile(QStringLiteral("Simple mode"), QStringLiteral("Hide advanced radio controls"), column);
    simple->setLeadingIcon(QStringLiteral("visibility_off"));
    simple->useSwitch()->setChecked(true);
    layout->addWidget(simple);
    auto *theme = new ListTile(QStringLiteral("Theme"), QStringLiteral("Auto (System)"), column);
    theme->setLeadingIcon(QStringLiteral("palette"));
    theme->setTrailingIcon(QStringLiteral("chevron_right"));
    layout->addWidget(theme);
    auto *permission = new ListTile(QStringLiteral("Location permission"),
                                    QStringLiteral("Permission denied - tap to request"), column);
    permission->setLeadingIcon(QStringLiteral("location_on"));
    // The colour applies to this tile's second line only, to set the warning apart from the plain
    // subtitles above.
    permission->setSubtitleColor(bw::ui::material::orange());
    permission->setTrailingIcon(QStringLiteral("chevron_right"));
    layout->addWidget(permission);

    layout->addWidget(new Divider(column));
    layout->addWidget(sectionHeader(QStringLiteral("Inputs"), column));
    auto *distance = new Slider(column);
    // From 1 to 50 there are 49 whole units, the number given as the third argument; a change to
    // either end needs that number changed too.
    distance->setRange(1, 50, 49);
    distance->setValue(12);
    // The 12 in the text is typed in to match the value above. No signal links them, so moving the
    // slider leaves the text as it is.
    auto *distanceRow = row(column, {makeLabel(QStringLiteral("Broadcast after moving 12 m")), distance});
    layout->addWidget(distanceRow);
    auto *name = new TextField(column);
    name->setLabel(QStringLiteral("Mesh network name"));
    // The helicopter is one grapheme but two UTF-16 units: the name counts 12 towards the limit of
    // 32, while QString::size() gives 13.
    name->setText(QStringLiteral("Team Alpha 🚁"));
    name->setHelperText(QStringLiteral("Name broadcast in the mesh"));
    name->setMaxGraphemes(32);
    name->setContentsMargins(16, 4, 16, 4);
    layout->addWidget(name);
    auto *notes = new TextField(column, TextField::Mode::multiLine);
    notes->setPlaceholder(QStringLiteral("Notes"));
    // The thumb and its skin tone are two code points and four UTF-16 units but a single grapheme,
    // so this text counts 22 towards the limit and has a size() of 25.
    notes->setText(QStringLiteral("Found near the river 👍🏽"));
    notes->setMaxGraphemes(100);
    // The error is set by hand to show its look next to filled text; it does not come from a check
    // of the content.
    notes->setErrorText(QStringLiteral("Notes are required"));
    notes->setContentsMargins(16, 4, 16, 4);
    layout->addWidget(notes);

    layout->addWidget(new Divider(column));
    layout->addWidget(sectionHeader(QStringLiteral("Buttons and progress"), column));
    auto *connect = new Button(QStringLiteral("Connect"), Button::Variant::filled);
    connect->setIconName(QStringLiteral("bluetooth"));
    auto *tonal = new Button(QStringLiteral("Retry"), Button::Variant::tonal);
    auto *outlined = new Button(QStringLiteral("Skip"), Button::Variant::outlined);
    layout->addWidget(row(column, {connect, tonal, outlined}));
    auto *clear = new Button(QStringLiteral("Clear all data"), Button::Variant::outlined);
    clear->setIconName(QStringLiteral("delete"));
    clear->setColor(bw::ui::material::red());
    auto *load = new Button(QStringLiteral("Load sample data"), Button::Variant::elevated);
    // Shows the busy look for good, as nothing here ends it.
    load->setBusy(true);
    auto *disabled = new Button(QStringLiteral("Save"), Button::Variant::filled);
    disabled->setEnabled(false);
    layout->addWidget(row(column, {clear, disabled}));
    layout->addWidget(row(column, {load}));
    auto *spinner = new CircularProgress;
    auto *small = new CircularProgress;
    small->setDiameter(16);
    small->setStrokeWidth(2);
    auto *download = new CircularProgress;
    // This indicator gets a fixed value, while the two before it get none, so both forms can be
    // compared in one row.
    download->setValue(0.62);
    auto *advertise = new IconButton(QStringLiteral("campaign"), QStringLiteral("Advertise"));
    advertise->setVariant(IconButton::Variant::filled);
    advertise->setIconColor(bw::ui::material::blue());
    auto *tonalIcon = new IconButton(QStringLiteral("my_location"), QStringLiteral("Use current location"));
    tonalIcon->setVariant(IconButton::Variant::tonal);
    auto *toggle = new Switch;
    // Uses a gap of 16 in place of the default 8, as round indicators and icon buttons have no
    // label to set them apart.
    layout->addWidget(row(column, {spinner, small, download, advertise, tonalIcon, toggle}, 16));

    layout->addWidget(new Divider(column));
    layout->addWidget(sectionHeader(QStringLiteral("Icons and cards"), column));
    QList<QWidget *> icons;
    // The last name is one that no icon goes by, to show what the view draws for an unknown name.
    for (const char *iconName : {"bluetooth", "map", "message", "people", "settings", "delete", "battery_full",
                                 "signal_cellular_alt", "bluetooth_searching", "no_such_icon"})
        icons.append(new IconView(QString::fromLatin1(iconName), 24));
    layout->addWidget(row(column, icons));
    auto *card = new Card(column);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 14, 16, 16);
    cardLayout->addWidget(makeLabel(QStringLiteral("Device information"), TextStyle::titleLarge, card, true));
    cardLayout->addWidget(makeLabel(QStringLiteral("Model: Brimwave T1000   Firmware: v7"), TextStyle::bodyMedium, card));
    // The tags are part of the sample: bold text in the picture would mean that the label had read
    // markup in what a peer sent.
    cardLayout->addWidget(makeLabel(QStringLiteral("<b>Peer text stays plain</b>"), TextStyle::bodyMedium, card));
    // The column's layout has no side margins, so the card gets its outer spacing from this
    // wrapper. The card's own layout sets only the space inside its edge. Adding the card to the
    // wrapper's layout moves it from the column to the wrapper.
    auto *cardHolder = new QWidget(column);
    auto *holderLayout = new QVBoxLayout(cardHolder);
    holderLayout->setContentsMargins(12, 4, 12, 8);
    holderLayout->addWidget(card);
    layout->addWidget(cardHolder);
    // Takes the spare height in a window higher than the content, so the rows above keep their
    // heights.
    layout->addStretch(1);

    // Called once the column has its layout and content, because a scroll area does not show a
    // widget that gets its layout later. The scroll area now owns the column.
    scroll->setWidget(column);
    return scroll;
}

// Builds the page around buildBody. It has no parent until main pushes it on the navigator, and
// its menu and buttons have no handlers.
QWidget *buildHome()
{
    auto *page = new Scaffold;
    auto *bar = new AppBar(QStringLiteral("Brimwave SAR"));
    bar->setSubtitle(QStringLiteral("UI kit"));
    auto *connect = new IconButton(QStringLiteral("bluetooth"), QStringLiteral("Connect"));
    bar->addActionWidget(connect);
    auto *menu = new MenuButton(QStringLiteral("more_vert"), QStringLiteral("Menu"));
    // The values are what identifies an entry; texts and icons can change without touching them.
    menu->setEntries({{.value = 0, .text = QStringLiteral("Map Management"), .iconName = QStringLiteral("map")},
                      {.value = 1, .text = QStringLiteral("Settings"), .iconName = QStringLiteral("settings")}});
    bar->addActionWidget(menu);
    page->setAppBar(bar);
    page->setBody(buildBody());
    auto *tabs = new BottomNavBar;
    tabs->addTab(QStringLiteral("message"), QStringLiteral("Messages"));
    tabs->addTab(QStringLiteral("people"), QStringLiteral("Contacts"));
    tabs->addTab(QStringLiteral("map"), QStringLiteral("Map"));
    // Tabs count from 0: "Messages" gets a short count, "Contacts" one of three digits, and "Map"
    // is left without any.
    tabs->setBadgeCount(0, 3);
    tabs->setBadgeCount(1, 120);
    page->setBottomBar(tabs);
    page->setFloatingActionButton(new FloatingActionButton(QStringLiteral("add"), QStringLiteral("New")));
    return page;
}

// Returns only the content, without a parent; main hands it to BottomSheet::open, which supplies
// the sheet around it.
QWidget *buildSheet()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    auto *title = makeLabel(QStringLiteral("Map Options"), TextStyle::titleLarge, content, true);
    title->setContentsMargins(24, 0, 24, 8);
    layout->addWidget(title);
    // Holds plain pointers, which is enough because they point to string literals, and those last
    // as long as the program.
    struct Row {
        const char *icon;
        const char *title;
        const char *subtitle;
        bool on;
    };
    // The type is named before each brace list because a range-based for cannot deduce the element
    // type from bare nested braces. The first row is on and the others off, so both switch states
    // show.
    for (const Row &r : {Row{"view_in_ar", "Show Legend", "Marker types and counts", true},
                         Row{"explore", "Rotate Map with Heading", "The map turns with the compass", false},
                         Row{"bug_report", "Show Map Debug Info", "Zoom, centre and tile counts", false},
                         Row{"fullscreen", "Fullscreen Mode", "Hide the bars", false}}) {
        auto *tile = new ListTile(QString::fromUtf8(r.title), QString::fromUtf8(r.subtitle), content);
        tile->setLeadingIcon(QString::fromLatin1(r.icon));
        tile->useSwitch()->setChecked(r.on);
        layout->addWidget(tile);
    }
    return content;
}

} // namespace

// The order matters: the arguments decide the platform, which has to be set before QApplication
// exists, and the theme has to be in force before widgets read their colours. Returns 1 if the
// picture cannot be written, and otherwise 0 or the event loop's result.
int main(int argc, char **argv)
{
    QString output;
    bool dark = false;
    QSize size(420, 860);
    QString themeName;
    QString state;
    // The last option of a kind wins: --tall --wide gives 1280 by 720, and --sheet --dialog opens
    // the dialog. --theme takes the next argument whatever it is; as the last argument it has no
    // value and is ignored, like any unknown option with two dashes. Anything else, even with a
    // single dash, becomes the output path. For the overlays the name after the dashes is kept, so
    // --sheet becomes "sheet".
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--dark"))
            dark = true;
        else if (arg == QLatin1String("--theme") && i + 1 < argc)
            themeName = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--tall"))
            size = QSize(420, 1400);
        else if (arg == QLatin1String("--wide"))
            size = QSize(1280, 720);
        else if (arg == QLatin1String("--sheet") || arg == QLatin1String("--dialog") || arg == QLatin1String("--choice"))
            state = arg.mid(2);
        else if (!arg.startsWith(QLatin1String("--")))
            output = arg;
    }
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first,
    // and the arguments are read by hand for the same reason. A platform already set in the
    // environment is kept. Without an output path the variable is left alone and the window opens
    // on the desktop.
    if (!output.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --dark works on both paths: with a named theme it is passed on as the brightness, without
    // one it picks the dark baseline scheme.
    if (!themeName.isEmpty()) {
        applyTheme(AppTheme::getTheme(AppTheme::themeFromString(themeName), dark ? Brightness::dark : Brightness::light));
    } else {
        // Fusion is drawn by Qt itself, so the stock widgets look alike on all platforms and
        // follow the palette, which native styles may ignore.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        bw::ThemeState::instance().setScheme(baselineScheme(dark));
        // Comes after setScheme because the palette is built from scheme(), and it would otherwise
        // hold the colours from before.
        QApplication::setPalette(paletteFor(scheme()));
    }
    // The picture is taken after a few rounds of events with no waiting, so a running animation
    // would be caught halfway.
    if (!output.isEmpty())
        setAnimationsEnabled(false);

    // Lives on the stack after app and is therefore destroyed before it, as widgets must not
    // outlive the QApplication.
    Navigator window;
    window.resize(size);
    window.push(buildHome());
    window.show();
    // The page just pushed; the bar and the overlays below are opened on it, so it has to be in
    // place first.
    QWidget *home = window.currentPage();
    // The bar appears in every state, also behind a sheet or dialog. Its action has an empty
    // handler, so the button is there for its look.
    showBar(home, QStringLiteral("SAR marker sent to room"), BarKind::success, 0,
            BarAction{.text = QStringLiteral("View"), .onPressed = {}});
    // At most one overlay opens. With no state given none of the branches applies and the plain
    // page stays.
    if (state == QLatin1String("sheet")) {
        BottomSheet::open(home, buildSheet());
    } else if (state == QLatin1String("dialog")) {
        // The last argument is left empty, as the demo does nothing with the answer.
        openConfirm(home,
                    {.title = QStringLiteral("Clear All Data"),
                     .text = QStringLiteral("This removes every contact and message. This cannot be undone."),
                     .confirmText = QStringLiteral("Clear"),
                     .cancelText = QStringLiteral("Cancel")},
                    {});
    } else if (state == QLatin1String("choice")) {
        // The values identify the entries and need not be consecutive: the last entry has value 5
        // at position 4. The selection, 3, is "SAR Green", whose value and position are the same.
        // Two entries ask for a divider before them, which splits the list into three groups.
        openChoice(home,
                   {.title = QStringLiteral("Choose Theme"),
                    .entries = {{.value = 0, .title = QStringLiteral("Light"), .subtitle = QStringLiteral("Blue light theme")},
                                {.value = 1, .title = QStringLiteral("Dark"), .subtitle = QStringLiteral("Blue dark theme")},
                                {.value = 2, .title = QStringLiteral("SAR Red"), .subtitle = QStringLiteral("Alert / emergency mode"),
                                 .swatch = QColor(0xFF, 0x52, 0x52), .dividerBefore = true},
                                {.value = 3, .title = QStringLiteral("SAR Green"), .subtitle = QStringLiteral("Safe / all clear mode"),
                                 .swatch = QColor(0x69, 0xF0, 0xAE)},
                                {.value = 5, .title = QStringLiteral("Auto (System)"), .subtitle = QStringLiteral("Follow system theme"),
                                 .dividerBefore = true}},
                    .selected = 3,
                    .cancelText = QStringLiteral("Cancel")},
                   {});
    }
    // Without an output path the demo runs as a normal window until it is closed.
    if (output.isEmpty())
        return app.exec();
    // No event loop runs on this path, so events posted by show, the layouts and the overlay are
    // delivered here. One event can post another, hence several rounds; each returns once nothing
    // is pending and does not wait for timers.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The image format follows from the file name's suffix, so a path with no known suffix fails
    // just like a folder that cannot be written to.
    if (!window.grab().save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
