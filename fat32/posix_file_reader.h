#pragma once

#include <memory>
#include <string>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

#ifndef _WIN32
// A regular file or a block device opened O_RDONLY | O_CLOEXEC (without blocking on the
// open) and read with pread; a block device's cached pages are dropped first. Anything else
// (a FIFO, a directory, a character device) throws DiskError, as does a failed open.
std::unique_ptr<RawDiskReader> open_posix_file(const std::string& path);
#endif

}  // namespace fat32
