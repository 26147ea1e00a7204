#pragma once

// The stand-ins of the Windows format test, apart from the test class (moc reads the test's
// source and does not take raw strings).

namespace {

// Storage cmdlets reading $env:ZELM_DISKS ({"disks": [...], "partitions": [...],
// "volumes": [...]}), failing as Windows does for a disk number that is not there.
const char kPrelude[] =
    R"ps(function Read-Machine { Get-Content -Raw -Path $env:ZELM_DISKS | ConvertFrom-Json }
function Get-Disk { [CmdletBinding()] param([uint32]$Number)
    $d = @((Read-Machine).disks | Where-Object { $_.Number -eq $Number })
    if ($d.Count -eq 0) { Write-Error "No MSFT_Disk objects found with property 'Number' equal to '$Number'."; return }
    $d[0] }
function Get-Partition { [CmdletBinding()] param([uint32]$DiskNumber)
    @((Read-Machine).partitions | Where-Object { $_.DiskNumber -eq $DiskNumber }) }
function Get-Volume { [CmdletBinding()] param([string]$DriveLetter)
    @((Read-Machine).volumes | Where-Object { $_.DriveLetter -eq $DriveLetter }) | Select-Object -First 1 }
$ErrorView = 'NormalView'
)ps";

const char kPowershell[] =
    "#!/bin/sh\n"
    "for last; do :; done\n"
    "export NO_COLOR=1 POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off\n"
    "exec \"$ZELM_PWSH\" -NoProfile -NonInteractive -Command \"$(cat \"$ZELM_PRELUDE\")\n$last\"\n";

// diskpart.exe /s FILE
const char kDiskpart[] =
    "#!/bin/sh\n"
    "[ \"$1\" = /s ] || exit 99\n"
    "printf '%s\\n' \"$2\" >> \"$ZELM_DP_LOG\"\n"
    "cp \"$2\" \"$ZELM_DP_COPY\"\n"
    "cat \"$ZELM_DP_OUT\"\n"
    "exit \"$ZELM_DP_EXIT\"\n";

const char kDisk[] =
    R"({"Number": 3, "FriendlyName": "Bob's Cruzer Blade", "BusType": "USB", "IsBoot": false,)"
    R"( "IsSystem": false, "Size": 15631122432, "SerialNumber": "  4C530001230509115263 "})";

}  // namespace
