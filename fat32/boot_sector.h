#pragma once

#include <cstddef>
#include <cstdint>

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"

namespace fat32 {

// Highest cluster number a FAT32 volume can use; larger values are marks, never clusters.
inline constexpr std::uint32_t kMaxFat32Cluster = 0x0FFFFFF6;

// The boot-sector fields the reader needs, with the offsets derived from them. All offsets
// are bytes on the disk, that is, they include the partition offset.
struct BootSector {
    std::uint64_t partition_offset = 0;
    FatGeometry geometry;
    std::uint32_t rootclus = 0;
    // Total sectors of the volume: the 16-bit count at byte 19, or the 32-bit one at 32 when
    // that is 0.
    std::uint64_t total_sectors = 0;

    std::uint64_t fat_start() const;
    std::uint64_t fat_size() const;
    std::uint64_t data_start() const;
    std::uint64_t cluster_size() const;
    // Byte offset of cluster c (c >= 2).
    std::uint64_t cluster_offset(std::uint32_t c) const;
    // One past the volume's last byte, by its total sector count.
    std::uint64_t volume_end() const;
    // The total sector count leaves room for at least one cluster behind the FATs. Damaged
    // volumes carry 0 there, or a count smaller than the FAT area.
    bool total_sectors_usable() const;
    // Highest cluster number the first FAT has an entry for, capped at kMaxFat32Cluster.
    std::uint32_t fat_last_cluster() const;
    // Highest cluster number inside the volume: 1 + data sectors / spc, capped at
    // kMaxFat32Cluster; when the total sector count is unusable, fat_last_cluster().
    std::uint32_t last_cluster() const;
};

// Parses the first bytes of a volume. Throws ScanError: fewer than
// 90 bytes, or bps not 512/1024/2048/4096, spc 0, spf 0, rootclus below 2.
BootSector parse_boot_sector(const std::uint8_t* data, std::size_t size,
                             std::uint64_t partition_offset);

// Reads 512 bytes at partition_offset and parses them. Throws ScanError or DiskError.
BootSector read_boot_sector(RawDiskReader& disk, std::uint64_t partition_offset);

}  // namespace fat32
