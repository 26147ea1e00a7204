#include "fat32/volume_locator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace fat32 {

namespace {

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

bool read_exact(RawDiskReader& disk, std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
    return disk.read(offset, buf, n) == n;
}

// A FAT32 boot sector: a jump, a sector size the reader takes, a power-of-two cluster, FATs
// counted by the 32-bit field only, and the boot signature.
bool is_fat32_boot_sector(const std::uint8_t* s) {
    const std::uint16_t bps = le16(s + 11);
    const std::uint8_t spc = s[13];
    const bool jump = s[0] == 0xEB || s[0] == 0xE9;
    const bool sector_ok = bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
    const bool cluster_ok = spc != 0 && (spc & (spc - 1)) == 0;
    return jump && sector_ok && cluster_ok && le16(s + 14) != 0 && s[16] != 0 &&
           le16(s + 22) == 0 && le32(s + 36) != 0 && le32(s + 44) >= 2 && s[510] == 0x55 &&
           s[511] == 0xAA;
}

bool fat32_at(RawDiskReader& disk, std::uint64_t offset) {
    std::array<std::uint8_t, 512> s{};
    try {
        return read_exact(disk, offset, s.data(), s.size()) && is_fat32_boot_sector(s.data());
    } catch (const DiskError&) {
        return false;
    }
}

std::optional<std::uint64_t> from_gpt(RawDiskReader& disk) {
    for (const std::uint32_t sector : {512u, 4096u}) {
        std::vector<std::uint8_t> header(sector);
        if (!read_exact(disk, sector, header.data(), header.size()) ||
            std::memcmp(header.data(), "EFI PART", 8) != 0) {
            continue;
        }
        const std::uint64_t entries_lba = le64(header.data() + 72);
        const std::uint32_t count = std::min<std::uint32_t>(le32(header.data() + 80), 256);
        const std::uint32_t size = le32(header.data() + 84);
        if (size < 128 || size > 4096 || entries_lba == 0) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count) * size);
        const std::size_t got = disk.read(entries_lba * sector, entries.data(), entries.size());
        for (std::uint32_t i = 0; i < count && (i + 1) * size <= got; ++i) {
            const std::uint8_t* e = entries.data() + static_cast<std::size_t>(i) * size;
            const bool unused = std::all_of(e, e + 16, [](std::uint8_t b) { return b == 0; });
            const std::uint64_t first = le64(e + 32);
            if (!unused && first != 0 && first < (std::uint64_t{1} << 54) &&
                fat32_at(disk, first * sector)) {
                return first * sector;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> from_mbr(RawDiskReader& disk, const std::uint8_t* mbr) {
    if (mbr[510] != 0x55 || mbr[511] != 0xAA) {
        return std::nullopt;
    }
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = mbr + 446 + 16 * i;
        const std::uint8_t type = e[4];
        const std::uint32_t first = le32(e + 8);
        if (type == 0 || type == 0x05 || type == 0x0F || type == 0xEE || first == 0) {
            continue;
        }
        if (fat32_at(disk, std::uint64_t{first} * 512)) {
            return std::uint64_t{first} * 512;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> find_fat32_volume(RawDiskReader& disk) {
    std::array<std::uint8_t, 512> first{};
    if (!read_exact(disk, 0, first.data(), first.size())) {
        return std::nullopt;
    }
    // The GPT header is checked first: its protective MBR carries no boot sector fields, and
    // the sector behind a FAT32 boot sector (FSInfo) never starts with "EFI PART".
    if (const auto gpt = from_gpt(disk)) {
        return gpt;
    }
    if (is_fat32_boot_sector(first.data())) {
        return 0;
    }
    return from_mbr(disk, first.data());
}

}  // namespace fat32
