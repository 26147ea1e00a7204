#pragma once

#include <QString>

// What a failed Windows script's error record says went wrong, named by codes rather than by
// its (localized) message: the FullyQualifiedErrorId's code ("MI RESULT 2,Set-Disk",
// "StorageWMI 40001,Set-Partition", "HRESULT 0x800106ba,Start-MpScan"), the exception's
// HRESULT, the exception type and CategoryInfo.
namespace platform {

enum class ErrorRecordKind {
    None,         // no code the program knows
    Permission,   // access denied: the program lacks administrator rights
    ReadOnly,     // the medium is write-protected
    Io,           // the device failed a read or write
    NoMedium,     // the device is not ready (no medium)
    Busy,         // the disk or its access path is in use
    Unavailable,  // the service or cmdlet is not there (Defender off or replaced)
};

// A PowerShell trap, for scripts that run under $ErrorActionPreference='Stop': before the
// error ends the script (exit code 1, the record on standard error as usual) it writes one
// line "ERROR_KIND=<kind>" to standard error when the record's codes name a kind.
QString error_kind_trap();

// The kind of the "ERROR_KIND=" line of a script's standard error; None without one.
ErrorRecordKind error_record_kind(const QString& err);

// The standard error without the "ERROR_KIND=" line, as it goes to the log and the boxes.
QString without_error_kind(const QString& err);

}  // namespace platform
