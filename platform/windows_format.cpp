#include "platform/format_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"

namespace platform {

platform::PsResult WindowsBackend::format_target(int disk_number, int timeout_seconds) {
    return engine_v220::run_ps(scripts::format_target_script(disk_number), timeout_seconds);
}

// DiskPart reports nothing while it works, so the watch goes unused.
platform::PsResult WindowsBackend::format_usb_disk(const FormatRequest& request,
                                                   const FormatWatch&) {
    return engine_v220::run_ps(
        scripts::diskpart_format_script(request.disk_number, request.mode, request.expected),
        request.timeout_seconds);
}

}  // namespace platform
