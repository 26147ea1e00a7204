#pragma once

#include <QString>

// The PowerShell texts of the Repair page. Values reach them only through ps_quote or as
// formatted integers.
namespace platform::scripts {

// Every USB disk with its partitions as DiskDiagnosis JSON (ConvertTo-Json -Depth 5
// -Compress): nothing for no disk, one object for one, an array for more.
QString disk_diagnosis_script();

// Gives the first letterless Windows data partition of the first safe USB disk the first
// free letter D..Z and prints "Assigned X: to Disk N Partition P". Throws one of the
// markers NO_USB_DISK, NO_PARTITIONS, UNSUPPORTED_NO_LETTER_PARTITION, NO_MISSING_LETTER,
// NO_FREE_LETTER, or SAFETY when the disk changed under it before Set-Partition.
QString drive_letter_script();

// Set-Disk -Number n with "-IsOffline $false" or "-IsReadOnly $false" (attribute is
// "IsOffline" or "IsReadOnly"), preceded by a check that disk n is still a safe USB disk
// with this model and size (SAFETY otherwise).
QString set_disk_script(int disk_number, const QString& model, qint64 size,
                        const QString& attribute);

}  // namespace platform::scripts
