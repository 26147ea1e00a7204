#pragma once

#include <cstddef>
#include <cstdint>

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"

namespace fat32 {

// Highest cluster number a FAT32 volume can use; larger values are marks, never clusters.
inline constexpr std::uint32_t kMaxFat32Cluster = 0x0FFFFFF6;
// Cluster counts from which a volume is FAT16, and FAT32, by Microsoft's FAT document.
inline constexpr std::uint32_t kMinFat16Clusters = 4085;
inline constexpr std::uint32_t kMinFat32Clusters = 65525;

// Highest cluster number a FAT of this width can name.
std::uint32_t max_cluster_of(FatType type);

// The boot-sector fields the reader needs, with the offsets derived from them. All offsets
// are bytes on the disk, that is, they include the partition offset.
struct BootSector {
    std::uint64_t partition_offset = 0;
    FatGeometry geometry;
    // First cluster of the root directory on FAT32; 0 on FAT12 and FAT16, whose root is the
    // fixed region behind the FATs.
    std::uint32_t rootclus = 0;
    // Total sectors of the volume: the 16-bit count at byte 19, or the 32-bit one at 32 when
    // that is 0.
    std::uint64_t total_sectors = 0;

    FatType type() const { return geometry.type; }
    bool fixed_root() const { return geometry.type != FatType::fat32; }
    std::uint64_t fat_start() const;
    std::uint64_t fat_size() const;
    // The fixed root directory region: its sectors follow the FATs (0 on FAT32).
    std::uint64_t root_dir_sectors() const;
    std::uint64_t root_start() const;
    std::uint64_t root_size() const;
    std::uint64_t data_start() const;
    std::uint64_t cluster_size() const;
    // Byte offset of cluster c (c >= 2).
    std::uint64_t cluster_offset(std::uint32_t c) const;
    // One past the volume's last byte, by its total sector count.
    std::uint64_t volume_end() const;
    // The total sector count leaves room for at least one cluster behind the FATs. Damaged
    // volumes carry 0 there, or a count smaller than the FAT area.
    bool total_sectors_usable() const;
    // Highest cluster number the first FAT has an entry for, capped at max_cluster_of().
    std::uint32_t fat_last_cluster() const;
    // Highest cluster number inside the volume: 1 + data sectors / spc, capped at
    // max_cluster_of(); when the total sector count is unusable, fat_last_cluster().
    std::uint32_t last_cluster() const;
};

// Parses the first bytes of a volume. A 16-bit sectors-per-FAT field of 0 marks the FAT32
// layout (as every FAT32 volume has it); otherwise the cluster count decides between FAT12
// and FAT16, and a count that only FAT32 could address is refused, since that layout has no
// FAT32 fields to read. Throws ScanError: fewer than 90 bytes, or bps not
// 512/1024/2048/4096, spc 0, spf 0; on FAT32 rootclus below 2; on FAT12/16 no root
// entries, or a total sector count that leaves no cluster behind the root region.
BootSector parse_boot_sector(const std::uint8_t* data, std::size_t size,
                             std::uint64_t partition_offset);

// Reads 512 bytes at partition_offset and parses them. Throws ScanError or DiskError.
BootSector read_boot_sector(RawDiskReader& disk, std::uint64_t partition_offset);

}  // namespace fat32
