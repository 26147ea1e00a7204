#include "fat32/boot_sector.h"

#include <algorithm>
#include <array>

#include "fat32/byte_view.h"
#include "fat32/scan_error.h"

namespace fat32 {

namespace {

constexpr std::size_t kBootSectorRead = 512;
constexpr std::size_t kBootSectorMinimum = 90;

bool valid_bps(std::uint32_t bps) {
    return bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
}

}  // namespace

std::uint64_t BootSector::fat_start() const {
    return partition_offset + std::uint64_t{geometry.reserved} * geometry.bps;
}

std::uint64_t BootSector::fat_size() const {
    return std::uint64_t{geometry.spf} * geometry.bps;
}

std::uint64_t BootSector::data_start() const {
    const std::uint64_t sectors = geometry.reserved + std::uint64_t{geometry.nfats} * geometry.spf;
    return partition_offset + sectors * geometry.bps;
}

std::uint64_t BootSector::cluster_size() const {
    return std::uint64_t{geometry.bps} * geometry.spc;
}

std::uint64_t BootSector::cluster_offset(std::uint32_t c) const {
    return data_start() + (std::uint64_t{c} - 2) * cluster_size();
}

std::uint64_t BootSector::volume_end() const {
    return partition_offset + total_sectors * geometry.bps;
}

bool BootSector::total_sectors_usable() const {
    const std::uint64_t meta = geometry.reserved + std::uint64_t{geometry.nfats} * geometry.spf;
    return geometry.spc != 0 && total_sectors >= meta + geometry.spc;
}

std::uint32_t BootSector::fat_last_cluster() const {
    const std::uint64_t entries = fat_size() / 4;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(entries < 2 ? 1 : entries - 1, kMaxFat32Cluster));
}

std::uint32_t BootSector::last_cluster() const {
    if (!total_sectors_usable()) {
        return fat_last_cluster();
    }
    const std::uint64_t meta = geometry.reserved + std::uint64_t{geometry.nfats} * geometry.spf;
    const std::uint64_t last = 1 + (total_sectors - meta) / geometry.spc;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(last, kMaxFat32Cluster));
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
    boot.geometry.spf = bytes.u32(36);
    boot.rootclus = bytes.u32(44);
    const std::uint16_t small_total = bytes.u16(19);
    boot.total_sectors = small_total != 0 ? small_total : bytes.u32(32);
    if (!valid_bps(boot.geometry.bps) || boot.geometry.spc == 0 || boot.geometry.spf == 0 ||
        boot.rootclus < 2) {
        throw ScanError(ScanFailure::invalid_geometry);
    }
    return boot;
}

BootSector read_boot_sector(RawDiskReader& disk, std::uint64_t partition_offset) {
    std::array<std::uint8_t, kBootSectorRead> sector{};
    const std::size_t got = disk.read(partition_offset, sector.data(), sector.size());
    return parse_boot_sector(sector.data(), std::min(got, sector.size()), partition_offset);
}

}  // namespace fat32
