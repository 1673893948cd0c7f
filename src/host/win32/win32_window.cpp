/*
 * Wraps a native top-level window in an object. Open passes the object to CreateWindowExW,
 * WindowProcedure stores it in the window's user data at WM_NCCREATE, and later messages go from
 * there to the virtual HandleMessage. A window can end through Close or through WM_DESTROY from
 * outside, and both paths run HandleDestroyed and try to unregister the class. The object count
 * and the class flag are static and changed without a lock.
 */
#include "win32_window.h"

#include "system_theme.h"
#include "window_metrics.h"

namespace bw::win32 {

int Win32Window::liveWindowCount = 0;
bool Win32Window::windowClassRegistered = false;

namespace {

constexpr int applicationIconId = 101;

// Windows 10 1607 before per-monitor v2 awareness scales the frame only when asked.
void EnableFrameScaling(HWND window)
{
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using Enable = BOOL(WINAPI *)(HWND);
    // Looked up at run time, so the program also starts on a system that lacks the function.
    auto enable = reinterpret_cast<Enable>(reinterpret_cast<void *>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    ::FreeLibrary(user32);
}

} // namespace

unsigned SystemMonitorDpi(HMONITOR monitor)
{
    HMODULE shcore = ::LoadLibraryA("Shcore.dll");
    // Stays the answer when the library, the function or the query fails.
    unsigned dpi = 96;
    if (shcore) {
        using Query = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
        auto query = reinterpret_cast<Query>(reinterpret_cast<void *>(::GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        if (query && SUCCEEDED(query(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
            dpi = x;
        ::FreeLibrary(shcore);
    }
    return dpi;
}

Win32Window::Win32Window(DpiQuery query) : dpiQuery(query ? std::move(query) : DpiQuery(&SystemMonitorDpi))
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Counted down before Close, so that the last object finds zero there and the class is
    // unregistered. The virtual call in Close reaches just this class's HandleDestroyed now; a
    // derived class must release its own parts in its own destructor.
    --liveWindowCount;
    Close();
}

bool Win32Window::Open(const std::wstring &title, int x, int y, int width, int height)
{
    // Opening again replaces an earlier window. The class stays registered, as this object is
    // still counted.
    Close();
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    if (!windowClassRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = module;
        windowClass.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(applicationIconId));
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = windowClassName;
        // A failed registration shows as a failed CreateWindowExW below.
        ::RegisterClassW(&windowClass);
        windowClassRegistered = true;
    }
    // The unscaled point picks the monitor; one outside every monitor gets the nearest.
    const HMONITOR monitor = ::MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    // At 144 DPI, 10, 10, 1280, 720 becomes 15, 15, 1920, 1080.
    const WindowRect scaled = ScaleToDpi(x, y, width, height, dpiQuery(monitor));
    // WM_NCCREATE arrives inside this call and takes `this` from the last argument. Without
    // WS_VISIBLE the window stays hidden until Reveal.
    HWND window = ::CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y,
                                    scaled.width, scaled.height, nullptr, nullptr, module, this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    // After a false result the native window still exists, until Close or the destructor.
    return HandleCreated();
}

void Win32Window::Close()
{
    // Runs while the native window still exists. DestroyWindow then sends WM_DESTROY, which runs
    // it again, so an override must bear a second call.
    HandleDestroyed();
    if (windowHandle) {
        HWND window = windowHandle;
        // Cleared first, so that a nested Close during DestroyWindow does not destroy the window
        // twice.
        windowHandle = nullptr;
        ::DestroyWindow(window);
    }
    UnregisterWhenNoneLeft();
}

void Win32Window::UnregisterWhenNoneLeft()
{
    // Inside WM_DESTROY the window still exists and the class cannot go yet; Close tries again
    // once DestroyWindow has returned.
    if (liveWindowCount == 0 && windowClassRegistered && ::UnregisterClassW(windowClassName, nullptr))
        windowClassRegistered = false;
}

void Win32Window::Reveal() { ::ShowWindow(windowHandle, SW_SHOWNORMAL); }

void Win32Window::AttachContent(HWND content)
{
    // Remembered so that WM_SIZE can resize it and WM_ACTIVATE can give it the focus.
    childContent = content;
    ::SetParent(content, windowHandle);
    const RECT frame = ClientBounds();
    ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    ::SetFocus(content);
}

RECT Win32Window::ClientBounds() const
{
    RECT frame{};
    ::GetClientRect(windowHandle, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableFrameScaling(window);
        // Set before CreateWindowExW returns, so that handlers of the messages sent during
        // creation already have the handle.
        self->windowHandle = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages that come before WM_NCCREATE find no object and get the default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The window is already going, so a later Close must not destroy it again.
        windowHandle = nullptr;
        HandleDestroyed();
        UnregisterWhenNoneLeft();
        if (exitOnClose)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle for the new DPI; a size change from it brings WM_SIZE,
        // which fits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (childContent) {
            const RECT frame = ClientBounds();
            ::MoveWindow(childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // The child covers the client area, so it must hold the keyboard focus instead of the
        // frame.
        if (childContent)
            ::SetFocus(childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

// An override that returns false makes Open fail.
bool Win32Window::HandleCreated() { return true; }

void Win32Window::HandleDestroyed() {}

} // namespace bw::win32
