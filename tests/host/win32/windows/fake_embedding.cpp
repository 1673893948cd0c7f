/*
 * Plays the engine's part for host tests without drawing anything. The controller owns a fake
 * engine and a fake view, and all of them record what happens in the shared FakeEmbedding, which
 * must outlive them. A frame happens only when DrawFrame is called, by a test or by the timer that
 * ForceRedraw can start, and it runs the callback last set on the engine. The plugin registration
 * functions write to a separate global list.
 */
#include "fake_embedding.h"

#include <cstdio>

namespace bw::win32::test {

namespace {

// A Windows timer callback takes no captures and no user pointer, so it finds the embedding here.
// The controller's destructor clears it, and a timer that fires later then does nothing.
FakeEmbedding *g_autoFrame = nullptr;

class FakeView : public EngineView {
public:
    FakeView(FakeEmbedding &owner, int width, int height) : owner(owner)
    {
        // A WS_CHILD window needs a parent when it is created; the host's window is not known
        // here, so the desktop takes that place.
        window = ::CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, width, height, ::GetDesktopWindow(),
                                   nullptr, ::GetModuleHandleW(nullptr), nullptr);
        owner.viewWindow = window;
    }
    ~FakeView() override { ::DestroyWindow(window); }
    HWND NativeWindow() override { return window; }
    void ForceRedraw() override
    {
        if (owner.autoFrameThenClose) {
            // Windows timers repeat, so the callback stops its own timer first and draws just one
            // frame.
            g_autoFrame = &owner;
            ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
                ::KillTimer(nullptr, timer);
                if (g_autoFrame) {
                    // Looked up before the frame's callback runs. The close is posted, not sent,
                    // so the message loop handles it after this callback has returned.
                    HWND top = ::GetAncestor(g_autoFrame->viewWindow, GA_ROOT);
                    g_autoFrame->DrawFrame();
                    ::PostMessageW(top, WM_CLOSE, 0, 0);
                }
            });
        }
    }

private:
    FakeEmbedding &owner;
    HWND window = nullptr;
};

class FakeEngine : public Engine {
public:
    explicit FakeEngine(FakeEmbedding &owner) : owner(owner) {}
    PluginRegistrar *RegistrarForPlugin(const char *name) override
    {
        owner.registrars.emplace_back(name);
        // Not a real object and never to be dereferenced: the count of registrars so far, cast to
        // a pointer. The first plugin gets 1 and the second 2, so each value is distinct and not
        // null.
        return reinterpret_cast<PluginRegistrar *>(owner.registrars.size());
    }
    void SetNextFrameCallback(std::function<void()> callback) override { owner.nextFrame = std::move(callback); }
    std::optional<LRESULT> HandleTopLevelWindowMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        owner.hookedMessages.push_back(message);
        if (message == FakeEmbedding::hookedMessage)
            return FakeEmbedding::hookedResult;
        return std::nullopt;
    }
    void ReloadSystemFonts() override { ++owner.fontReloads; }

private:
    FakeEmbedding &owner;
};

class FakeController : public ViewController {
public:
    FakeController(FakeEmbedding &owner, int width, int height) : owner(owner)
    {
        // When switched off, the controller exists but its engine and view are both null.
        if (owner.createsEngine) {
            engineObject = std::make_unique<FakeEngine>(owner);
            viewObject = std::make_unique<FakeView>(owner, width, height);
        }
    }
    ~FakeController() override
    {
        ++owner.controllersReleased;
        if (g_autoFrame == &owner)
            g_autoFrame = nullptr;
    }
    Engine *engine() override { return engineObject.get(); }
    EngineView *view() override { return viewObject.get(); }

private:
    FakeEmbedding &owner;
    // Members are destroyed in reverse order, so the view and its window go before the engine.
    std::unique_ptr<FakeEngine> engineObject;
    std::unique_ptr<FakeView> viewObject;
};

} // namespace

std::unique_ptr<ViewController> FakeEmbedding::CreateViewController(int width, int height, const EngineProject &project)
{
    // Stored before the failure branch, so a test can read the arguments even when no controller
    // is made.
    lastArguments = project.entryPointArguments;
    if (!createsController) {
        std::fputs("Failed to create view controller.\n", stderr);
        return nullptr;
    }
    ++controllersCreated;
    return std::make_unique<FakeController>(*this, width, height);
}

void FakeEmbedding::DrawFrame()
{
    HWND top = ::GetAncestor(viewWindow, GA_ROOT);
    visibleAtFirstFrame = top && ::IsWindowVisible(top);
    // Taken out and cleared before the call, so a callback runs once, and one that is set during
    // the call is kept for the next frame.
    if (auto callback = std::move(nextFrame)) {
        nextFrame = nullptr;
        callback();
    }
}

} // namespace bw::win32::test

// The plugin components' registration functions, as the program links them; here they record
// what they were handed.
namespace bw::win32 {
std::vector<std::pair<std::string, PluginRegistrar *>> g_registered;
void RegisterLocationPlugin(PluginRegistrar *registrar) { g_registered.emplace_back("location", registrar); }
void RegisterTileStoreRuntimePlugin(PluginRegistrar *registrar) { g_registered.emplace_back("tile store runtime", registrar); }
void RegisterPermissionPlugin(PluginRegistrar *registrar) { g_registered.emplace_back("permission", registrar); }
void RegisterSharePlugin(PluginRegistrar *registrar) { g_registered.emplace_back("share", registrar); }
void RegisterUrlLauncherPlugin(PluginRegistrar *registrar) { g_registered.emplace_back("url launcher", registrar); }
} // namespace bw::win32
