/*
 * Builds the PowerShell texts that list USB disks and that change one of them; nothing is run
 * here. The listing only reads and stands alone, while both scripts that change a disk begin with
 * the same identity check, which either throws or leaves the matching disk in $d. The statements
 * after the check rely on that $d, so it has to come first. Each full script opens with error
 * preference Stop, so a failing cmdlet becomes a terminating error unless its call asks for
 * SilentlyContinue.
 */
#include "platform/repair_scripts.h"

#include "platform/error_record_kind.h"
#include "platform/powershell_scripts.h"

namespace platform::scripts {

namespace {

// A partition's drive letter as text; Windows gives a NUL character for "no letter".
const char kHasLetter[] = "([string]$_.DriveLetter -match '^[A-Za-z]$')";

}  // namespace

// A disk number that does not exist gives an empty array and not an error, because Get-Disk is
// called with SilentlyContinue. With a number there is no bus filter, so the caller has to look at
// BusType itself.
QString usb_disks_script(std::optional<int> disk_number) {
    // Bus type, partition style and health leave as the cmdlets hold them (names or CIM
    // codes); the reader takes either.
    const QString source =
        disk_number
            ? QStringLiteral("Get-Disk -Number %1 -ErrorAction SilentlyContinue").arg(*disk_number)
            : QStringLiteral("Get-Disk | Where-Object { $_.BusType -eq 'USB' }");
    // The @(...) and -InputObject keep the result an array for zero or one disk; piping a single
    // disk into ConvertTo-Json would print a bare object. A volume is looked up by its letter, so
    // a partition without one leaves with an empty FileSystem and FileSystemLabel. Sizes and
    // offsets are cast to int64 because disk byte counts outgrow 32 bits. One arg call fills both
    // placeholders, so the text put in for %1 is not itself searched for %2.
    return QString::fromLatin1(
               "$ErrorActionPreference='Stop'\n"
               "$disks = @()\n"
               "foreach ($d in @(%1)) {\n"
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
               "      PartitionNumber = [int]$p.PartitionNumber\n"
               "      DriveLetter = $letter\n"
               "      Type = [string]$p.Type\n"
               "      GptType = [string]$p.GptType\n"
               "      MbrType = [string]$p.MbrType\n"
               "      Size = [int64]$p.Size\n"
               "      Offset = [int64]$p.Offset\n"
               "      FileSystem = $fs\n"
               "      FileSystemLabel = $label\n"
               "    }\n"
               "  }\n"
               "  $disks += [pscustomobject]@{\n"
               "    Number = [int]$d.Number\n"
               "    Model = [string]$d.FriendlyName\n"
               "    Manufacturer = [string]$d.Manufacturer\n"
               "    SerialNumber = ([string]$d.SerialNumber).Trim()\n"
               "    Size = [int64]$d.Size\n"
               "    BusType = $d.BusType\n"
               "    Location = [string]$d.Location\n"
               "    IsOffline = [bool]$d.IsOffline\n"
               "    IsReadOnly = [bool]$d.IsReadOnly\n"
               "    IsBoot = [bool]$d.IsBoot\n"
               "    IsSystem = [bool]$d.IsSystem\n"
               "    PartitionStyle = $d.PartitionStyle\n"
               "    Health = $d.HealthStatus\n"
               "    Operational = (@($d.OperationalStatus | ForEach-Object { [string]$_ }) -join "
               "',')\n"
               "    Partitions = $plist\n"
               "  }\n"
               "}\n"
               "ConvertTo-Json -InputObject @($disks) -Depth 5 -Compress%2\n")
        .arg(source, ascii_json_stage());
}

// The disk number alone proves little, since Windows can give it to another disk after a replug;
// size and serial tie it to the disk that was meant.
QString disk_identity_check(const DiskIdentity& identity) {
    // A vanished disk raises no cmdlet error, so it ends in the same SAFETY as a mismatch; -or
    // stops at the first true test, so the later ones do not touch an empty $d. The serial is
    // trimmed on the disk's side only, so the identity must carry it trimmed, as the listing
    // script writes it. -cne minds case: 4C53 and 4c53 differ.
    return QString::fromLatin1(
               "$want = ConvertFrom-Json %1\n"
               "$d = Get-Disk -Number ([int]$want.Number) -ErrorAction SilentlyContinue\n"
               "if (-not $d -or $d.BusType -ne 'USB' -or $d.IsBoot -or $d.IsSystem -or "
               "[int64]$d.Size -ne [int64]$want.Size -or "
               "([string]$d.SerialNumber).Trim() -cne [string]$want.Serial -or "
               "([string]$want.Location -and [string]$d.Location -and "
               "[string]$d.Location -cne [string]$want.Location)) { throw 'SAFETY' }\n")
        .arg(ps_quote(identity_json(identity)));
}

// Works in the order check, pick the partition, pick the letter, check again, assign, so that the
// slow reads do not lie between the last check and the change.
QString drive_letter_script(const DiskIdentity& identity) {
    // The test reads $_, so it fits only inside a Where-Object block; a single arg call puts it in
    // all three places marked %1.
    const QString has_letter = QString::fromLatin1(kHasLetter);
    // Both uses are joined on outside the arg call, so a percent sign in the identity's JSON is
    // not taken for a placeholder. The second run sets $d anew, while $disk keeps the object from
    // the first.
    const QString check = disk_identity_check(identity);
    // A partition qualifies when it has no letter and its GPT type is $basic or its type name is
    // in the list; the first in Get-Partition's order wins. When none does, the error tells a
    // letterless partition of another kind from a disk with nothing to assign. Codes 68 to 90 are
    // D to Z, so A, B and C are not handed out: with C, D and F in use, the result is E.
    return QStringLiteral("$ErrorActionPreference='Stop'\n") + error_kind_trap() + check +
           QString::fromLatin1(
               "$disk = $d\n"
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
               "$letter = $free[0]\n")
               .arg(has_letter) +
           // The disk may have been swapped while the letters were read.
           check +
           QString::fromLatin1(
               "Set-Partition -DiskNumber $disk.Number -PartitionNumber $target.PartitionNumber "
               "-NewDriveLetter $letter\n"
               "Write-Output ('Assigned ' + $letter + ': to Disk ' + $disk.Number + "
               "' Partition ' + $target.PartitionNumber)\n");
}

// The attribute is only ever set to $false, so the script can bring a disk online or make it
// writable, but not the reverse.
QString set_disk_script(const DiskIdentity& identity, DiskAttribute attribute) {
    // Anything other than ReadOnly falls to IsOffline, so a new enum value needs its own branch
    // here.
    const QString flag = attribute == DiskAttribute::ReadOnly ? QStringLiteral("IsReadOnly")
                                                              : QStringLiteral("IsOffline");
    // arg applies to the last literal only, which leaves the JSON inside the identity check
    // untouched.
    return QStringLiteral("$ErrorActionPreference='Stop'\n") + error_kind_trap() +
           disk_identity_check(identity) +
           QStringLiteral("Set-Disk -Number $d.Number -%1 $false\n").arg(flag);
}

}  // namespace platform::scripts
