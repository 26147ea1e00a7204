// The Windows backend's disk safety and repair requests: one PowerShell script each.
#include "platform/powershell_scripts.h"
#include "platform/ps_runner.h"
#include "platform/repair_scripts.h"
#include "platform/windows_backend.h"

namespace platform {

platform::PsResult WindowsBackend::safe_usb_disk_number(int timeout_seconds) {
    return engine_v220::run_ps(scripts::safe_usb_disk_number_script(), timeout_seconds);
}

platform::PsResult WindowsBackend::usb_disk_number_for_model(const QString& friendly_name,
                                                             int timeout_seconds) {
    return engine_v220::run_ps(scripts::selected_disk_number_script(friendly_name),
                               timeout_seconds);
}

platform::PsResult WindowsBackend::disk_identity(int disk_number, int timeout_seconds) {
    return engine_v220::run_ps(scripts::disk_identity_script(disk_number), timeout_seconds);
}

platform::PsResult WindowsBackend::disk_diagnosis(int timeout_seconds) {
    return engine_v220::run_ps(scripts::disk_diagnosis_script(), timeout_seconds);
}

platform::PsResult WindowsBackend::assign_drive_letter(int timeout_seconds) {
    return engine_v220::run_ps(scripts::drive_letter_script(), timeout_seconds);
}

platform::PsResult WindowsBackend::set_disk_online(int disk_number, const QString& model,
                                                   qint64 size, int timeout_seconds) {
    return engine_v220::run_ps(
        scripts::set_disk_script(disk_number, model, size, QStringLiteral("IsOffline")),
        timeout_seconds);
}

platform::PsResult WindowsBackend::clear_disk_read_only(int disk_number, const QString& model,
                                                        qint64 size, int timeout_seconds) {
    return engine_v220::run_ps(
        scripts::set_disk_script(disk_number, model, size, QStringLiteral("IsReadOnly")),
        timeout_seconds);
}

}  // namespace platform
