/*
 * Holds the window's arithmetic and theme decision as pure functions without system calls.
 */
#include "window_metrics.h"

namespace bw::win32 {

WindowRect ScaleToDpi(int x, int y, int width, int height, unsigned dpi)
{
    const double scale = dpi / 96.0;
    // The cast drops the fraction: 10 at 120 DPI is 12.5 and becomes 12.
    auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(x), scaled(y), scaled(width), scaled(height)};
}

std::optional<bool> DarkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace bw::win32
