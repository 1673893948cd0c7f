/*
 * Keeps the process-wide colour scheme and signals each time one is set.
 */
#include "scheme/color_scheme.h"

namespace bw {

ThemeState &ThemeState::instance()
{
    static ThemeState state;
    return state;
}

void ThemeState::setScheme(const ColorScheme &scheme)
{
    m_scheme = scheme;
    emit changed();
}

} // namespace bw
