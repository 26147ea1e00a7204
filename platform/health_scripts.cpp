#include "platform/health_scripts.h"

#include "platform/powershell_scripts.h"

namespace platform::scripts {

QString usb_health_script() {
    // Out-String with a wide line: a hidden PowerShell formats for a narrow window of its own
    // guess and would wrap the table's headers and cut its values.
    return QString::fromLatin1(
        R"ps(Get-Disk | Where-Object { $_.BusType -eq 'USB' } | Select Number,FriendlyName,SerialNumber,BusType,PartitionStyle,OperationalStatus,HealthStatus,IsReadOnly,IsOffline,Size | Format-List | Out-String -Width 4096
Get-Partition | Where-Object { $_.DiskNumber -in (Get-Disk | Where-Object { $_.BusType -eq 'USB' }).Number } | Select DiskNumber,PartitionNumber,DriveLetter,Type,GptType,Size,IsReadOnly,IsOffline | Format-Table -AutoSize | Out-String -Width 4096
)ps");
}

QString update_check_script(const QString& address, int request_timeout_seconds) {
    // Windows PowerShell 5.1 offers only TLS 1.0 to an https server unless told otherwise;
    // TLS 1.2 is added to what it offers.
    return QStringLiteral(
               "$ErrorActionPreference='Stop'\n"
               "[Net.ServicePointManager]::SecurityProtocol = "
               "[Net.ServicePointManager]::SecurityProtocol -bor "
               "[Net.SecurityProtocolType]::Tls12\n"
               "$info = Invoke-RestMethod -Uri %1 -TimeoutSec %2\n"
               "$info | ConvertTo-Json -Compress%3\n")
        .arg(ps_quote(address), QString::number(request_timeout_seconds), ascii_json_stage());
}

}  // namespace platform::scripts
