#include "platform/default_backend.h"

#include "platform/windows_backend.h"
#if !defined(Q_OS_WIN) && __has_include("platform/linux_backend.h")
#include "platform/linux_backend.h"
#define ZELM_HAVE_LINUX_BACKEND 1
#endif

namespace platform {

std::unique_ptr<Backend> make_default_backend() {
#ifdef ZELM_HAVE_LINUX_BACKEND
    return std::make_unique<LinuxBackend>();
#else
    return std::make_unique<WindowsBackend>();
#endif
}

}  // namespace platform
