#pragma once

#include <memory>
#include <string>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// The reader a command-line source names: \\.\PhysicalDriveN (N of one to five digits) is
// that Windows disk, a block device (or any /dev/ path) is read as one, anything else is an
// image file. A drive letter ("E:", "C:\\", "\\.\E:") is refused with a DiskError that names
// the two kinds of source. Throws DiskError when it cannot be opened.
std::unique_ptr<RawDiskReader> open_disk_source(const std::string& path);

}  // namespace fat32
