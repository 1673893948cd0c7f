#pragma once

#include "host/win32/engine_embedding.h"

#include <string>
#include <vector>

namespace bw::win32::test {

// A stand-in for the UI engine's embedding: its view is a plain child window, its frames come
// when the test (or, with `autoFrame`, a timer) says so.
class FakeEmbedding : public EngineEmbedding {
public:
    unsigned dpi = 96;
    bool createsController = true;
    bool createsEngine = true;
    // Draws the first frame on a timer after the forced redraw, then closes the window.
    bool autoFrameThenClose = false;

    int controllersCreated = 0;
    int controllersReleased = 0;
    int fontReloads = 0;
    std::vector<std::string> registrars; // in the order asked for
    std::vector<UINT> hookedMessages;
    std::vector<std::string> lastArguments;
    bool visibleAtFirstFrame = true;
    HWND viewWindow = nullptr;
    std::function<void()> nextFrame;

    unsigned MonitorDpi(HMONITOR) override { return dpi; }
    std::unique_ptr<ViewController> CreateViewController(int width, int height, const EngineProject &project) override;
    void ResyncOutputStreams() override {}

    // Runs the pending next-frame callback as the engine would after drawing.
    void DrawFrame();

    // The message the fake engine's hook answers itself, with this result.
    static constexpr UINT hookedMessage = WM_APP + 7;
    static constexpr LRESULT hookedResult = 42;
};

} // namespace bw::win32::test
