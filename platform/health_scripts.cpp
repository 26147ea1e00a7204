#include "platform/health_scripts.h"

#include "platform/powershell_scripts.h"

namespace platform::scripts {

QString usb_health_script() {
    return QString::fromLatin1(
        R"ps(Get-Disk | Where-Object { $_.BusType -eq 'USB' } | Select Number,FriendlyName,SerialNumber,BusType,PartitionStyle,OperationalStatus,HealthStatus,IsReadOnly,IsOffline,Size | Format-List
Get-Partition | Where-Object { $_.DiskNumber -in (Get-Disk | Where-Object { $_.BusType -eq 'USB' }).Number } | Select DiskNumber,PartitionNumber,DriveLetter,Type,GptType,Size,IsReadOnly,IsOffline | Format-Table -AutoSize
)ps");
}

QString update_check_script(const QString& address, int request_timeout_seconds) {
    return QStringLiteral(
               "$ErrorActionPreference='Stop'\n"
               "$info = Invoke-RestMethod -Uri %1 -TimeoutSec %2\n"
               "$info | ConvertTo-Json -Compress\n")
        .arg(ps_quote(address), QString::number(request_timeout_seconds));
}

}  // namespace platform::scripts
