#pragma once

#include <QString>

// The PowerShell texts of the health report and the update check. The address reaches its
// script only through ps_quote; the time-out is a formatted integer.
namespace platform::scripts {

// A property list per USB disk, then one table of the partitions of the USB disks, as
// PowerShell's own Format-List and Format-Table print them, lines never cut.
QString usb_health_script();

// One GET of the update information at address, printed as compact JSON; any failure of
// the request ends the script with a non-zero exit code.
QString update_check_script(const QString& address, int request_timeout_seconds);

}  // namespace platform::scripts
