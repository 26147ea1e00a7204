#pragma once

#include <cstddef>
#include <cstdint>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// The fields of an exFAT boot sector the reader uses; offsets are bytes on the disk (they
// include the partition offset).
struct ExfatBoot {
    std::uint64_t partition_offset = 0;
    std::uint64_t volume_sectors = 0;
    std::uint32_t fat_offset = 0;   // sectors
    std::uint32_t fat_length = 0;   // sectors
    std::uint32_t heap_offset = 0;  // sectors
    std::uint32_t cluster_count = 0;
    std::uint32_t root_cluster = 0;
    std::uint32_t serial = 0;
    std::uint16_t flags = 0;
    std::uint8_t sector_shift = 0;
    std::uint8_t cluster_shift = 0;  // sectors per cluster, as a shift
    std::uint8_t fats = 0;
    // The main boot region failed its checksum and the backup one was taken.
    bool from_backup = false;

    std::uint64_t sector_size() const { return std::uint64_t{1} << sector_shift; }
    std::uint64_t cluster_size() const { return sector_size() << cluster_shift; }
    // The second FAT and bitmap are the live ones (TexFAT's ActiveFat flag).
    bool second_active() const { return fats == 2 && (flags & 1) != 0; }
    std::uint64_t fat_start() const {
        return partition_offset +
               (std::uint64_t{fat_offset} + (second_active() ? fat_length : 0)) * sector_size();
    }
    std::uint64_t fat_bytes() const { return std::uint64_t{fat_length} * sector_size(); }
    std::uint32_t last_cluster() const { return cluster_count + 1; }
    bool in_heap(std::uint64_t c) const { return c >= 2 && c <= last_cluster(); }
    // Byte offset of cluster c (2 <= c <= last_cluster()).
    std::uint64_t cluster_offset(std::uint64_t c) const {
        return partition_offset + std::uint64_t{heap_offset} * sector_size() +
               (c - 2) * cluster_size();
    }
};

// The checksum of a boot region (sectors 0 to 10 of sector_size bytes each), leaving out
// the volume flags and the percent-in-use byte of the first sector.
std::uint32_t exfat_boot_checksum(const std::uint8_t* region, std::size_t sector_size);

// Parses a boot region of 12 sectors. Throws ExfatError (not_exfat, boot_checksum,
// invalid_geometry) when it is no usable exFAT boot region.
ExfatBoot parse_exfat_boot(const std::uint8_t* region, std::size_t size,
                           std::uint64_t partition_offset);

// True when the sector at data starts like an exFAT boot sector (signature only).
bool looks_like_exfat(const std::uint8_t* sector, std::size_t size);

// Reads the main boot region at partition_offset, or the backup one behind it when the
// main one fails its checksum. Throws ExfatError or DiskError.
ExfatBoot read_exfat_boot(RawDiskReader& disk, std::uint64_t partition_offset);

}  // namespace fat32
