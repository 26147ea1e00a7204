/*
 * Builds PowerShell source text and runs none of it. The two scripts that answer in JSON end with
 * ascii_json_stage, which must be the last stage because it rewrites the finished JSON text.
 * Values put into a script pass through ps_quote first, which supplies the surrounding quotes, so
 * the templates must not add their own.
 */
#include "platform/powershell_scripts.h"

namespace platform::scripts {

namespace {

// Comparing one UTF-16 unit is enough, since none of these quotes needs a surrogate pair.
bool is_single_quote(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\'' || u == u'\u2018' || u == u'\u2019' || u == u'\u201A' || u == u'\u201B';
}

}  // namespace

// Turns O'Brien into 'O''Brien', and an empty value into '', which is still a complete argument.
QString ps_quote(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (const QChar c : value) {
        if (is_single_quote(c)) {
            out += c;  // PowerShell reads a doubled quote as one literal quote
        }
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString ascii_json_stage() {
    return QStringLiteral(
        " | ForEach-Object { [regex]::Replace($_, '[^\\x00-\\x7F]', "
        "[Text.RegularExpressions.MatchEvaluator] { param($m) '\\u{0:x4}' -f [int][char]$m.Value "
        "}) }");
}

// Size and free space come from Get-Volume, and from Win32_LogicalDisk when that gives no positive
// size; label and file system are then filled in only where still empty. The second loop skips
// drives already listed, so a USB disk's record with its disk number wins over the removable one,
// whose DiskNumber is null. ConvertTo-Json prints a bare object for a single record and nothing
// for none, so the reader has to expect both besides an array.
QString enumeration_script() {
    // A failing cmdlet yields nothing; every lookup resets its variable first so a failed
    // one never leaves the previous drive's value behind.
    return QString::fromLatin1(R"ps($ErrorActionPreference = 'SilentlyContinue'
$items = @()
foreach ($disk in @(Get-Disk | Where-Object { $_.BusType -eq 'USB' })) {
    foreach ($part in @(Get-Partition -DiskNumber $disk.Number | Where-Object { ([string]$_.DriveLetter) -match '^[A-Za-z]$' })) {
        $letter = [string]$part.DriveLetter
        $vol = $null
        $vol = Get-Volume -DriveLetter $letter
        $ld = $null
        $ld = Get-CimInstance Win32_LogicalDisk -Filter ("DeviceID='" + $letter + ":'")
        $size = [int64]0
        $free = [int64]0
        $label = ''
        $fs = ''
        $health = ''
        if ($vol) {
            $size = [int64]$vol.Size
            $free = [int64]$vol.SizeRemaining
            $label = $vol.FileSystemLabel
            $fs = $vol.FileSystem
            $health = [string]$vol.HealthStatus
        }
        if ($size -le 0 -and $ld) {
            $size = [int64]$ld.Size
            $free = [int64]$ld.FreeSpace
            if (-not $label) { $label = $ld.VolumeName }
            if (-not $fs) { $fs = $ld.FileSystem }
        }
        $items += [pscustomobject]@{
            Drive = $letter + ':'
            Label = $label
            FileSystem = $fs
            Size = $size
            Free = $free
            Health = $health
            DiskNumber = $disk.Number
            FriendlyName = $disk.FriendlyName
            BusType = 'USB'
        }
    }
}
foreach ($ld in @(Get-CimInstance Win32_LogicalDisk -Filter "DriveType=2")) {
    $id = [string]$ld.DeviceID
    if (@($items | Where-Object { $_.Drive -eq $id }).Count -gt 0) { continue }
    $vol = $null
    $vol = Get-Volume -DriveLetter ($id.TrimEnd(':'))
    $fs = $ld.FileSystem
    $health = ''
    if ($vol) {
        $fs = $vol.FileSystem
        $health = [string]$vol.HealthStatus
    }
    $items += [pscustomobject]@{
        Drive = $id
        Label = $ld.VolumeName
        FileSystem = $fs
        Size = [int64]$ld.Size
        Free = [int64]$ld.FreeSpace
        Health = $health
        DiskNumber = $null
        FriendlyName = 'Removable USB'
        BusType = 'Removable'
    }
}
$items | Sort-Object Drive -Unique | ConvertTo-Json -Compress)ps") +
           ascii_json_stage() + QLatin1Char('\n');
}

QString partition_lookup_script(const QString& letter) {
    // Stop turns "no partition for this letter" into an error text and a non-zero exit
    // code instead of an object of empty fields.
    const QString quoted = ps_quote(letter);
    // One arg call fills both %1 marks with the same quoted literal, so E gives -DriveLetter 'E'
    // twice. Any other percent sign followed by a digit in this text would also be taken as a
    // place mark.
    return QString::fromLatin1(R"ps($ErrorActionPreference = 'Stop'
$p = Get-Partition -DriveLetter %1 | Select-Object -First 1
$d = Get-Disk -Number $p.DiskNumber
[pscustomobject]@{
    DiskNumber = $p.DiskNumber
    Offset = [int64]$p.Offset
    Size = [int64]$p.Size
    FileSystem = (Get-Volume -DriveLetter %1).FileSystem
    Model = $d.FriendlyName
    BusType = [string]$d.BusType
    IsBoot = $d.IsBoot
    IsSystem = $d.IsSystem
} | ConvertTo-Json -Compress)ps")
               .arg(quoted) +
           ascii_json_stage() + QLatin1Char('\n');
}

// Both paths are quoted, so spaces and apostrophes in folder names stay inside their argument. The
// RunAs verb makes Windows ask for elevation for the new process; the calling one keeps its
// rights.
QString start_process_elevated_command(const QString& executable, const QString& working_dir) {
    return QStringLiteral("Start-Process -FilePath ") + ps_quote(executable) +
           QStringLiteral(" -WorkingDirectory ") + ps_quote(working_dir) +
           QStringLiteral(" -Verb RunAs");
}

// Format-Table lays the result out for a person to read, so this text has no JSON stage and is not
// meant for parsing.
QString disk_list_command() {
    return QStringLiteral(
        "Get-Disk | Format-Table Number,FriendlyName,BusType,OperationalStatus,PartitionStyle,Size "
        "-AutoSize");
}

}  // namespace platform::scripts
