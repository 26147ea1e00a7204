#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_row.h"

namespace fat32 {

// Largest first FAT the scan holds in memory.
inline constexpr std::uint64_t kMaxFatBytes = 64ull * 1024 * 1024;
// A FAT32 directory holds at most 65,536 entries, so no more of a chain is read.
inline constexpr std::size_t kMaxDirectoryBytes = 65536 * 32;
// Directories below this depth under the root are not read.
inline constexpr int kMaxDirectoryDepth = 30;

// One row per deleted file entry reachable from the root directory of the FAT32 volume
// at partition_offset, depth first in entry order. Only reads. Throws ScanError with the
// user's text for a volume it refuses and DiskError when the device fails.
std::vector<RecoveryRow> fat32_deleted_entries(RawDiskReader& disk, int disk_number,
                                               std::uint64_t partition_offset);

}  // namespace fat32
