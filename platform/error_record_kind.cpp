#include "platform/error_record_kind.h"

#include <QStringList>
#include <utility>

namespace platform {

namespace {

const char kMarker[] = "ERROR_KIND=";

const std::pair<const char*, ErrorRecordKind> kKinds[] = {
    {"Permission", ErrorRecordKind::Permission},
    {"ReadOnly", ErrorRecordKind::ReadOnly},
    {"Io", ErrorRecordKind::Io},
    {"NoMedium", ErrorRecordKind::NoMedium},
    {"Busy", ErrorRecordKind::Busy},
    {"Unavailable", ErrorRecordKind::Unavailable},
};

}  // namespace

QString error_kind_trap() {
    // The codes: MI_RESULT_ACCESS_DENIED (2) of the CIM layer; the Storage provider's method
    // results (MSFT_Disk.SetAttributes, MSFT_Partition.AddAccessPath: 6 in use, 40001 access
    // denied, 42002 access path in use); Win32 errors as HRESULTs (5 access denied, 19 write
    // protected, 21 not ready, 23 CRC, 32 sharing violation, 170 busy, 1117 I/O device
    // error); Defender's 0x800106BA (its service is not running). Keys are matched without
    // case, as PowerShell's hashtables do.
    return QStringLiteral(
               "trap {\n"
               "  $kinds = @{ 'MI RESULT 2' = 'Permission'; 'StorageWMI 40001' = 'Permission'; "
               "'StorageWMI 6' = 'Busy'; 'StorageWMI 42002' = 'Busy'; "
               "'HRESULT 0x80070005' = 'Permission'; 'HRESULT 0x80070013' = 'ReadOnly'; "
               "'HRESULT 0x80070015' = 'NoMedium'; 'HRESULT 0x80070017' = 'Io'; "
               "'HRESULT 0x8007045d' = 'Io'; 'HRESULT 0x80070020' = 'Busy'; "
               "'HRESULT 0x800700aa' = 'Busy'; 'HRESULT 0x800106ba' = 'Unavailable' }\n"
               "  $kind = $kinds[([string]$_.FullyQualifiedErrorId -split ',')[0].Trim()]\n"
               "  if (-not $kind -and $_.Exception) { $kind = $kinds['HRESULT 0x' + "
               "$_.Exception.HResult.ToString('x8')] }\n"
               "  if (-not $kind -and $_.Exception -is "
               "[System.Management.Automation.CommandNotFoundException]) { $kind = 'Unavailable' "
               "}\n"
               "  if (-not $kind -and $_.Exception -is [System.UnauthorizedAccessException]) "
               "{ $kind = 'Permission' }\n"
               "  if (-not $kind -and [string]$_.CategoryInfo.Category -eq 'PermissionDenied') "
               "{ $kind = 'Permission' }\n"
               "  if ($kind) { [Console]::Error.WriteLine('%1' + $kind) }\n"
               "  break\n"
               "}\n")
        .arg(QLatin1String(kMarker));
}

ErrorRecordKind error_record_kind(const QString& err) {
    for (const QString& line : err.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (!text.startsWith(QLatin1String(kMarker))) {
            continue;
        }
        const QString name = text.mid(int(sizeof(kMarker)) - 1);
        for (const auto& [word, kind] : kKinds) {
            if (name == QLatin1String(word)) {
                return kind;
            }
        }
    }
    return ErrorRecordKind::None;
}

QString without_error_kind(const QString& err) {
    QStringList kept;
    for (const QString& line : err.split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1String(kMarker))) {
            kept << line;
        }
    }
    return kept.join(QLatin1Char('\n'));
}

}  // namespace platform
