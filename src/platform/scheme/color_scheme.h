#pragma once

#include <QColor>
#include <QObject>

namespace bw {

// The colour roles of a Material Design 3 colour scheme.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary;
    QColor surfaceTint;

    friend bool operator==(const ColorScheme &, const ColorScheme &) = default;
};

// The colour scheme the pages paint with. The application sets it whenever the theme changes;
// custom-painted widgets read it and repaint on changed().
class ThemeState : public QObject {
    Q_OBJECT
public:
    static ThemeState &instance();
    const ColorScheme &scheme() const { return m_scheme; }
    void setScheme(const ColorScheme &scheme);

signals:
    void changed();

private:
    ColorScheme m_scheme;
};

} // namespace bw
