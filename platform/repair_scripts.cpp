#include "platform/repair_scripts.h"

#include "platform/powershell_scripts.h"

namespace platform::scripts {

namespace {

// A partition's drive letter as text; Windows gives a NUL character for "no letter".
const char kHasLetter[] = "([string]$_.DriveLetter -match '^[A-Za-z]$')";

}  // namespace

QString disk_diagnosis_script() {
    // Non-ASCII model names, labels and file systems leave as \u escapes.
    return QString::fromLatin1(
               "$ErrorActionPreference='Stop'\n"
               "$disks = @()\n"
               "foreach ($d in @(Get-Disk | Where-Object { $_.BusType -eq 'USB' })) {\n"
               "  $parts = @(Get-Partition -DiskNumber $d.Number -ErrorAction SilentlyContinue)\n"
               "  $plist = @()\n"
               "  foreach ($p in $parts) {\n"
               "    $letter = ''\n"
               "    if ([string]$p.DriveLetter -match '^[A-Za-z]$') { $letter = "
               "[string]$p.DriveLetter }\n"
               "    $v = $null\n"
               "    if ($letter) { $v = Get-Volume -DriveLetter $letter -ErrorAction "
               "SilentlyContinue }\n"
               "    $fs = ''\n"
               "    $label = ''\n"
               "    if ($v) { $fs = [string]$v.FileSystem; $label = [string]$v.FileSystemLabel }\n"
               "    $plist += [pscustomobject]@{\n"
               "      PartitionNumber = $p.PartitionNumber\n"
               "      DriveLetter = $letter\n"
               "      Type = [string]$p.Type\n"
               "      GptType = [string]$p.GptType\n"
               "      Size = [int64]$p.Size\n"
               "      FileSystem = $fs\n"
               "      FileSystemLabel = $label\n"
               "    }\n"
               "  }\n"
               "  $disks += [pscustomobject]@{\n"
               "    Number = $d.Number\n"
               "    Model = $d.FriendlyName\n"
               "    Size = [int64]$d.Size\n"
               "    BusType = [string]$d.BusType\n"
               "    IsOffline = $d.IsOffline\n"
               "    IsReadOnly = $d.IsReadOnly\n"
               "    IsBoot = $d.IsBoot\n"
               "    IsSystem = $d.IsSystem\n"
               "    PartitionStyle = [string]$d.PartitionStyle\n"
               "    Health = [string]$d.HealthStatus\n"
               "    Operational = (@($d.OperationalStatus) -join ',')\n"
               "    Partitions = $plist\n"
               "  }\n"
               "}\n"
               "if ($disks.Count -gt 0) { $disks | ConvertTo-Json -Depth 5 -Compress%1 }\n")
        .arg(ascii_json_stage());
}

QString drive_letter_script() {
    const QString has_letter = QString::fromLatin1(kHasLetter);
    return QString::fromLatin1(
               "$ErrorActionPreference='Stop'\n"
               "$disk = Get-Disk | Where-Object { $_.BusType -eq 'USB' -and -not $_.IsBoot -and "
               "-not $_.IsSystem } | Select-Object -First 1\n"
               "if (-not $disk) { throw 'NO_USB_DISK' }\n"
               "$parts = @(Get-Partition -DiskNumber $disk.Number -ErrorAction SilentlyContinue)\n"
               "if ($parts.Count -eq 0) { throw 'NO_PARTITIONS' }\n"
               "$basic = '{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}'\n"
               "$target = $parts | Where-Object { -not %1 -and "
               "(([string]$_.GptType).ToLower() -eq $basic -or "
               "@('basic', 'ifs', 'fat12', 'fat16', 'huge', 'fat32', 'xint13', 'fat32 xint13') "
               "-contains ([string]$_.Type).Trim().ToLower()) } | "
               "Select-Object -First 1\n"
               "if (-not $target) {\n"
               "  if (@($parts | Where-Object { -not %1 }).Count -gt 0) "
               "{ throw 'UNSUPPORTED_NO_LETTER_PARTITION' }\n"
               "  throw 'NO_MISSING_LETTER'\n"
               "}\n"
               // A letter is taken by any file system drive: volumes, network and SUBST
               // drives, a card reader's empty slot.
               "$used = @(Get-Volume | Where-Object { %1 } | "
               "ForEach-Object { ([string]$_.DriveLetter).ToUpper() })\n"
               "$used += @(Get-PSDrive -PSProvider FileSystem -ErrorAction SilentlyContinue | "
               "ForEach-Object { [string]$_.Name } | Where-Object { $_ -match '^[A-Za-z]$' } | "
               "ForEach-Object { $_.ToUpper() })\n"
               "$used += @([System.IO.DriveInfo]::GetDrives() | ForEach-Object { [string]$_.Name } "
               "| Where-Object { $_ -match '^[A-Za-z]:' } | "
               "ForEach-Object { $_.Substring(0, 1).ToUpper() })\n"
               "$free = @(68..90 | ForEach-Object { [string][char]$_ } | "
               "Where-Object { $used -notcontains $_ })\n"
               "if ($free.Count -eq 0) { throw 'NO_FREE_LETTER' }\n"
               "$letter = $free[0]\n"
               "$now = Get-Disk -Number $disk.Number -ErrorAction SilentlyContinue\n"
               "if (-not $now -or $now.BusType -ne 'USB' -or $now.IsBoot -or $now.IsSystem -or "
               "$now.FriendlyName -ne $disk.FriendlyName -or "
               "[int64]$now.Size -ne [int64]$disk.Size) { throw 'SAFETY' }\n"
               "Set-Partition -DiskNumber $disk.Number -PartitionNumber $target.PartitionNumber "
               "-NewDriveLetter $letter\n"
               "Write-Output ('Assigned ' + $letter + ': to Disk ' + $disk.Number + "
               "' Partition ' + $target.PartitionNumber)\n")
        .arg(has_letter);
}

QString set_disk_script(int disk_number, const QString& model, qint64 size,
                        const QString& attribute) {
    const QString flag = attribute == QLatin1String("IsReadOnly") ? QStringLiteral("IsReadOnly")
                                                                  : QStringLiteral("IsOffline");
    return QStringLiteral(
               "$ErrorActionPreference='Stop'; "
               "$d = Get-Disk -Number %1 -ErrorAction SilentlyContinue; "
               "if (-not $d -or $d.BusType -ne 'USB' -or $d.IsBoot -or $d.IsSystem -or "
               "$d.FriendlyName -ne %2 -or [int64]$d.Size -ne %3) { throw 'SAFETY' }; "
               "Set-Disk -Number %1 -%4 $false")
        // One pass, so a model holding "%3" stays text.
        .arg(QString::number(disk_number), ps_quote(model), QString::number(size), flag);
}

}  // namespace platform::scripts
