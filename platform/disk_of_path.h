#pragma once

#include <set>
#include <string>

namespace platform {

// The whole disks that hold a path's file system. Linux: block device names such as "sdb",
// "loop3": the file system's device (or, for a FUSE mount, the device or file it was
// mounted from), its disk when that is a partition, the devices under a device-mapper or md
// device, and the disk under a loop device's backing file. Windows: "PhysicalDriveN" for
// each disk under the path's volume. The path need not exist: its nearest existing parent
// decides. Empty where the system does not say (a network or memory file system, other
// systems).
std::set<std::string> disks_holding_path(const std::string& path);

// The whole disk of a block device ("/dev/sdb1" gives "sdb", "\\.\PhysicalDrive2" gives
// "PhysicalDrive2" on Windows); empty for anything else.
std::string whole_disk_of_device(const std::string& device_path);

// What a file written under path would share with source, the disk or image being read:
// the whole disk's name ("sdb", "loop3") or the file's path when writing there could change
// what source reads; empty when it could not. source is a block device (a partition counts
// as its disk; a loop device also as its backing file) or an image file (also every loop
// device backed by it). path's file system is followed down as disks_holding_path does,
// through loop devices, FUSE mounts and their backing files. Looked up at the call, so a
// mount made a moment ago counts.
std::string shared_with_source(const std::string& path, const std::string& source);

}  // namespace platform
