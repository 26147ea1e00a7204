#pragma once

#include <cstdint>

namespace platform {

// The creation flags and STARTUPINFO flags of a CreateProcess call, kept apart from
// windows.h so the rule is tested on every system.
struct ProcessCreation {
    std::uint32_t creation_flags = 0;
    std::uint32_t startup_flags = 0;
};

// The values of windows.h (checked against it where it exists).
constexpr std::uint32_t kCreateNewConsole = 0x00000010;
constexpr std::uint32_t kCreateNoWindow = 0x08000000;
constexpr std::uint32_t kStartfUseStdHandles = 0x00000100;

// A started program either opens a console window of its own or none. A new console must
// not take this process's standard handles (QProcess passes them, redirected): a console
// program such as PowerShell would write there and its window would stay blank.
ProcessCreation detached_creation(ProcessCreation given, bool console_window);

}  // namespace platform
