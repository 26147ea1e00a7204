/*
 * Turns the first bytes of a FAT volume into checked geometry fields, and derives byte offsets and
 * cluster limits from them. Parsing rejects a bad sector size or a zero cluster size first,
 * because later divisions rely on both. The offset methods follow the disk's order: reserved
 * sectors, FAT copies, fixed root region, data. The last-cluster methods use the total sector
 * count when it leaves room for a cluster, and otherwise the size of the FAT.
 */
#include "fat32/boot_sector.h"

#include <algorithm>
#include <array>

#include "fat32/byte_view.h"
#include "fat32/fat_entry.h"
#include "fat32/scan_error.h"

namespace fat32 {

namespace {

constexpr std::size_t kBootSectorRead = 512;
constexpr std::size_t kBootSectorMinimum = 90;

bool valid_bps(std::uint32_t bps) {
    return bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
}

// The cluster count of a 16-bit layout, by Microsoft's formula; 0 when the total sector
// count leaves no cluster behind the root region.
std::uint64_t cluster_count(const BootSector& boot) {
    const FatGeometry& g = boot.geometry;
    const std::uint64_t meta =
        g.reserved + std::uint64_t{g.nfats} * g.spf + boot.root_dir_sectors();
    // The comparison keeps the unsigned subtraction from wrapping; spc must already be known to be
    // non-zero.
    return boot.total_sectors > meta ? (boot.total_sectors - meta) / g.spc : 0;
}

}  // namespace

std::uint32_t max_cluster_of(FatType type) {
    switch (type) {
        case FatType::fat12:
            return 0xFF6;
        case FatType::fat16:
            return 0xFFF6;
        case FatType::fat32:
            break;
    }
    return kMaxFat32Cluster;
}

std::uint64_t BootSector::root_dir_sectors() const {
    if (geometry.type == FatType::fat32 || geometry.bps == 0) {
        return 0;
    }
    // Rounds up to whole sectors: with 512-byte sectors, 512 entries fill 32 sectors and 513 need
    // 33.
    return (std::uint64_t{geometry.root_entries} * 32 + geometry.bps - 1) / geometry.bps;
}

std::uint64_t BootSector::root_start() const {
    return fat_start() + std::uint64_t{geometry.nfats} * fat_size();
}

std::uint64_t BootSector::root_size() const {
    return root_dir_sectors() * geometry.bps;
}

std::uint64_t BootSector::fat_start() const {
    return partition_offset + std::uint64_t{geometry.reserved} * geometry.bps;
}

std::uint64_t BootSector::fat_size() const {
    return std::uint64_t{geometry.spf} * geometry.bps;
}

std::uint64_t BootSector::data_start() const {
    const std::uint64_t sectors =
        geometry.reserved + std::uint64_t{geometry.nfats} * geometry.spf + root_dir_sectors();
    return partition_offset + sectors * geometry.bps;
}

std::uint64_t BootSector::cluster_size() const {
    return std::uint64_t{geometry.bps} * geometry.spc;
}

std::uint64_t BootSector::cluster_offset(std::uint32_t c) const {
    // Numbering starts at 2, so cluster 2 lies exactly at data_start(); a smaller c would wrap in
    // the unsigned subtraction.
    return data_start() + (std::uint64_t{c} - 2) * cluster_size();
}

std::uint64_t BootSector::volume_end() const {
    return partition_offset + total_sectors * geometry.bps;
}

bool BootSector::total_sectors_usable() const {
    const std::uint64_t meta =
        geometry.reserved + std::uint64_t{geometry.nfats} * geometry.spf + root_dir_sectors();
    return geometry.spc != 0 && total_sectors >= meta + geometry.spc;
}

std::uint32_t BootSector::fat_last_cluster() const {
    const std::uint64_t entries = fat_entry_count(geometry.type, fat_size());
    // Entries 0 and 1 stand for no cluster, so 1000 entries reach cluster 999. Fewer than two
    // entries give 1, which is below the first valid cluster.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(entries < 2 ? 1 : entries - 1, max_cluster_of(geometry.type)));
}

std::uint32_t BootSector::last_cluster() const {
    if (!total_sectors_usable()) {
        return fat_last_cluster();
    }
    const std::uint64_t meta =
        geometry.reserved + std::uint64_t{geometry.nfats} * geometry.spf + root_dir_sectors();
    // Numbering from 2 puts the last cluster one above the count: 100000 data sectors at 8 per
    // cluster make 12500 clusters, the last being 12501.
    const std::uint64_t last = 1 + (total_sectors - meta) / geometry.spc;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(last, max_cluster_of(geometry.type)));
}

BootSector parse_boot_sector(const std::uint8_t* data, std::size_t size,
                             std::uint64_t partition_offset) {
    if (size < kBootSectorMinimum) {
        throw ScanError(ScanFailure::boot_sector_unreadable);
    }
    const ByteView bytes(data, size);
    BootSector boot;
    boot.partition_offset = partition_offset;
    boot.geometry.bps = bytes.u16(11);
    boot.geometry.spc = bytes.u8(13);
    boot.geometry.reserved = bytes.u16(14);
    boot.geometry.nfats = bytes.u8(16);
    const std::uint16_t small_total = bytes.u16(19);
    boot.total_sectors = small_total != 0 ? small_total : bytes.u32(32);
    const std::uint16_t small_spf = bytes.u16(22);
    // Must precede cluster_count(), which divides by both values. The error names FAT32 only when
    // the 16-bit field is 0, as the width is otherwise still undecided.
    if (!valid_bps(boot.geometry.bps) || boot.geometry.spc == 0) {
        throw ScanError(ScanFailure::invalid_geometry,
                        small_spf == 0 ? std::optional<FatType>(FatType::fat32) : std::nullopt);
    }
    if (small_spf == 0) {
        boot.geometry.spf = bytes.u32(36);
        boot.rootclus = bytes.u32(44);
        if (boot.geometry.spf == 0 || boot.rootclus < 2) {
            throw ScanError(ScanFailure::invalid_geometry, FatType::fat32);
        }
        return boot;
    }
    boot.geometry.spf = small_spf;
    boot.geometry.root_entries = bytes.u16(17);
    // root_dir_sectors() returns 0 for FAT32, so a 16-bit type has to be set before counting, or
    // the root region would be counted as data.
    boot.geometry.type = FatType::fat16;  // until the count says which
    const std::uint64_t clusters = cluster_count(boot);
    if (clusters == 0 || clusters >= kMinFat32Clusters) {
        throw ScanError(ScanFailure::invalid_geometry, std::nullopt);
    }
    // 4084 clusters give FAT12, 4085 give FAT16.
    boot.geometry.type = clusters < kMinFat16Clusters ? FatType::fat12 : FatType::fat16;
    if (boot.geometry.root_entries == 0) {
        throw ScanError(ScanFailure::invalid_geometry, boot.geometry.type);
    }
    return boot;
}

BootSector read_boot_sector(RawDiskReader& disk, std::uint64_t partition_offset) {
    std::array<std::uint8_t, kBootSectorRead> sector{};
    const std::size_t got = disk.read(partition_offset, sector.data(), sector.size());
    // Only the bytes really read are passed on, so a short read fails the minimum size check
    // instead of having the array's zero fill parsed as fields.
    return parse_boot_sector(sector.data(), std::min(got, sector.size()), partition_offset);
}

}  // namespace fat32
