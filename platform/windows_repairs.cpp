// The Windows backend's disk requests: one PowerShell script each, read into the records.
#include "platform/error.h"
#include "platform/error_record_kind.h"
#include "platform/ps_runner.h"
#include "platform/repair_scripts.h"
#include "platform/windows_backend.h"
#include "platform/windows_disk_records.h"

namespace platform {

namespace {

// Shared by the list and the single-disk query. A failed run throws its own error text, or the
// general message when that is blank; a successful one can still throw from read_windows_disks.
DiskList disks_of(const PsResult& run) {
    if (run.exit_code != 0) {
        const QString err = run.err.trimmed();
        throw Error(err.isEmpty() ? QStringLiteral("تعذر قراءة معلومات USB.") : err);
    }
    return read_windows_disks(run.out);
}

// The kind the failed cmdlet's error record names wins over any phrase of its (possibly
// localized) message; the script's own markers carry no kind and keep theirs.
DiskOutcome repair_outcome(const PsResult& run) {
    PsResult shown = run;
    // Only the copy loses the kind: windows_disk_outcome searches the copy's text, while
    // error_record_kind below still needs the untouched run.err.
    shown.err = without_error_kind(run.err);
    DiskOutcome outcome = windows_disk_outcome(shown);
    if (outcome.ok()) {
        return outcome;
    }
    // Only the error field is replaced; the text and exit code stay as windows_disk_outcome set
    // them.
    switch (error_record_kind(run.err)) {
        case ErrorRecordKind::Permission:
            outcome.error = DiskError::Permission;
            break;
        case ErrorRecordKind::ReadOnly:
            outcome.error = DiskError::ReadOnly;
            break;
        case ErrorRecordKind::Io:
            outcome.error = DiskError::Io;
            break;
        case ErrorRecordKind::NoMedium:
            outcome.error = DiskError::NoMedium;
            break;
        case ErrorRecordKind::Busy:
            outcome.error = DiskError::Busy;
            break;
        // With no usable kind, the result found from the markers and phrases stands.
        case ErrorRecordKind::None:
        case ErrorRecordKind::Unavailable:
            break;
    }
    return outcome;
}

}  // namespace

// Queries, repairs and format_usb_disk all reach PowerShell through here; usb_health_report calls
// run_ps directly.
PsResult WindowsBackend::run_disk_script(const QString& script, int timeout_seconds) {
    return engine_v220::run_ps(script, timeout_seconds);
}

DiskList WindowsBackend::usb_disks(int timeout_seconds) {
    return disks_of(run_disk_script(scripts::usb_disks_script(), timeout_seconds));
}

// An empty result means the script ran but its answer holds no such disk; a failed run throws
// instead.
std::optional<DiskRecord> WindowsBackend::disk(int disk_number, int timeout_seconds) {
    const DiskList list =
        disks_of(run_disk_script(scripts::usb_disks_script(disk_number), timeout_seconds));
    for (const DiskRecord& d : list) {
        // The number is matched again rather than taking the first record, and a record without a
        // readable number holds -1, so it cannot pass for disk 0.
        if (d.number == disk_number) {
            return d;
        }
    }
    return std::nullopt;
}

DiskOutcome WindowsBackend::assign_drive_letter(const DiskIdentity& disk, int timeout_seconds) {
    return repair_outcome(run_disk_script(scripts::drive_letter_script(disk), timeout_seconds));
}

// Going online is expressed through the Offline attribute, with the same script builder that
// clear_disk_read_only uses for ReadOnly.
DiskOutcome WindowsBackend::set_disk_online(const DiskIdentity& disk, int timeout_seconds) {
    return repair_outcome(run_disk_script(
        scripts::set_disk_script(disk, scripts::DiskAttribute::Offline), timeout_seconds));
}

DiskOutcome WindowsBackend::clear_disk_read_only(const DiskIdentity& disk, int timeout_seconds) {
    return repair_outcome(run_disk_script(
        scripts::set_disk_script(disk, scripts::DiskAttribute::ReadOnly), timeout_seconds));
}

}  // namespace platform
