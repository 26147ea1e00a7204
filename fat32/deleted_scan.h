#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_row.h"
#include "fat32/scan_error.h"

namespace fat32 {

// Largest first FAT the scan holds in memory.
inline constexpr std::uint64_t kMaxFatBytes = 64ull * 1024 * 1024;
// A FAT directory holds at most 65,536 entries, so no more of a chain is read (a fixed
// root region of 65,535 entries fits as well).
inline constexpr std::size_t kMaxDirectoryBytes = 65536 * 32;
// Directories below this depth under the root are not read.
inline constexpr int kMaxDirectoryDepth = 30;

// Bounds of one whole scan, so a damaged or hostile volume cannot exhaust memory or time.
struct ScanLimits {
    std::size_t max_rows = 1000000;
    // Directory bytes read in all; each directory cluster is read at most once.
    std::uint64_t max_directory_bytes = 512ull * 1024 * 1024;
    // Judge each row from the FAT (RecoveryRow::estimate); off leaves every estimate unknown.
    bool estimate = true;
    // The rows the short entries alone give: no long names, nothing from deleted folders.
    bool short_names_only = false;
};

struct DeletedScanResult {
    std::vector<RecoveryRow> rows;
    // What the scan left out or assumed (limits reached, an unusable size field); empty when
    // the whole volume was read as it describes itself.
    std::vector<ScanNote> notes;
    // The FAT width the boot sector's cluster count gave.
    FatType type = FatType::fat32;
};

// One row per deleted file entry reachable from the root directory of the FAT12, FAT16 or
// FAT32 volume at partition_offset, depth first in entry order. Every directory cluster is read
// once in the whole scan, so directories that run into a shared chain list its entries once. Only
// reads. Throws ScanError for a volume it refuses (geometry, FAT size,
// a root past the volume's end, a device that ends before the FAT or the root) and
// DiskError when the device fails.
DeletedScanResult scan_deleted_entries(RawDiskReader& disk, int disk_number,
                                       std::uint64_t partition_offset,
                                       const ScanLimits& limits = ScanLimits());

// The rows of scan_deleted_entries.
std::vector<RecoveryRow> fat32_deleted_entries(RawDiskReader& disk, int disk_number,
                                               std::uint64_t partition_offset);

}  // namespace fat32
