#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace bw::win32 {

// A top-level window: it registers its window class once per process, is created at a position
// and size scaled to its monitor's DPI, follows the user's light or dark title bar, keeps one child
// filling its client area, routes its messages to virtual handlers and can end the message loop
// when it is destroyed.
class Win32Window {
public:
    // Tells the DPI of a monitor; 96 for 100 %.
    using DpiQuery = std::function<unsigned(HMONITOR monitor)>;

    static constexpr const wchar_t *windowClassName = L"BRIMWAVE_SAR_WINDOW";

    explicit Win32Window(DpiQuery dpiQuery = {});
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the native window, hidden, and runs HandleCreated. Position and size are logical
    // pixels of 96 DPI, the size that of the whole window.
    bool Open(const std::wstring &title, int x, int y, int width, int height);
    // Runs HandleDestroyed, destroys the native window, unregisters the class when no window
    // object is left.
    void Close();
    void Reveal();
    void AttachContent(HWND content);
    void SetExitOnClose(bool exitOnClose) { this->exitOnClose = exitOnClose; }
    RECT ClientBounds() const;
    HWND GetHandle() const { return windowHandle; }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool HandleCreated();
    virtual void HandleDestroyed();

private:
    static void UnregisterWhenNoneLeft();

    bool exitOnClose = false;
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
    DpiQuery dpiQuery;

    // Counts window objects, not native windows.
    static int liveWindowCount;
    static bool windowClassRegistered;
};

// The system's DPI of a monitor (96 where the system cannot tell).
unsigned SystemMonitorDpi(HMONITOR monitor);

} // namespace bw::win32
