#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the Windows host uses of the UI engine's Windows embedding. The embedding lies outside the
// host: the program links one, and the tests link a stand-in.
namespace bw::win32 {

// How the engine starts the application library: paths relative to the program's folder.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    std::string entryPointName; // empty: the library's default entry point
    std::vector<std::string> entryPointArguments; // UTF-8
    std::array<std::int32_t, 2> enginePreferences{0, 0};

    // Everything in `folder` beside the program.
    explicit EngineProject(const std::wstring &folder)
        : assetsPath(folder + L"\\assets"), icuDataPath(folder + L"\\icudtl.dat"),
          applicationLibraryPath(folder + L"\\app.dll")
    {
    }
};

// Opaque: what a plugin component registers itself through.
struct PluginRegistrar;

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual HWND NativeWindow() = 0;
    virtual void ForceRedraw() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual PluginRegistrar *RegistrarForPlugin(const char *name) = 0;
    // Called once, at the next rendered frame.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    // The engine's hook for the top-level window's messages: its result when it handled one.
    virtual std::optional<LRESULT> HandleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam,
                                                                LPARAM lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
};

// Owns the engine and its view; may lack either when the engine could not start.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual Engine *engine() = 0;
    virtual EngineView *view() = 0;
};

class EngineEmbedding {
public:
    virtual ~EngineEmbedding() = default;
    virtual unsigned MonitorDpi(HMONITOR monitor) = 0; // 96 for 100 %
    // Creates and starts the engine and its view; nothing when it cannot (it says why on stderr).
    virtual std::unique_ptr<ViewController> CreateViewController(int width, int height, const EngineProject &project) = 0;
    // After the standard streams were reopened on a new console.
    virtual void ResyncOutputStreams() = 0;
};

// The embedding the program links.
std::unique_ptr<EngineEmbedding> CreateEngineEmbedding();

} // namespace bw::win32
