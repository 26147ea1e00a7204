#include "fat32/fat_table.h"

#include <algorithm>
#include <unordered_set>

namespace fat32 {

FatTable::FatTable(const std::vector<std::uint8_t>& bytes)
    : bytes_(new std::uint8_t[bytes.size()]), size_(bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

FatTable FatTable::read(RawDiskReader& disk, const BootSector& boot) {
    const auto size = static_cast<std::size_t>(boot.fat_size());
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    const std::size_t got = std::min(disk.read(boot.fat_start(), bytes.get(), size), size);
    return FatTable(std::move(bytes), got);
}

std::uint32_t FatTable::nxt(std::uint32_t c) const {
    const std::uint64_t at = std::uint64_t{c} * 4;
    if (at + 4 > size_) {
        return kEndOfChain;
    }
    const std::uint8_t* p = bytes_.get() + at;
    const std::uint32_t value =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return value & 0x0FFFFFFF;
}

std::vector<std::uint32_t> chain(const FatTable& fat, std::uint32_t start, std::size_t limit,
                                 std::uint32_t last_cluster) {
    std::vector<std::uint32_t> clusters;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t c = start;
    while (c >= 2 && c < kFirstEndMark && c <= last_cluster && clusters.size() < limit &&
           seen.insert(c).second) {
        clusters.push_back(c);
        c = fat.nxt(c);
    }
    return clusters;
}

}  // namespace fat32
