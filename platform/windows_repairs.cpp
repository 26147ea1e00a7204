// The Windows backend's disk requests: one PowerShell script each, read into the records.
#include "platform/error.h"
#include "platform/ps_runner.h"
#include "platform/repair_scripts.h"
#include "platform/windows_backend.h"
#include "platform/windows_disk_records.h"

namespace platform {

namespace {

DiskList disks_of(const PsResult& run) {
    if (run.exit_code != 0) {
        const QString err = run.err.trimmed();
        throw Error(err.isEmpty() ? QStringLiteral("تعذر قراءة معلومات USB.") : err);
    }
    return read_windows_disks(run.out);
}

}  // namespace

PsResult WindowsBackend::run_disk_script(const QString& script, int timeout_seconds) {
    return engine_v220::run_ps(script, timeout_seconds);
}

DiskList WindowsBackend::usb_disks(int timeout_seconds) {
    return disks_of(run_disk_script(scripts::usb_disks_script(), timeout_seconds));
}

std::optional<DiskRecord> WindowsBackend::disk(int disk_number, int timeout_seconds) {
    const DiskList list =
        disks_of(run_disk_script(scripts::usb_disks_script(disk_number), timeout_seconds));
    for (const DiskRecord& d : list) {
        if (d.number == disk_number) {
            return d;
        }
    }
    return std::nullopt;
}

DiskOutcome WindowsBackend::assign_drive_letter(const DiskIdentity& disk, int timeout_seconds) {
    return windows_disk_outcome(
        run_disk_script(scripts::drive_letter_script(disk), timeout_seconds));
}

DiskOutcome WindowsBackend::set_disk_online(const DiskIdentity& disk, int timeout_seconds) {
    return windows_disk_outcome(run_disk_script(
        scripts::set_disk_script(disk, scripts::DiskAttribute::Offline), timeout_seconds));
}

DiskOutcome WindowsBackend::clear_disk_read_only(const DiskIdentity& disk, int timeout_seconds) {
    return windows_disk_outcome(run_disk_script(
        scripts::set_disk_script(disk, scripts::DiskAttribute::ReadOnly), timeout_seconds));
}

}  // namespace platform
