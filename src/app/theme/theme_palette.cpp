/*
 * Maps a theme's colours onto Qt palette roles in two passes. The first gives each listed role one
 * colour in the Active, Inactive and Disabled groups, and the second overwrites some Disabled
 * entries, so swapping the passes would lose the disabled look.
 */
#include "theme/theme_palette.h"

#include "scheme/scheme_fallbacks.h"

QPalette themePalette(const ThemeData &theme)
{
    const bw::ColorScheme &s = theme.colorScheme;
    QPalette p;
    // Writing Disabled here as well means a role without a later override, such as Window or Base,
    // keeps its colour in a disabled widget.
    const auto both = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
        p.setColor(QPalette::Disabled, role, color);
    };
    both(QPalette::Window, theme.pageBackground);
    both(QPalette::WindowText, s.onSurface);
    both(QPalette::Base, theme.pageBackground);
    both(QPalette::AlternateBase, s.surfaceContainerLow);
    both(QPalette::Text, s.onSurface);
    both(QPalette::PlaceholderText, s.onSurfaceVariant);
    both(QPalette::Button, theme.raisedButton.background);
    both(QPalette::ButtonText, theme.raisedButton.foreground);
    both(QPalette::BrightText, s.error);
    both(QPalette::Highlight, s.primary);
    both(QPalette::HighlightedText, s.onPrimary);
    both(QPalette::ToolTipBase, s.inverseSurface);
    both(QPalette::ToolTipText, s.onInverseSurface);
    both(QPalette::Link, s.primary);
    both(QPalette::LinkVisited, s.tertiary);
    both(QPalette::Light, s.surfaceBright);
    both(QPalette::Midlight, s.surfaceContainerHigh);
    both(QPalette::Mid, s.outlineVariant);
    both(QPalette::Dark, s.outline);
    both(QPalette::Shadow, s.shadow);

    // Disabled content is the text colour faded into the page, as the style sheet does it.
    const QColor disabledText = bw::mixColors(theme.pageBackground, s.onSurface, 0.38);
    // Placeholder and entered text end up the same colour in a disabled input.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // Mixed from the page and onSurface, so a disabled button drops the raised button's own
    // background.
    p.setColor(QPalette::Disabled, QPalette::Button, bw::mixColors(theme.pageBackground, s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, disabledText);
    return p;
}
