/*
 * Decides the console flags for starting a detached program, and on Windows checks at compile time
 * that the constants equal the system's.
 */
#include "platform/windows_process_flags.h"

#ifdef _WIN32
#include <windows.h>
static_assert(platform::kCreateNewConsole == CREATE_NEW_CONSOLE, "CREATE_NEW_CONSOLE");
static_assert(platform::kCreateNoWindow == CREATE_NO_WINDOW, "CREATE_NO_WINDOW");
static_assert(platform::kStartfUseStdHandles == STARTF_USESTDHANDLES, "STARTF_USESTDHANDLES");
#endif

namespace platform {

ProcessCreation detached_creation(ProcessCreation given, bool console_window) {
    if (console_window) {
        // Flags already in given are kept; only the console-related bits change.
        given.creation_flags |= kCreateNewConsole;
        given.startup_flags &= ~kStartfUseStdHandles;
    } else {
        given.creation_flags |= kCreateNoWindow;
    }
    return given;
}

}  // namespace platform
