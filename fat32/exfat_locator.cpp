/*
 * Finds the byte offset at which an exFAT volume begins on a disk or in an image. The first sector
 * is tried as a boot sector, then the GPT, then the four primary MBR slots, and a partition counts
 * only once its own first sector looks like exFAT. A DiskError at a candidate partition merely
 * rules it out, while one on the tables reaches the caller.
 */
#include "fat32/exfat_locator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fat32/byte_view.h"
#include "fat32/exfat_boot_sector.h"

namespace fat32 {
namespace {

bool exfat_at(RawDiskReader& disk, std::uint64_t offset) {
    std::array<std::uint8_t, 512> s{};
    try {
        return disk.read(offset, s.data(), s.size()) == s.size() &&
               looks_like_exfat(s.data(), s.size());
    } catch (const DiskError&) {
        return false;
    }
}

std::uint64_t u64(const ByteView& v, std::size_t at) {
    return static_cast<std::uint64_t>(v.u32(at)) |
           (static_cast<std::uint64_t>(v.u32(at + 4)) << 32);
}

std::optional<std::uint64_t> from_gpt(RawDiskReader& disk, bool& gpt) {
    // The GPT header is in sector 1, so its byte offset equals the sector size, and trying both
    // sizes also tells which one the table uses.
    for (const std::uint32_t sector : {512u, 4096u}) {
        std::vector<std::uint8_t> header(sector);
        if (disk.read(sector, header.data(), header.size()) != header.size() ||
            std::memcmp(header.data(), "EFI PART", 8) != 0) {
            continue;
        }
        // Set before the fields are checked, so even a header with unusable values keeps the
        // caller from falling back to the MBR.
        gpt = true;
        const ByteView h(header.data(), header.size());
        const std::uint64_t entries_lba = u64(h, 72);
        // With at most 256 entries of at most 4096 bytes, the table buffer stays within 1 MiB
        // whatever the header claims.
        const std::uint32_t count = std::min<std::uint32_t>(h.u32(80), 256);
        const std::uint32_t size = h.u32(84);
        if (size < 128 || size > 4096 || entries_lba == 0 ||
            entries_lba > (std::uint64_t{1} << 40)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count) * size);
        const std::size_t got = disk.read(entries_lba * sector, entries.data(), entries.size());
        const ByteView all(entries.data(), std::min(got, entries.size()));
        for (std::uint32_t i = 0; i < count && all.holds(std::size_t{i} * size, size); ++i) {
            const ByteView e = all.sub(std::size_t{i} * size, size);
            bool unused = true;
            // An all-zero type GUID in the first 16 bytes marks an unused entry.
            for (std::size_t b = 0; b < 16; ++b) {
                unused = unused && e.u8(b) == 0;
            }
            const std::uint64_t first = u64(e, 32);
            // The bound keeps the byte offset in range: 2^50 sectors of 4096 bytes is 2^62.
            if (!unused && first != 0 && first < (std::uint64_t{1} << 50) &&
                exfat_at(disk, first * sector)) {
                return first * sector;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> find_exfat_volume(RawDiskReader& disk) {
    std::array<std::uint8_t, 512> first{};
    if (disk.read(0, first.data(), first.size()) != first.size()) {
        return std::nullopt;
    }
    if (looks_like_exfat(first.data(), first.size())) {
        return 0;
    }
    bool gpt = false;
    if (const auto found = from_gpt(disk, gpt)) {
        return found;
    }
    if (gpt || first[510] != 0x55 || first[511] != 0xAA) {
        return std::nullopt;
    }
    const ByteView mbr(first.data(), first.size());
    for (int i = 0; i < 4; ++i) {
        const std::size_t e = 446 + 16 * static_cast<std::size_t>(i);
        const std::uint8_t type = mbr.u8(e + 4);
        const std::uint32_t lba = mbr.u32(e + 8);
        // Empty slots, extended partitions and the protective GPT entry hold no volume of their
        // own.
        if (type == 0 || type == 0x05 || type == 0x0F || type == 0xEE || lba == 0) {
            continue;
        }
        if (exfat_at(disk, std::uint64_t{lba} * 512)) {
            return std::uint64_t{lba} * 512;
        }
    }
    return std::nullopt;
}

}  // namespace fat32
