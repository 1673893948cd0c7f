#pragma once

#include <cstdint>
#include <optional>

namespace bw::win32 {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect &) const = default;
};

// A rectangle in logical pixels of 96 DPI on a monitor of `dpi`: each value times dpi / 96,
// truncated toward zero.
WindowRect ScaleToDpi(int x, int y, int width, int height, unsigned dpi);

// Whether the title bar is dark for the personalisation value "AppsUseLightTheme": dark for 0,
// light for any other value; nothing (leave the title bar alone) when the value could not be read.
std::optional<bool> DarkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

} // namespace bw::win32
