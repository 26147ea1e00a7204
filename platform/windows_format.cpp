#include "platform/format_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"
#include "platform/windows_disk_records.h"

namespace platform {

// DiskPart reports nothing while it works, so the watch goes unused.
DiskOutcome WindowsBackend::format_usb_disk(const FormatRequest& request, const FormatWatch&) {
    return windows_disk_outcome(run_disk_script(
        scripts::diskpart_format_script(request.target, request.mode), request.timeout_seconds));
}

}  // namespace platform
