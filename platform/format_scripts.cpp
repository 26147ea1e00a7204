#include "platform/format_scripts.h"

#include "platform/powershell_scripts.h"
#include "platform/repair_scripts.h"

namespace platform::scripts {

QStringList diskpart_commands(int disk_number, FormatMode mode) {
    const bool secure = mode == FormatMode::Secure;
    const bool full = mode == FormatMode::Full;
    return {
        QStringLiteral("select disk %1").arg(disk_number),
        QStringLiteral("attributes disk clear readonly"),
        QStringLiteral("online disk noerr"),
        secure ? QStringLiteral("clean all") : QStringLiteral("clean"),
        QStringLiteral("convert gpt"),
        QStringLiteral("create partition primary"),
        full ? QStringLiteral("format fs=exfat label=ZELM")
             : QStringLiteral("format fs=exfat quick label=ZELM"),
        QStringLiteral("assign"),
        QStringLiteral("exit"),
    };
}

QByteArray diskpart_script_bytes(int disk_number, FormatMode mode) {
    QByteArray bytes;
    for (const QString& command : diskpart_commands(disk_number, mode)) {
        bytes += command.toLatin1() + "\r\n";
    }
    return bytes;
}

QString diskpart_format_script(const DiskIdentity& target, FormatMode mode) {
    // The here-string holds only fixed commands and the number; the identity reaches the
    // check as ASCII JSON through ps_quote. Under
    // Stop, Windows PowerShell would end the run at DiskPart's first line on standard error,
    // so the run itself is made under Continue. The command lines are made CR LF whatever line ends
    // the script text arrives with, and -NoNewline keeps Set-Content from adding a line end of the
    // system's kind. DiskPart reads one command per line and no empty lines.
    //
    // DiskPart is judged by its exit code first (0 only when the whole script ran). With 0, its
    // output still fails on the messages that mean a command failed; a Virtual Disk Service
    // error whose reason is a notice ("online disk noerr" on a disk that is already online)
    // is harmless. Localized output carries none of the English texts, so there the exit code
    // alone decides.
    const QString commands = diskpart_commands(target.number, mode).join(QLatin1Char('\n'));
    return QStringLiteral("$ErrorActionPreference='Stop'\n") + disk_identity_check(target) +
           QString::fromLatin1(
               R"ps($f = Join-Path $env:TEMP ('zelm_diskpart_' + [guid]::NewGuid().ToString() + '.txt')
$cmds = @'
%1
'@
try {
    Set-Content -Path $f -Value (($cmds -replace '\r?\n', "`r`n") + "`r`n") -Encoding ASCII -NoNewline
    $ErrorActionPreference = 'Continue'
    $out = (& diskpart.exe /s $f 2>&1 | Out-String)
    $code = $LASTEXITCODE
    $ErrorActionPreference = 'Stop'
    if ($code -ne 0) { throw ('DISKPART_EXIT_' + $code + "`n" + $out) }
    $notices = @('This disk is already online.')
    $lines = @(($out -split "`n") | ForEach-Object { $_.Trim() } | Where-Object { $_ })
    for ($i = 0; $i -lt $lines.Count; $i++) {
        $line = $lines[$i]
        $failed = $line -match 'DiskPart has encountered an error' -or $line -match 'The system cannot find' -or $line -match 'There is no volume selected'
        if (-not $failed -and $line -match 'Virtual Disk Service error') {
            $failed = ($i + 1 -ge $lines.Count) -or ($notices -notcontains $lines[$i + 1])
        }
        if ($failed) { throw ("DISKPART_ERROR`n" + $out) }
    }
    $out
} finally {
    Remove-Item -Path $f -Force -ErrorAction SilentlyContinue
}
)ps")
               .arg(commands);
}

}  // namespace platform::scripts
