#pragma once

#include "engine_embedding.h"
#include "win32_window.h"

#include <memory>

namespace bw::win32 {

// The main window filled with the UI engine: on creation it creates the engine's view controller
// from the project, registers the native plugin components, makes the engine's view its child and
// shows itself at the engine's first rendered frame. Every message goes to the engine first.
class EngineWindow : public Win32Window {
public:
    EngineWindow(EngineEmbedding &embedding, const EngineProject &project);
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool HandleCreated() override;
    void HandleDestroyed() override;

private:
    EngineEmbedding &embedding;
    EngineProject project;
    std::unique_ptr<ViewController> viewController;
};

} // namespace bw::win32
