#pragma once

#include <set>
#include <string>

namespace platform {

// The whole disks (block device names such as "sdb", "loop3") that hold a path's file
// system: the file system's device, its disk when that is a partition, the devices under a
// device-mapper or md device, and the disk under a loop device's backing file. The path need
// not exist: its nearest existing parent decides. Empty where the system does not say
// (outside Linux, a network or memory file system).
std::set<std::string> disks_holding_path(const std::string& path);

// The whole disk of a block device ("/dev/sdb1" gives "sdb"); empty for anything else.
std::string whole_disk_of_device(const std::string& device_path);

}  // namespace platform
