#pragma once

#include <QString>
#include <optional>

#include "platform/disk_record.h"

// The PowerShell texts of the disk requests. Values reach them only through ps_quote or as
// formatted integers.
namespace platform::scripts {

// Every USB disk (or, with a number, that disk whatever its bus) with its partitions as one
// JSON array (ConvertTo-Json -Depth 5 -Compress, non-ASCII as \u escapes): Number, Model,
// Manufacturer, SerialNumber, Size, BusType, Location, IsOffline, IsReadOnly, IsBoot,
// IsSystem, PartitionStyle, Health, Operational, Partitions (PartitionNumber, DriveLetter,
// Type, GptType, MbrType, Size, Offset, FileSystem, FileSystemLabel).
QString usb_disks_script(std::optional<int> disk_number = std::nullopt);

// Statements that set $d to the disk of the identity (its JSON read by ConvertFrom-Json) and
// throw SAFETY unless it is a USB disk that is neither boot nor system with the identity's
// size and serial number (and location, when both know one).
QString disk_identity_check(const DiskIdentity& identity);

// Gives the first letterless Windows data partition of the identified disk the first free
// letter D..Z and prints "Assigned X: to Disk N Partition P". Throws SAFETY, NO_PARTITIONS,
// UNSUPPORTED_NO_LETTER_PARTITION, NO_MISSING_LETTER or NO_FREE_LETTER; the identity is
// checked again right before Set-Partition. A cmdlet's failure adds its kind (error_kind_trap).
QString drive_letter_script(const DiskIdentity& identity);

// Set-Disk with "-IsOffline $false" or "-IsReadOnly $false" on the identified disk; a failure
// adds its kind (error_kind_trap).
enum class DiskAttribute { Offline, ReadOnly };
QString set_disk_script(const DiskIdentity& identity, DiskAttribute attribute);

}  // namespace platform::scripts
