/*
 * Carries the user's light or dark choice from the registry to a window's title bar. The value is
 * read afresh at every ApplySystemTheme, so calling it again picks up a changed theme.
 */
#include "system_theme.h"

#include "window_metrics.h"

#include <dwmapi.h>

namespace bw::win32 {

namespace {

constexpr DWORD useImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
WindowAttributeSetter g_setter = nullptr;

} // namespace

void SetWindowAttributeSetter(WindowAttributeSetter setter) { g_setter = setter; }

std::optional<std::uint32_t> ReadAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type filter makes a value that is not a DWORD fail like a missing one.
    const LONG result = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (result != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void ApplySystemTheme(HWND window)
{
    const auto dark = DarkTitleBarFor(ReadAppsUseLightTheme());
    if (!dark)
        return;
    // The attribute is a four-byte BOOL, so the bool is widened before its address and size are
    // passed.
    const BOOL value = *dark ? TRUE : FALSE;
    (g_setter ? g_setter : &::DwmSetWindowAttribute)(window, useImmersiveDarkMode, &value, sizeof value);
}

} // namespace bw::win32
