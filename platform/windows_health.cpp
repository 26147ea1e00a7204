#include "platform/health_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"

namespace platform {

PsResult WindowsBackend::usb_health_report(int timeout_seconds) {
    return engine_v220::run_ps(scripts::usb_health_script(), timeout_seconds);
}

PsResult WindowsBackend::fetch_update_info(const QString& address, int request_timeout_seconds,
                                           int run_timeout_seconds, int /*limit_bytes*/) {
    // The reply's length is judged by the reader above the seam.
    return engine_v220::run_ps(scripts::update_check_script(address, request_timeout_seconds),
                               run_timeout_seconds);
}

}  // namespace platform
