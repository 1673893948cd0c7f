/*
 * Runs the program from its console to the end of its message loop. RunHost restricts the library
 * search and starts COM before it creates the window, then dispatches messages until the window's
 * destruction posts the quit message.
 */
#include "host_entry.h"

#include "engine_window.h"
#include "text.h"

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <iostream>

namespace bw::win32 {

void OpenDebugConsole(EngineEmbedding &embedding)
{
    // Fails when the process already has a console; the streams then stay as they are.
    if (!::AllocConsole())
        return;
    FILE *unused = nullptr;
    if (::freopen_s(&unused, "CONOUT$", "w", stdout))
        ::_dup2(::_fileno(stdout), 1);
    if (::freopen_s(&unused, "CONOUT$", "w", stderr))
        ::_dup2(::_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    embedding.ResyncOutputStreams();
}

bool RestrictLibrarySearch()
{
    // SetDllDirectoryW(L"") takes the current folder out of the classic search order;
    // the default directories leave only the program's folder and the system's.
    const bool classic = ::SetDllDirectoryW(L"") != 0;
    // Called even when the first call failed, so that one restriction can hold without the other.
    const bool defaults = ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != 0;
    return classic && defaults;
}

int RunHost(EngineEmbedding &embedding)
{
    // A parent's console is preferred; a new one is opened just for a debugged process without
    // one.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        OpenDebugConsole(embedding);
    if (!RestrictLibrarySearch())
        std::fprintf(stderr, "The current folder could not be kept out of the library search.\n");
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.entryPointArguments = CommandLineArgumentsUtf8();

    EngineWindow window(embedding, project);
    if (!window.Open(L"brimwave_sar_app", 10, 10, 1280, 720))
        return EXIT_FAILURE;
    // Without this the loop would go on waiting after the window is gone.
    window.SetExitOnClose(true);

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::CoUninitialize();
    return EXIT_SUCCESS;
}

} // namespace bw::win32
