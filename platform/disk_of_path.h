#pragma once

#include <set>
#include <string>

namespace platform {

// The whole disks that hold a path's file system. Linux: block device names such as "sdb",
// "loop3": the file system's device, its disk when that is a partition, the devices under a
// device-mapper or md device, and the disk under a loop device's backing file. Windows:
// "PhysicalDriveN" for each disk under the path's volume. The path need not exist: its
// nearest existing parent decides. Empty where the system does not say (a network or memory
// file system, other systems).
std::set<std::string> disks_holding_path(const std::string& path);

// The whole disk of a block device ("/dev/sdb1" gives "sdb", "\\.\PhysicalDrive2" gives
// "PhysicalDrive2" on Windows); empty for anything else.
std::string whole_disk_of_device(const std::string& device_path);

}  // namespace platform
