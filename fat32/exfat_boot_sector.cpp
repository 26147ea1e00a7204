/*
 * Checks and decodes an exFAT boot region: twelve sectors, the last filled with a checksum of the
 * first eleven. read_exfat_boot probes 512 bytes for the signature and sector size, then passes
 * the whole region to parse_exfat_boot, which verifies the checksum before decoding the layout
 * fields. A checksum mismatch in the main region leads on to the backup; any other ExfatError
 * there is passed to the caller.
 */
#include "fat32/exfat_boot_sector.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fat32/byte_view.h"
#include "fat32/exfat_error.h"

namespace fat32 {
namespace {

constexpr std::size_t kRegionSectors = 12;

}  // namespace

std::uint32_t exfat_boot_checksum(const std::uint8_t* region, std::size_t sector_size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 11 * sector_size; ++i) {
        // Bytes 106 and 107 are the volume flags, which may change in use without the checksum
        // being rewritten, so the sum leaves them out.
        if (i == 106 || i == 107 || i == 112) {
            continue;
        }
        // Rotates the sum right by one bit, then adds the byte modulo 2^32: a sum of 1 becomes
        // 0x80000000 before the addition.
        sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + region[i];
    }
    return sum;
}

bool looks_like_exfat(const std::uint8_t* sector, std::size_t size) {
    return size >= 512 && std::memcmp(sector + 3, "EXFAT   ", 8) == 0 && sector[510] == 0x55 &&
           sector[511] == 0xAA;
}

ExfatBoot parse_exfat_boot(const std::uint8_t* region, std::size_t size,
                           std::uint64_t partition_offset) {
    if (!looks_like_exfat(region, size)) {
        throw ExfatError(ExfatErrorCode::not_exfat);
    }
    const ByteView s(region, size);
    ExfatBoot boot;
    boot.partition_offset = partition_offset;
    boot.sector_shift = s.u8(108);
    boot.cluster_shift = s.u8(109);
    // Sectors run from 512 to 4096 bytes and clusters up to 32 MiB; with sector shift 9, the
    // cluster shift may reach 16.
    if (boot.sector_shift < 9 || boot.sector_shift > 12 ||
        boot.cluster_shift > 25 - boot.sector_shift) {
        throw ExfatError(ExfatErrorCode::invalid_geometry);
    }
    const std::size_t sector = std::size_t{1} << boot.sector_shift;
    if (size < kRegionSectors * sector) {
        throw ExfatError(ExfatErrorCode::boot_unreadable);
    }
    const ByteView check = s.sub(11 * sector, sector);
    const std::uint32_t sum = exfat_boot_checksum(region, sector);
    // The sum must fill the whole sector: 128 equal words when sectors are 512 bytes.
    for (std::size_t at = 0; at + 4 <= sector; at += 4) {
        if (check.u32(at) != sum) {
            throw ExfatError(ExfatErrorCode::boot_checksum);
        }
    }
    boot.volume_sectors =
        static_cast<std::uint64_t>(s.u32(72)) | (static_cast<std::uint64_t>(s.u32(76)) << 32);
    boot.fat_offset = s.u32(80);
    boot.fat_length = s.u32(84);
    boot.heap_offset = s.u32(88);
    boot.cluster_count = s.u32(92);
    boot.root_cluster = s.u32(96);
    boot.serial = s.u32(100);
    boot.flags = s.u16(106);
    boot.fats = s.u8(110);
    const std::uint64_t fat_end =
        std::uint64_t{boot.fat_offset} + std::uint64_t{boot.fat_length} * boot.fats;
    const std::uint64_t heap_end =
        std::uint64_t{boot.heap_offset} +
        (static_cast<std::uint64_t>(boot.cluster_count) << boot.cluster_shift);
    // FAT entries take 4 bytes and clusters are numbered from 2, so 1000 clusters need at least
    // 4008 bytes. The volume_sectors bound keeps the volume's byte size below 2^63.
    const bool ok = (boot.fats == 1 || boot.fats == 2) && boot.fat_offset >= 24 &&
                    boot.cluster_count != 0 && boot.cluster_count <= 0xFFFFFFF5u &&
                    boot.fat_bytes() >= (std::uint64_t{boot.cluster_count} + 2) * 4 &&
                    boot.heap_offset >= fat_end && heap_end <= boot.volume_sectors &&
                    boot.volume_sectors < (std::uint64_t{1} << (63 - boot.sector_shift)) &&
                    boot.in_heap(boot.root_cluster);
    if (!ok) {
        throw ExfatError(ExfatErrorCode::invalid_geometry);
    }
    return boot;
}

ExfatBoot read_exfat_boot(RawDiskReader& disk, std::uint64_t partition_offset) {
    std::vector<std::uint8_t> first(512);
    if (disk.read(partition_offset, first.data(), first.size()) < first.size()) {
        throw ExfatError(ExfatErrorCode::boot_unreadable);
    }
    if (!looks_like_exfat(first.data(), first.size())) {
        throw ExfatError(ExfatErrorCode::not_exfat);
    }
    const std::uint8_t shift = first[108];
    if (shift < 9 || shift > 12) {
        throw ExfatError(ExfatErrorCode::invalid_geometry);
    }
    const std::size_t region_bytes = kRegionSectors << shift;
    std::vector<std::uint8_t> region(region_bytes);
    for (int copy = 0; copy < 2; ++copy) {
        // The backup region directly follows the main one, 6144 bytes later with 512-byte sectors.
        const std::uint64_t at = partition_offset + copy * region_bytes;
        const std::size_t got =
            std::min(disk.read(at, region.data(), region.size()), region.size());
        try {
            ExfatBoot boot = parse_exfat_boot(region.data(), got, partition_offset);
            boot.from_backup = copy == 1;
            return boot;
        } catch (const ExfatError& e) {
            // Only a damaged main region sends the reader to the backup one.
            if (copy == 0 && e.code() != ExfatErrorCode::boot_checksum) {
                throw;
            }
        }
    }
    // Reached when both copies fail; whatever was wrong with the backup, the main region's
    // checksum error is reported.
    throw ExfatError(ExfatErrorCode::boot_checksum);
}

}  // namespace fat32
