#pragma once

#include "scheme/color_scheme.h"

#include <QColor>

#include <optional>

// The platform's light or dark setting, as the root reads it for each build.
enum class Brightness { light, dark };

struct AppBarSettings {
    QColor background;
    QColor foreground;
    double elevation = 0;
    bool centerTitle = true;

    friend bool operator==(const AppBarSettings &, const AppBarSettings &) = default;
};

struct CardSettings {
    QColor color;
    double elevation = 2;
    double radius = 12;
    // A solid line drawn inside the card's edge; none draws no line.
    std::optional<QColor> border;
    double borderWidth = 1;

    friend bool operator==(const CardSettings &, const CardSettings &) = default;
};

// Text inputs: filled, with an outline border whose line changes with the input's state (hover,
// focus, error, disabled) as an outline border does.
struct InputSettings {
    bool filled = true;
    QColor fill;
    double radius = 12;
    // The line of the enabled, unfocused input; none keeps the scheme's outline colour.
    std::optional<QColor> line;
    double lineWidth = 1;

    friend bool operator==(const InputSettings &, const InputSettings &) = default;
};

struct ButtonSettings {
    QColor background;
    QColor foreground;

    friend bool operator==(const ButtonSettings &, const ButtonSettings &) = default;
};

// One theme: the colour scheme and the component settings derived from it. A plain value; every
// AppTheme call builds a new one.
struct ThemeData {
    bw::ColorScheme colorScheme;
    QColor pageBackground;
    AppBarSettings appBar;
    CardSettings card;
    InputSettings input;
    ButtonSettings raisedButton;

    Brightness brightness() const { return colorScheme.dark ? Brightness::dark : Brightness::light; }
    // The colour of a text input's enabled line.
    QColor inputLine() const { return input.line.value_or(colorScheme.outline); }

    friend bool operator==(const ThemeData &, const ThemeData &) = default;
};
