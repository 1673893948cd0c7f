/*
 * Turns a theme into the text of the application's Qt style sheet. The rules are one fixed text
 * with "@name" marks; tokens works out a value for each name, be it a colour, a length, an image
 * path or a whole declaration, and buildStyleSheet puts the values in with a single pass. The
 * rules for transient bars are generated apart and appended, since most of their colours do not
 * come from the theme. A mark in the rules and its key in tokens must be spelled alike, so the two
 * are changed together. Nothing is kept between calls.
 */
#include "theme/style_sheet.h"

#include "theme/style_images.h"

#include "scheme/hct.h"
#include "scheme/scheme_fallbacks.h"

#include <QHash>

#include <cmath>

namespace {

// Writes an opaque colour as "#rrggbb" and a translucent one as "rgba(r, g, b, a)". The alpha goes
// out on the 0 to 255 scale that Qt style sheets read, not the 0 to 1 of web CSS: black at opacity
// 0.08 becomes "rgba(0, 0, 0, 20)".
QString css(const QColor &color)
{
    // HexRgb leaves the alpha out, so this form is right for fully opaque colours alone.
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// The colour at a state layer's opacity, to lay over whatever lies below.
QColor layer(const QColor &color, double opacity)
{
    QColor c = color;
    // The opacity replaces whatever alpha the colour had; the two are not multiplied.
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// Rounds to whole pixels, so a width of 1.5 becomes "2px", and one below 0.5 becomes "0px", which
// draws no line at all.
QString px(double value) { return QString::number(qRound(value)) + QStringLiteral("px"); }

// The look of one kind of transient bar. The name is the value that a frame's "transientBar"
// property must have for the rules to match, and action is the text colour of the bar's buttons.
struct BarColors {
    const char *name;
    QColor background, text, action;
};

// The rules; "@name" stands for a value of the token table.
const char *const kRules = R"QSS(
QMainWindow { background-color: @page; }
QDialog { background-color: @dialog; }
QToolTip { background-color: @inverseSurface; color: @onInverseSurface; border: none; border-radius: 4px; padding: 4px 8px; }
QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget > QWidget { background: transparent; }

QPushButton { background-color: @raisedBg; color: @raisedFg; border: none; border-radius: 20px;
  padding: 10px 24px; min-height: 20px; font-weight: 600; }
QPushButton:hover { background-color: @raisedHover; }
QPushButton:pressed { background-color: @raisedPressed; }
QPushButton:focus { outline: none; }
QPushButton:disabled { background-color: @disabledContainer; color: @disabledContent; }
QPushButton[variant="filled"] { background-color: @primary; color: @onPrimary; }
QPushButton[variant="filled"]:hover { background-color: @filledHover; }
QPushButton[variant="filled"]:pressed { background-color: @filledPressed; }
QPushButton[variant="filled"]:disabled { background-color: @disabledContainer; color: @disabledContent; }
QPushButton[variant="tonal"] { background-color: @secondaryContainer; color: @onSecondaryContainer; }
QPushButton[variant="tonal"]:hover { background-color: @secondaryContainerHover; }
QPushButton[variant="tonal"]:pressed { background-color: @secondaryContainerPressed; }
QPushButton[variant="tonal"]:disabled { background-color: @disabledContainer; color: @disabledContent; }
QPushButton[variant="outlined"] { background-color: transparent; color: @primary; border: 1px solid @outline; padding: 9px 23px; }
QPushButton[variant="outlined"]:hover { background-color: @primaryHover; }
QPushButton[variant="outlined"]:pressed { background-color: @primaryPressed; }
QPushButton[variant="outlined"]:disabled { background-color: transparent; color: @disabledContent; border-color: @disabledContainer; }
QPushButton[variant="text"] { background-color: transparent; color: @primary; padding: 10px 12px; }
QPushButton[variant="text"]:hover { background-color: @primaryHover; }
QPushButton[variant="text"]:pressed { background-color: @primaryPressed; }
QPushButton[variant="text"]:disabled { background-color: transparent; color: @disabledContent; }

QToolButton { background-color: transparent; color: @onSurfaceVariant; border: none; border-radius: 20px; padding: 8px; }
QToolButton:hover { background-color: @onSurfaceHover; }
QToolButton:pressed { background-color: @onSurfacePressed; }
QToolButton:checked { color: @primary; }
QToolButton:disabled { color: @disabledContent; }

QPushButton[chip="true"], QToolButton[chip="true"] { background-color: transparent; color: @onSurfaceVariant;
  border: 1px solid @outline; border-radius: 8px; padding: 5px 15px; min-height: 20px; font-weight: 600; }
QPushButton[chip="true"]:hover, QToolButton[chip="true"]:hover { background-color: @onSurfaceHover; }
QPushButton[chip="true"]:checked, QToolButton[chip="true"]:checked { background-color: @secondaryContainer;
  color: @onSecondaryContainer; border-color: @secondaryContainer; }
QPushButton[chip="true"]:checked:hover, QToolButton[chip="true"]:checked:hover { background-color: @secondaryContainerHover; }
QPushButton[chip="true"]:disabled, QToolButton[chip="true"]:disabled { background-color: transparent;
  color: @disabledContent; border-color: @disabledContainer; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
  background-color: @inputFill; color: @onSurface; border: @inputLineWidth solid @inputLine; border-radius: @inputRadius;
  padding: 12px 14px; selection-background-color: @primary; selection-color: @onPrimary; }
QTextEdit, QPlainTextEdit { padding: 8px 10px; }
QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QComboBox:hover { border-color: @inputHoverLine; }
QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus { border: 2px solid @primary; padding: 11px 13px; }
QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid @primary; padding: 7px 9px; }
QLineEdit[error="true"], QTextEdit[error="true"], QPlainTextEdit[error="true"], QSpinBox[error="true"],
QDoubleSpinBox[error="true"], QComboBox[error="true"] { border-color: @error; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled,
QComboBox:disabled { background-color: @disabledFill; color: @disabledContent; border-color: @disabledContainer; }
QPlainTextEdit#composerInput { border: none; padding: 0px; background: transparent; color: @onSurface; }
QSpinBox, QDoubleSpinBox { padding-right: 30px; }
QSpinBox:focus, QDoubleSpinBox:focus { padding-right: 29px; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right;
  width: 28px; border: none; background: transparent; margin: 4px 4px 0 0; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right;
  width: 28px; border: none; background: transparent; margin: 0 4px 4px 0; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::down-button:hover { background-color: @onSurfaceHover; border-radius: 6px; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url("@imgArrowUp"); width: 12px; height: 12px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url("@imgArrowDown"); width: 12px; height: 12px; }
QSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:disabled { image: url("@imgArrowUpDisabled"); }
QSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:disabled { image: url("@imgArrowDownDisabled"); }
QComboBox { padding-right: 36px; }
QComboBox:focus { padding-right: 35px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 32px; border: none; }
QComboBox::down-arrow { image: url("@imgArrowDown"); width: 12px; height: 12px; }
QComboBox::down-arrow:disabled { image: url("@imgArrowDownDisabled"); }
QComboBox QAbstractItemView { background-color: @menu; color: @onSurface; border: none; outline: 0; padding: 8px 0;
  selection-background-color: @menuHover; selection-color: @onSurface; }

QCheckBox, QRadioButton { spacing: 12px; }
QCheckBox::indicator { width: 18px; height: 18px; }
QCheckBox::indicator:unchecked { image: url("@imgCheckOff"); }
QCheckBox::indicator:checked { image: url("@imgCheckOn"); }
QCheckBox::indicator:indeterminate { image: url("@imgCheckMixed"); }
QCheckBox::indicator:unchecked:disabled { image: url("@imgCheckOffDisabled"); }
QCheckBox::indicator:checked:disabled { image: url("@imgCheckOnDisabled"); }
QRadioButton::indicator { width: 20px; height: 20px; }
QRadioButton::indicator:unchecked { image: url("@imgRadioOff"); }
QRadioButton::indicator:checked { image: url("@imgRadioOn"); }
QRadioButton::indicator:unchecked:disabled { image: url("@imgRadioOffDisabled"); }
QRadioButton::indicator:checked:disabled { image: url("@imgRadioOnDisabled"); }
QCheckBox[switch="true"] { spacing: 16px; }
QCheckBox[switch="true"]::indicator { width: 52px; height: 32px; }
QCheckBox[switch="true"]::indicator:unchecked { image: url("@imgSwitchOff"); }
QCheckBox[switch="true"]::indicator:checked { image: url("@imgSwitchOn"); }
QCheckBox[switch="true"]::indicator:unchecked:disabled { image: url("@imgSwitchOffDisabled"); }
QCheckBox[switch="true"]::indicator:checked:disabled { image: url("@imgSwitchOnDisabled"); }

QSlider { min-height: 24px; }
QSlider::groove:horizontal { height: 4px; background: @secondaryContainer; border-radius: 2px; }
QSlider::sub-page:horizontal { background: @primary; border-radius: 2px; }
QSlider::add-page:horizontal { background: @secondaryContainer; border-radius: 2px; }
QSlider::handle:horizontal { background: @primary; width: 20px; height: 20px; margin: -8px 0; border-radius: 10px; }
QSlider::groove:vertical { width: 4px; background: @secondaryContainer; border-radius: 2px; }
QSlider::add-page:vertical { background: @primary; border-radius: 2px; }
QSlider::sub-page:vertical { background: @secondaryContainer; border-radius: 2px; }
QSlider::handle:vertical { background: @primary; width: 20px; height: 20px; margin: 0 -8px; border-radius: 10px; }
QSlider::handle:disabled { background: @disabledContent; }
QSlider::sub-page:horizontal:disabled, QSlider::add-page:vertical:disabled { background: @disabledContent; }

QTabWidget::pane { border: none; }
QTabBar { qproperty-drawBase: 0; }
QTabBar::tab { background: transparent; color: @onSurfaceVariant; border: none; border-bottom: 3px solid transparent;
  padding: 12px 16px 9px 16px; min-width: 48px; font-weight: 600; }
QTabBar::tab:hover { background: @onSurfaceHover; }
QTabBar::tab:selected { color: @primary; border-bottom-color: @primary; }
QTabBar::tab:disabled { color: @disabledContent; }
QFrame[navigationBar="true"] { background-color: @navigationBar; @navigationBarEdges }
QTabBar[navigation="bottom"]::tab { background: transparent; color: @onSurfaceVariant; border: none; border-radius: 16px;
  padding: 6px 20px; margin: 12px 6px; }
QTabBar[navigation="bottom"]::tab:hover { background: @onSurfaceHover; }
QTabBar[navigation="bottom"]::tab:selected { background: @secondaryContainer; color: @onSecondaryContainer; font-weight: 700; }

QListView, QListWidget, QTreeView { border: none; outline: 0; }
QListView::item, QListWidget::item, QTreeView::item { padding: 10px 16px; border: none; }
QListView::item:hover, QListWidget::item:hover, QTreeView::item:hover { background: @onSurfaceHover; }
QListView::item:selected, QListWidget::item:selected, QTreeView::item:selected { background: @secondaryContainer;
  color: @onSecondaryContainer; }
QAbstractItemView { selection-background-color: @secondaryContainer; selection-color: @onSecondaryContainer; }

QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: @scrollHandle; min-height: 32px; border-radius: 3px; margin: 2px; }
QScrollBar::handle:horizontal { background: @scrollHandle; min-width: 32px; border-radius: 3px; margin: 2px; }
QScrollBar::handle:hover { background: @scrollHandleHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QProgressBar { background-color: @secondaryContainer; border: none; border-radius: 2px; min-height: 4px; max-height: 4px;
  color: transparent; text-align: center; }
QProgressBar::chunk { background-color: @primary; border-radius: 2px; }

QMenu { background-color: @menu; color: @onSurface; border: none; padding: 8px 0; }
QMenu::item { padding: 10px 24px 10px 16px; background: transparent; }
QMenu::item:selected { background-color: @menuHover; }
QMenu::item:disabled { color: @disabledContent; }
QMenu::separator { height: 1px; background: @outlineVariant; margin: 8px 0; }

@dialogCard
QFrame[card="true"] { background-color: @cardColor; border-radius: @cardRadius; @cardEdges }
QFrame[card="true"] QAbstractItemView { background: transparent; }
QFrame[appBar="true"] { background-color: @appBarBg; border: none; }
QFrame[appBar="true"] QLabel, QFrame[appBar="true"] QToolButton { color: @appBarFg; background: transparent; }
QLabel[appBarTitle="true"] { font-size: 22px; }
QFrame[bottomSheet="true"] { background-color: @sheet; border-top-left-radius: 28px; border-top-right-radius: 28px; @sheetEdges }
QFrame[sheetHandle="true"] { background-color: @sheetHandle; border: none; border-radius: 2px; min-width: 32px; max-width: 32px;
  min-height: 4px; max-height: 4px; }
QFrame[divider="true"] { background-color: @outlineVariant; border: none; min-height: 1px; max-height: 1px; }
QLabel[textStyle="headline"] { font-size: 24px; }
QLabel[textStyle="title"] { font-size: 16px; font-weight: 600; }
QLabel[textStyle="body"] { font-size: 14px; }
QLabel[textStyle="label"] { font-size: 12px; font-weight: 600; }
QLabel[muted="true"] { color: @onSurfaceVariant; }
)QSS";

// Gives each bar four rules: the frame, its labels, its buttons and its buttons under the pointer.
// The default bar follows the theme's inverse colours, while the four named ones look the same in
// every theme.
QString transientBarRules(const bw::ColorScheme &s)
{
    // Orange alone carries black text: on this shade black reaches a contrast of about 7.8 to 1,
    // white only about 2.7 to 1.
    const BarColors bars[] = {
        {"default", s.inverseSurface, s.onInverseSurface, s.inversePrimary},
        {"red", QColor(0xD3, 0x2F, 0x2F), QColor(Qt::white), QColor(Qt::white)},
        {"green", QColor(0x2E, 0x7D, 0x32), QColor(Qt::white), QColor(Qt::white)},
        {"orange", QColor(0xF5, 0x7C, 0x00), QColor(Qt::black), QColor(Qt::black)},
        {"blue", QColor(0x15, 0x65, 0xC0), QColor(Qt::white), QColor(Qt::white)},
    };
    QString rules;
    for (const BarColors &bar : bars) {
        // The selector matches on the property's value, so a frame with a name that is not in the
        // table gets no bar colours from here.
        const QString selector = QStringLiteral("QFrame[transientBar=\"%1\"]").arg(QLatin1String(bar.name));
        rules += QStringLiteral("%1 { background-color: %2; border: none; border-radius: 4px; }\n")
                     .arg(selector, css(bar.background));
        // The labels are transparent so that the bar's own colour shows behind the text.
        rules += QStringLiteral("%1 QLabel { color: %2; background: transparent; }\n").arg(selector, css(bar.text));
        // The hover rule is needed here: the plain button rule of the bar names a frame with an
        // attribute as well as the button, so it outweighs the general "QPushButton:hover", and
        // the button would stay transparent under the pointer. The hover colour is a thin layer of
        // the text colour, so it suits each bar's background.
        rules += QStringLiteral("%1 QPushButton { background-color: transparent; color: %2; border: none; padding: 8px 12px; }\n"
                                "%1 QPushButton:hover { background-color: %3; }\n")
                     .arg(selector, css(bar.action), css(layer(bar.action, 0.08)));
    }
    return rules;
}

// A card's line when it has one; otherwise the lip of its shadow, darker at the bottom, which is
// how a style sheet can hint at elevation.
QString cardEdges(const ThemeData &theme)
{
    // A border colour takes precedence over elevation: a card that has both gets just the line.
    // With a width of 1 the result is "border: 1px solid" and the colour.
    if (theme.card.border)
        return QStringLiteral("border: %1 solid %2;").arg(px(theme.card.borderWidth), css(*theme.card.border));
    // Elevation is only tested for being above zero; a card raised by 1 and one raised by 8 get
    // the same lip.
    if (theme.card.elevation <= 0)
        return QStringLiteral("border: none;");
    const QColor &shadow = theme.colorScheme.shadow;
    // border-bottom has to follow border, which sets all four sides and would otherwise undo it.
    // The same order is kept in separatingEdges.
    return QStringLiteral("border: 1px solid %1; border-bottom: 2px solid %2;")
        .arg(css(bw::mixColors(theme.pageBackground, shadow, 0.04)), css(bw::mixColors(theme.pageBackground, shadow, 0.10)));
}

// A panel whose colour is hardly apart from the page (the field themes' containers lie close to
// their surface) gets a thin line along its edge facing the page.
QString separatingEdges(const ThemeData &theme, const QColor &panel, bool topOnly)
{
    // Compares lightness alone, on the L* scale from 0 to 100, so two colours of different hue but
    // like lightness count as close. A page at 98 with a panel at 96 differs by 2 and gets the
    // line; with a panel at 94 it differs by 4 and gets none. A difference of exactly 3 also gets
    // none.
    if (std::abs(bw::lstarOf(panel) - bw::lstarOf(theme.pageBackground)) >= 3.0)
        return QStringLiteral("border: none;");
    const QString line = QStringLiteral("1px solid ") + css(theme.colorScheme.outlineVariant);
    // The navigation bar asks for the top line only. The bottom sheet gets its line on the left,
    // top and right, with the bottom edge left open.
    return topOnly ? QStringLiteral("border: none; border-top: %1;").arg(line)
                   : QStringLiteral("border: %1; border-bottom: none;").arg(line);
}

// A dialog over the dimmed page of a field theme hardly stands apart from it: it gets the line
// that the theme draws around its cards (the kit's dialog card otherwise paints itself).
QString dialogCardRule(const ThemeData &theme)
{
    // The empty text simply makes the "@dialogCard" mark vanish from the rules, leaving a blank
    // line where it stood.
    if (!theme.card.border)
        return {};
    // The selector goes by object name, so it applies to a frame called "bwDialogCard" and to no
    // other. Its fill is the same colour that the "dialog" token gives to QDialog.
    return QStringLiteral("QFrame#bwDialogCard { background-color: %1; border: %2 solid %3; border-radius: 28px; }")
        .arg(css(theme.colorScheme.surfaceContainerHigh), px(theme.card.borderWidth), css(*theme.card.border));
}

// Builds the table from mark names, written without the "@", to finished style sheet text. Names
// may hold only ASCII letters and digits and must start with a letter, because the scan in
// buildStyleSheet ends a name at the first other character. Some values are whole declarations
// with their own semicolons (cardEdges, sheetEdges, navigationBarEdges) and dialogCard is a
// complete rule or nothing, so their marks stand in the rules without a property name before them.
QHash<QString, QString> tokens(const ThemeData &theme, const QString &imageFolder)
{
    const bw::ColorScheme &s = theme.colorScheme;
    // The raised button's hover and pressed colours are both mixed from this background and the
    // button's text colour, so a theme need not supply them.
    const QColor raised = theme.raisedButton.background;
    // Menus and the list of a combo box share this colour, and their highlight is mixed from it.
    const QColor menu = s.surfaceContainer;
    // Hover and pressed colours come in two kinds, at 0.08 and 0.12. A style sheet replaces a
    // widget's background instead of painting over it, so controls with a fill of their own get
    // the state mixed into that fill; a translucent layer would take the fill away and let the
    // page show through. Controls with a transparent background get such a layer. For inputs, a
    // theme's own line colour is kept on hover, and without one the line turns to onSurface.
    QHash<QString, QString> t{
        {QStringLiteral("page"), css(theme.pageBackground)},
        {QStringLiteral("dialog"), css(s.surfaceContainerHigh)},
        {QStringLiteral("primary"), css(s.primary)},
        {QStringLiteral("onPrimary"), css(s.onPrimary)},
        {QStringLiteral("secondaryContainer"), css(s.secondaryContainer)},
        {QStringLiteral("onSecondaryContainer"), css(s.onSecondaryContainer)},
        {QStringLiteral("secondaryContainerHover"), css(bw::mixColors(s.secondaryContainer, s.onSecondaryContainer, 0.08))},
        {QStringLiteral("secondaryContainerPressed"), css(bw::mixColors(s.secondaryContainer, s.onSecondaryContainer, 0.12))},
        {QStringLiteral("error"), css(s.error)},
        {QStringLiteral("onSurface"), css(s.onSurface)},
        {QStringLiteral("onSurfaceVariant"), css(s.onSurfaceVariant)},
        {QStringLiteral("outline"), css(s.outline)},
        {QStringLiteral("outlineVariant"), css(s.outlineVariant)},
        {QStringLiteral("inverseSurface"), css(s.inverseSurface)},
        {QStringLiteral("onInverseSurface"), css(s.onInverseSurface)},
        {QStringLiteral("raisedBg"), css(raised)},
        {QStringLiteral("raisedFg"), css(theme.raisedButton.foreground)},
        {QStringLiteral("raisedHover"), css(bw::mixColors(raised, theme.raisedButton.foreground, 0.08))},
        {QStringLiteral("raisedPressed"), css(bw::mixColors(raised, theme.raisedButton.foreground, 0.12))},
        {QStringLiteral("filledHover"), css(bw::mixColors(s.primary, s.onPrimary, 0.08))},
        {QStringLiteral("filledPressed"), css(bw::mixColors(s.primary, s.onPrimary, 0.12))},
        {QStringLiteral("primaryHover"), css(layer(s.primary, 0.08))},
        {QStringLiteral("primaryPressed"), css(layer(s.primary, 0.12))},
        {QStringLiteral("onSurfaceHover"), css(layer(s.onSurface, 0.08))},
        {QStringLiteral("onSurfacePressed"), css(layer(s.onSurface, 0.12))},
        {QStringLiteral("disabledContainer"), css(layer(s.onSurface, 0.12))},
        {QStringLiteral("disabledContent"), css(layer(s.onSurface, 0.38))},
        {QStringLiteral("disabledFill"), css(layer(s.onSurface, 0.04))},
        {QStringLiteral("inputFill"), css(theme.input.fill)},
        {QStringLiteral("inputLine"), css(theme.inputLine())},
        {QStringLiteral("inputLineWidth"), px(theme.input.lineWidth)},
        {QStringLiteral("inputHoverLine"), css(theme.input.line ? *theme.input.line : s.onSurface)},
        {QStringLiteral("inputRadius"), px(theme.input.radius)},
        {QStringLiteral("cardColor"), css(theme.card.color)},
        {QStringLiteral("cardEdges"), cardEdges(theme)},
        {QStringLiteral("dialogCard"), dialogCardRule(theme)},
        {QStringLiteral("cardRadius"), px(theme.card.radius)},
        {QStringLiteral("appBarBg"), css(theme.appBar.background)},
        {QStringLiteral("appBarFg"), css(theme.appBar.foreground)},
        {QStringLiteral("sheet"), css(s.surfaceContainerLow)},
        {QStringLiteral("sheetEdges"), separatingEdges(theme, s.surfaceContainerLow, false)},
        {QStringLiteral("navigationBarEdges"), separatingEdges(theme, s.surfaceContainer, true)},
        {QStringLiteral("sheetHandle"), css(layer(s.onSurfaceVariant, 0.4))},
        {QStringLiteral("navigationBar"), css(s.surfaceContainer)},
        {QStringLiteral("menu"), css(menu)},
        {QStringLiteral("menuHover"), css(bw::mixColors(menu, s.onSurface, 0.08))},
        {QStringLiteral("scrollHandle"), css(layer(s.onSurface, 0.3))},
        {QStringLiteral("scrollHandleHover"), css(layer(s.onSurface, 0.5))},
    };
    // Pairs each image mark of the rules with its picture. Every StyleImage member is listed; the
    // mixed check has no disabled picture, so a disabled box in that state keeps the normal one. A
    // new picture needs a line here, a row in the table that draws it and a rule that names its
    // mark.
    const std::pair<const char *, StyleImage> images[] = {
        {"imgCheckOff", StyleImage::checkOff},
        {"imgCheckOn", StyleImage::checkOn},
        {"imgCheckMixed", StyleImage::checkMixed},
        {"imgCheckOffDisabled", StyleImage::checkOffDisabled},
        {"imgCheckOnDisabled", StyleImage::checkOnDisabled},
        {"imgRadioOff", StyleImage::radioOff},
        {"imgRadioOn", StyleImage::radioOn},
        {"imgRadioOffDisabled", StyleImage::radioOffDisabled},
        {"imgRadioOnDisabled", StyleImage::radioOnDisabled},
        {"imgSwitchOff", StyleImage::switchOff},
        {"imgSwitchOn", StyleImage::switchOn},
        {"imgSwitchOffDisabled", StyleImage::switchOffDisabled},
        {"imgSwitchOnDisabled", StyleImage::switchOnDisabled},
        {"imgArrowDown", StyleImage::arrowDown},
        {"imgArrowUp", StyleImage::arrowUp},
        {"imgArrowDownDisabled", StyleImage::arrowDownDisabled},
        {"imgArrowUpDisabled", StyleImage::arrowUpDisabled},
    };
    // Whether the files exist is not checked here. The caller has to write them first, as
    // applyTheme does by way of imageFolderFor. The rules put these paths in quotes, so a folder
    // name with blanks still works.
    for (const auto &[name, image] : images)
        t.insert(QLatin1String(name), styleImagePath(imageFolder, image));
    return t;
}

} // namespace

// Copies the rules piece by piece, with the value in place of each mark: "color: @primary;"
// becomes "color: #1565c0;" for a theme with that primary colour. Among rules of equal weight the
// later one wins, so the order in kRules counts. The disabled look of a button comes after hover
// and pressed, and the error line of an input after its focus line, which keeps the error colour
// visible while the field is being edited.
QString buildStyleSheet(const ThemeData &theme, const QString &imageFolder)
{
    // A plain scan for "@name": it runs before the first frame, where a regular expression's
    // compilation alone costs more than the whole substitution.
    const QHash<QString, QString> values = tokens(theme, imageFolder);
    // The text is converted once, so positions found in it also serve for cutting pieces out of
    // it.
    const QString rules = QString::fromLatin1(kRules);
    // Limited to ASCII on purpose: QChar's own test would also take letters of other alphabets
    // into a name.
    const auto isLetter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    QString sheet;
    // Twice the length is an estimate that spares most regrowing, as values such as image paths
    // are longer than their marks; the string still grows if it is not enough.
    sheet.reserve(rules.size() * 2);
    // The first position not yet copied; whatever lies before it is already in the sheet.
    qsizetype last = 0;
    // Traced on "a: @page;": the mark is at 3 and its name ends before 8, so "a: " is copied,
    // "page" is looked up, and the search goes on at 8 with the semicolon still to copy.
    for (qsizetype at = rules.indexOf(u'@'); at >= 0; at = rules.indexOf(u'@', at + 1)) {
        qsizetype end = at + 1;
        // An "@" with no letter after it is ordinary text. As last does not move, it is copied
        // along with the next piece.
        if (end >= rules.size() || !isLetter(rules[end]))
            continue;
        // Takes the longest possible name, so "@primaryHover" is never read as "@primary" followed
        // by "Hover". For the same reason a mark in the rules cannot be followed directly by a
        // letter or digit that is not part of its name.
        while (end < rules.size() && (isLetter(rules[end]) || isDigit(rules[end])))
            ++end;
        sheet += QStringView(rules).mid(last, at - last);
        const auto value = values.constFind(rules.mid(at + 1, end - at - 1));
        // A misspelled mark stops a debug build here. In a release build the assertion is gone,
        // and the mark is replaced by nothing.
        Q_ASSERT(value != values.constEnd());
        // The value goes straight to the result and is not searched again, so an "@" inside a
        // folder's path stays as it is.
        sheet += value != values.constEnd() ? *value : QString();
        last = end;
        // The loop adds 1 before it searches, so stepping back by one makes it resume right behind
        // the name, and a mark that follows at once is still found.
        at = end - 1;
    }
    // The rest after the last mark; had there been none, last would still be 0 and this would copy
    // the whole text.
    sheet += QStringView(rules).mid(last);
    // The bar rules already hold finished colours and are joined after the substitution. Standing
    // last, they also win over rules of equal weight above.
    return sheet + transientBarRules(theme.colorScheme);
}
