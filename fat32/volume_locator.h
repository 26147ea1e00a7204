#pragma once

#include <cstdint>
#include <optional>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// Where the FAT32 volume of a whole-disk image (or of a volume image) starts: 0 when the
// first sector is itself a FAT32 boot sector (a stick without a partition table), else the
// first GPT or MBR partition, in table order, that begins with one. None when no FAT32
// boot sector is found at any of those places. Only reads; throws DiskError.
std::optional<std::uint64_t> find_fat32_volume(RawDiskReader& disk);

}  // namespace fat32
