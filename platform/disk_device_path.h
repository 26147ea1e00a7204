#pragma once

#include <string>

namespace platform {

// The device a disk number names, as the backends open it: \\.\PhysicalDriveN on Windows,
// /dev/sdX on Linux; empty where the number names none.
std::string disk_device_path(int disk_number);

}  // namespace platform
