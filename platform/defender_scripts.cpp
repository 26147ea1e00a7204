#include "platform/defender_scripts.h"

#include "platform/error_record_kind.h"
#include "platform/powershell_scripts.h"

namespace platform::scripts {

namespace {

// Under Stop the scan's failure ends the run with exit code 1 after its kind was written.
QString stopping_on_failure() {
    return QStringLiteral("$ErrorActionPreference = 'Stop'\n") + error_kind_trap();
}

}  // namespace

QString defender_quick_script() {
    return stopping_on_failure() + QStringLiteral("Start-MpScan -ScanType QuickScan");
}

QString defender_custom_script(const QString& path) {
    return stopping_on_failure() + QStringLiteral("Start-MpScan -ScanType CustomScan -ScanPath ") +
           ps_quote(path);
}

QString defender_detections_script(const QString& since_utc) {
    // A detection names its threat only by number; Get-MpThreat holds the names. Resources
    // read like "file:_E:\x.exe" or "containerfile:_E:\a.zip"; the prefix is dropped.
    return stopping_on_failure() +
           QStringLiteral(
               "$since = [datetime]::Parse(%1, [Globalization.CultureInfo]::InvariantCulture, "
               "[Globalization.DateTimeStyles]::AdjustToUniversal)\n"
               "$names = @{}\n"
               "foreach ($t in @(Get-MpThreat)) { $names[[string]$t.ThreatID] = "
               "[string]$t.ThreatName }\n"
               "$items = foreach ($d in @(Get-MpThreatDetection)) {\n"
               "  if ($d.InitialDetectionTime -and "
               "$d.InitialDetectionTime.ToUniversalTime() -ge $since) {\n"
               "    $name = $names[[string]$d.ThreatID]\n"
               "    if (-not $name) { $name = 'ThreatID ' + [string]$d.ThreatID }\n"
               "    foreach ($r in @($d.Resources)) {\n"
               "      if ($r) { [pscustomobject]@{ Path = ([string]$r -replace "
               "'^[A-Za-z]+:_'); Name = $name } }\n"
               "    }\n"
               "  }\n"
               "}\n"
               "@($items) | ConvertTo-Json -Compress")
               .arg(ps_quote(since_utc)) +
           ascii_json_stage();
}

}  // namespace platform::scripts
