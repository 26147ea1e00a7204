/*
 * Picks the backend at compile time: WindowsBackend on Windows, LinuxBackend on every other
 * target.
 */
#include "platform/default_backend.h"

#ifdef Q_OS_WIN
#include "platform/windows_backend.h"
#else
#include "platform/linux_backend.h"
#endif

namespace platform {

std::unique_ptr<Backend> make_default_backend() {
#ifdef Q_OS_WIN
    return std::make_unique<WindowsBackend>();
#else
    return std::make_unique<LinuxBackend>();
#endif
}

}  // namespace platform
