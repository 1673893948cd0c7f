#pragma once

#include "engine_embedding.h"

namespace bw::win32 {

// The whole program: console, COM, project, window, message loop. 0 when the window was closed,
// 1 when it could not be opened.
int RunHost(EngineEmbedding &embedding);

// Gives the process a console of its own and sends the standard streams there.
void OpenDebugConsole(EngineEmbedding &embedding);

// Keeps the current folder out of the library search: libraries come from the program's folder
// and the system's.
bool RestrictLibrarySearch();

} // namespace bw::win32
