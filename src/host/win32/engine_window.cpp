/*
 * Ties the life of the UI engine to the native window. Open in the base class leads to
 * HandleCreated, which builds the controller and hands the engine's view to the window as its
 * child; the window stays hidden until the frame callback reveals it.
 */
#include "engine_window.h"

#include "native_plugins.h"

namespace bw::win32 {

EngineWindow::EngineWindow(EngineEmbedding &embedding, const EngineProject &project)
    : Win32Window([&embedding](HMONITOR monitor) { return embedding.MonitorDpi(monitor); }), embedding(embedding),
      project(project)
{
}

// The base destructor no longer reaches this class's HandleDestroyed, so the controller goes here.
// reset empties the pointer before deleting, so a message sent during the teardown falls through
// to the base class.
EngineWindow::~EngineWindow() { viewController.reset(); }

bool EngineWindow::HandleCreated()
{
    if (!Win32Window::HandleCreated())
        return false;
    const RECT frame = ClientBounds();
    viewController.reset();
    viewController = embedding.CreateViewController(frame.right - frame.left, frame.bottom - frame.top, project);
    if (!viewController || !viewController->engine() || !viewController->view())
        return false;
    RegisterNativePlugins(*viewController->engine());
    AttachContent(viewController->view()->NativeWindow());
    viewController->engine()->SetNextFrameCallback([this] { Reveal(); });
    // A frame is pending even when the first one was done before the callback was set.
    viewController->view()->ForceRedraw();
    return true;
}

void EngineWindow::HandleDestroyed()
{
    // May run twice for one window, from Close and from WM_DESTROY; the second reset finds
    // nothing.
    viewController.reset();
    Win32Window::HandleDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (viewController) {
        if (const auto result = viewController->engine()->HandleTopLevelWindowMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && viewController)
        viewController->engine()->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

} // namespace bw::win32
