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
    QByteArray bytes = "\r\n";
    for (const QString& command : diskpart_commands(disk_number, mode)) {
        bytes += command.toLatin1() + "\r\n";
    }
    return bytes + "\r\n";
}

QString diskpart_format_script(const DiskIdentity& target, FormatMode mode) {
    // The here-string holds only fixed commands and the number; the identity reaches the
    // check as ASCII JSON through ps_quote. Under
    // Stop, Windows PowerShell would end the run at DiskPart's first line on standard error,
    // so the run itself is made under Continue. The command lines are made CR LF whatever line ends
    // the script text arrives with, and -NoNewline keeps Set-Content from adding a line end of the
    // system's kind.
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
    if ($out -match 'DiskPart has encountered an error' -or $out -match 'The system cannot find' -or $out -match 'Virtual Disk Service error' -or $out -match 'There is no volume selected') { throw ("DISKPART_ERROR`n" + $out) }
    $out
} finally {
    Remove-Item -Path $f -Force -ErrorAction SilentlyContinue
}
)ps")
               .arg(commands);
}

}  // namespace platform::scripts
