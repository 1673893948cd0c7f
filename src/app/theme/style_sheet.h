#pragma once

#include "theme/theme_data.h"

#include <QString>

// The one application style sheet of a theme. Pages and the UI kit pick the look of a widget by
// setting a dynamic property on it before it is shown. A property changed on a widget that is
// already shown takes effect after `widget->style()->unpolish(widget); widget->style()->polish(widget);`.
//
// Properties (name = value: widget class, look)
//
//   variant = "filled"     QPushButton: primary background, onPrimary text (the main action).
//   variant = "outlined"   QPushButton: transparent, 1-px outline line, primary text.
//   variant = "text"       QPushButton: transparent, primary text (dialog actions, bar actions).
//   (no variant)           QPushButton: the theme's raised button (blue themes: low container
//                          with primary text; field themes: primary with black text).
//   chip = true            QPushButton or QToolButton, checkable: 8-px rounded chip with an
//                          outline line; checked = selected (secondaryContainer fill).
//   card = true            QFrame: the theme's card (colour, radius 12, the field themes'
//                          1-px primary line). Item views inside a card are transparent.
//   appBar = true          QFrame: the app bar strip (its background and foreground); labels and
//                          tool buttons inside take the foreground.
//   appBarTitle = true     QLabel inside the app bar: the title (22 px). Centring is the layout's.
//   bottomSheet = true     QFrame: a bottom sheet (low container, top corners rounded 28).
//   #bwDialogCard          the kit's dialog card: in the field themes outlined with the cards'
//                          line (the blue themes leave it to the kit's shadowed card).
//   sheetHandle = true     QFrame inside a sheet: the 32 x 4 drag handle.
//   transientBar = "default" | "red" | "green" | "orange" | "blue"
//                          QFrame: a transient bar in that colour; QLabels inside take its text
//                          colour and QPushButtons inside are its text-style actions.
//   switch = true          QCheckBox: drawn as an on/off switch.
//   error = true           QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox,
//                          QComboBox: the error outline.
//   navigation = "bottom"  QTabBar: the bottom navigation bar (selected tab in a pill). Put it in
//                          a QFrame with navigationBar = true for the bar's background.
//   navigationBar = true   QFrame: the bottom navigation bar's background.
//   divider = true         QFrame: a 1-px divider line (outlineVariant).
//   textStyle = "headline" | "title" | "body" | "label"
//                          QLabel: 24 px / 16 px medium / 14 px / 12 px medium.
//   muted = true           QLabel: secondary text (onSurfaceVariant).
//
// Without a property: QPushButton, QToolButton (transparent icon button), QLineEdit, QTextEdit,
// QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox (filled inputs with the theme's outline
// border), QCheckBox, QRadioButton, QSlider, QTabBar (primary tabs), QListView / QListWidget /
// QTreeView items, QScrollBar, QProgressBar (4-px linear bar without text), QMenu, QToolTip,
// QDialog (high container) and QScrollArea (no frame) follow the theme. Plain text colours come
// from the palette (themePalette), so a page may colour a label with its own palette or style
// sheet; custom-painted widgets read bw::ThemeState::instance().scheme().
//
// Transient bar colours: default = inverseSurface / onInverseSurface (actions inversePrimary);
// red #D32F2F, green #2E7D32 and blue #1565C0 with white text; orange #F57C00 with black text.
QString buildStyleSheet(const ThemeData &theme, const QString &imageFolder);
