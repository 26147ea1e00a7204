#include "fat32/fat_table.h"

#include <algorithm>
#include <unordered_set>

#include "fat32/fat_entry.h"

namespace fat32 {

FatTable::FatTable(const std::vector<std::uint8_t>& bytes, FatType type)
    : bytes_(new std::uint8_t[bytes.size()]), size_(bytes.size()), type_(type) {
    std::copy(bytes.begin(), bytes.end(), bytes_.get());
}

FatTable FatTable::read(RawDiskReader& disk, const BootSector& boot) {
    const auto size = static_cast<std::size_t>(boot.fat_size());
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t want = std::min(size - got, kFatReadBlock);
        const std::size_t part =
            std::min(disk.read(boot.fat_start() + got, bytes.get() + got, want), want);
        got += part;
        if (part < want) {
            break;
        }
    }
    return FatTable(std::move(bytes), got, boot.type());
}

std::uint64_t FatTable::entry_count() const {
    return fat_entry_count(type_, size_);
}

std::uint32_t FatTable::nxt(std::uint32_t c) const {
    const std::uint64_t at = fat_entry_offset(type_, c);
    if (at + fat_entry_bytes(type_) > size_) {
        return kEndOfChain;
    }
    return decode_fat_entry(type_, c, bytes_.get() + at);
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
