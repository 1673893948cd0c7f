// The Windows program's entry point; it links the UI engine's embedding and the plugin components.
#include "engine_embedding.h"
#include "host_entry.h"

#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    const auto embedding = bw::win32::CreateEngineEmbedding();
    if (!embedding)
        return EXIT_FAILURE;
    return bw::win32::RunHost(*embedding);
}
