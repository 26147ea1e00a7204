#pragma once

#include <memory>
#include <string>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

#ifndef _WIN32
// A file or device opened O_RDONLY | O_CLOEXEC and read with pread. Throws DiskError.
std::unique_ptr<RawDiskReader> open_posix_file(const std::string& path);
#endif

}  // namespace fat32
