#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace bw::win32 {

// The personalisation value "AppsUseLightTheme" of the current user; nothing when it cannot be read.
std::optional<std::uint32_t> ReadAppsUseLightTheme();

// Sets the title bar of `window` to the user's application theme (DWMWA_USE_IMMERSIVE_DARK_MODE);
// leaves it alone when the theme cannot be read.
void ApplySystemTheme(HWND window);

// How ApplySystemTheme sets a window attribute; tests put a recorder here.
using WindowAttributeSetter = HRESULT(WINAPI *)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
void SetWindowAttributeSetter(WindowAttributeSetter setter); // nullptr: the system's

} // namespace bw::win32
