/*
 * Packs the FAT into one bit per cluster with a running count ahead of each 64-bit word, so a
 * range's count is the difference of two prefix counts.
 */
#include "fat32/used_cluster_index.h"

#include <algorithm>
#include <bitset>

namespace fat32 {

namespace {

unsigned ones(std::uint64_t word) {
    return static_cast<unsigned>(std::bitset<64>(word).count());
}

}  // namespace

UsedClusterIndex::UsedClusterIndex(const FatTable& fat, std::uint32_t last_cluster) {
    const std::uint64_t entries = fat.entry_count();
    covered_ = entries < 3 ? 1 : std::min<std::uint64_t>(last_cluster, entries - 1);
    const std::size_t words = static_cast<std::size_t>(covered_ / 64 + 1);
    // The spare zero word keeps taken_below(covered_ + 1) in bounds: covered_ 127 needs 2 words,
    // yet end 128 reads index 2.
    bits_.assign(words + 1, 0);
    before_word_.assign(words + 1, 0);
    for (std::uint64_t c = 2; c <= covered_; ++c) {
        if (fat.nxt(static_cast<std::uint32_t>(c)) != 0) {
            bits_[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
        }
    }
    for (std::size_t w = 0; w < words; ++w) {
        before_word_[w + 1] = before_word_[w] + ones(bits_[w]);
    }
}

std::uint64_t UsedClusterIndex::taken_below(std::uint64_t end) const {
    const auto word = static_cast<std::size_t>(end / 64);
    const unsigned bit = static_cast<unsigned>(end % 64);
    // Bit 0 is handled apart because shifting by 64 is undefined; end 70 gives word 1 and mask
    // 0x3F, clusters 64 to 69.
    const std::uint64_t mask = bit == 0 ? 0 : (~std::uint64_t{0} >> (64 - bit));
    return before_word_[word] + ones(bits_[word] & mask);
}

std::uint64_t UsedClusterIndex::taken_in(std::uint64_t first, std::uint64_t last) const {
    if (first > last || first > covered_) {
        return 0;
    }
    // Clipping last to covered_ keeps the word index inside both vectors.
    return taken_below(std::min(last, covered_) + 1) - taken_below(first);
}

}  // namespace fat32
