#pragma once

#include <QString>
#include <optional>

// How Linux names disks, file systems and transports, turned into the names Windows uses,
// so that the records above the backend read the same on both systems.

namespace platform {

// The disk number of a SCSI disk name: sda 0, sdb 1, ..., sdz 25, sdaa 26, sdaz 51, sdba 52.
// Any other name (nvme0n1, mmcblk0, sd, sdA, sda1) has none.
std::optional<int> disk_number_for_name(const QString& name);

// The inverse: 0 sda, 25 sdz, 26 sdaa. Empty for a negative number.
QString disk_name_for_number(int number);

// lsblk's FSTYPE and FSVER as Windows names the file system: vfat with version FAT32 is
// FAT32, any other vfat FAT; exfat exFAT; ntfs NTFS; anything else upper-cased; empty stays
// empty.
QString windows_file_system_name(const QString& fstype, const QString& fsver);

// lsblk's TRAN as Windows prints BusType: usb USB, sata SATA, nvme NVMe, mmc SD, others
// upper-cased. lsblk leaves TRAN empty for some devices; an mmcblk disk is then still SD,
// anything else is Unknown.
QString windows_bus_type(const QString& transport, const QString& disk_kname);

}  // namespace platform
