#include "fat32/volume_locator.h"

#include "fat32/boot_sector.h"
#include "fat32/scan_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace fat32 {

namespace {

constexpr std::size_t kMaxGptEntries = 256;
// Logical partitions followed in one extended partition.
constexpr int kMaxLogicalPartitions = 128;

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

// The CRC-32 the GPT uses (IEEE 802.3, reflected).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

bool read_exact(RawDiskReader& disk, std::uint64_t offset, std::uint8_t* buf, std::size_t n) {
    return n == 0 || disk.read(offset, buf, n) == n;
}

// A FAT boot sector: a jump, a sector size the reader takes, a power-of-two cluster, FATs,
// the boot signature, and either FAT32's fields (the 16-bit FAT size 0, a 32-bit one and a
// root cluster) or FAT12/16's (a 16-bit FAT size and a fixed root region).
bool is_fat32_boot_sector(const std::uint8_t* s) {
    const std::uint16_t bps = le16(s + 11);
    const std::uint8_t spc = s[13];
    const bool jump = s[0] == 0xEB || s[0] == 0xE9;
    const bool sector_ok = bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
    const bool cluster_ok = spc != 0 && (spc & (spc - 1)) == 0;
    const bool fat32_fields = le16(s + 22) == 0 && le32(s + 36) != 0 && le32(s + 44) >= 2;
    const bool small_fields = le16(s + 22) != 0 && le16(s + 17) != 0;
    if (!(jump && sector_ok && cluster_ok && le16(s + 14) != 0 && s[16] != 0 &&
          (fat32_fields || small_fields) && s[510] == 0x55 && s[511] == 0xAA)) {
        return false;
    }
    // FAT12 and FAT16 also need a cluster count their width can hold, as the scan does.
    try {
        parse_boot_sector(s, 512, 0);
    } catch (const ScanError&) {
        return false;
    }
    return true;
}

bool fat32_at(RawDiskReader& disk, std::uint64_t offset) {
    std::array<std::uint8_t, 512> s{};
    try {
        return read_exact(disk, offset, s.data(), s.size()) && is_fat32_boot_sector(s.data());
    } catch (const DiskError&) {
        return false;
    }
}

// The FAT32 partitions of a GPT whose header and entry array pass their CRCs; none when
// there is no such GPT at LBA 1 for 512- or 4096-byte sectors.
std::optional<std::vector<std::uint64_t>> from_gpt(RawDiskReader& disk) {
    for (const std::uint32_t sector : {512u, 4096u}) {
        std::vector<std::uint8_t> header(sector);
        try {
            if (!read_exact(disk, sector, header.data(), header.size())) {
                continue;
            }
        } catch (const DiskError&) {
            continue;
        }
        if (std::memcmp(header.data(), "EFI PART", 8) != 0) {
            continue;
        }
        const std::uint32_t header_size = le32(header.data() + 12);
        if (header_size < 92 || header_size > sector) {
            continue;
        }
        const std::uint32_t header_crc = le32(header.data() + 16);
        std::fill(header.begin() + 16, header.begin() + 20, std::uint8_t{0});
        if (crc32(header.data(), header_size) != header_crc) {
            continue;
        }
        const std::uint64_t entries_lba = le64(header.data() + 72);
        const std::uint32_t count = le32(header.data() + 80);
        const std::uint32_t size = le32(header.data() + 84);
        if (size < 128 || size > 4096 || entries_lba == 0 || entries_lba >= (1ull << 48) ||
            count > kMaxGptEntries) {
            continue;
        }
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(count) * size);
        try {
            if (!read_exact(disk, entries_lba * sector, entries.data(), entries.size()) ||
                crc32(entries.data(), entries.size()) != le32(header.data() + 88)) {
                continue;
            }
        } catch (const DiskError&) {
            continue;
        }
        std::vector<std::uint64_t> found;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = entries.data() + static_cast<std::size_t>(i) * size;
            const bool unused = std::all_of(e, e + 16, [](std::uint8_t b) { return b == 0; });
            const std::uint64_t first = le64(e + 32);
            if (!unused && first != 0 && first < (std::uint64_t{1} << 48) &&
                fat32_at(disk, first * sector)) {
                found.push_back(first * sector);
            }
        }
        return found;
    }
    return std::nullopt;
}

bool is_extended(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// The logical partitions of the extended partition at sector base: a chain of extended boot
// records, each naming one logical partition (relative to itself) and the next record
// (relative to base).
void logical_partitions(RawDiskReader& disk, std::uint64_t base, std::vector<std::uint64_t>& out) {
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t record = base;
    for (int i = 0; i < kMaxLogicalPartitions && seen.insert(record).second; ++i) {
        std::array<std::uint8_t, 512> ebr{};
        try {
            if (!read_exact(disk, record * 512, ebr.data(), ebr.size())) {
                return;
            }
        } catch (const DiskError&) {
            return;
        }
        if (ebr[510] != 0x55 || ebr[511] != 0xAA) {
            return;
        }
        const std::uint8_t* logical = ebr.data() + 446;
        const std::uint32_t first = le32(logical + 8);
        if (logical[4] != 0 && first != 0 && fat32_at(disk, (record + first) * 512)) {
            out.push_back((record + first) * 512);
        }
        const std::uint8_t* next = ebr.data() + 446 + 16;
        if (!is_extended(next[4]) || le32(next + 8) == 0) {
            return;
        }
        record = base + le32(next + 8);
    }
}

}  // namespace

LocatedVolumes find_fat32_volumes(RawDiskReader& disk) {
    LocatedVolumes located;
    std::array<std::uint8_t, 512> first{};
    if (!read_exact(disk, 0, first.data(), first.size())) {
        return located;
    }
    // The GPT header is checked first: its protective MBR carries no boot sector fields, and
    // the sector behind a FAT32 boot sector (FSInfo) never starts with "EFI PART".
    if (auto gpt = from_gpt(disk)) {
        located.partition_table = true;
        located.offsets = std::move(*gpt);
        return located;
    }
    if (is_fat32_boot_sector(first.data())) {
        located.offsets.push_back(0);
        return located;
    }
    if (first[510] != 0x55 || first[511] != 0xAA) {
        return located;
    }
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = first.data() + 446 + 16 * i;
        const std::uint8_t type = e[4];
        const std::uint32_t start = le32(e + 8);
        if (type == 0 || start == 0) {
            continue;
        }
        located.partition_table = true;
        if (type == 0xEE) {
            located.protective_without_gpt = true;
        } else if (is_extended(type)) {
            logical_partitions(disk, start, located.offsets);
        } else if (fat32_at(disk, std::uint64_t{start} * 512)) {
            located.offsets.push_back(std::uint64_t{start} * 512);
        }
    }
    return located;
}

std::optional<std::uint64_t> find_fat32_volume(RawDiskReader& disk) {
    const LocatedVolumes located = find_fat32_volumes(disk);
    if (located.offsets.empty()) {
        return std::nullopt;
    }
    return located.offsets.front();
}

}  // namespace fat32
