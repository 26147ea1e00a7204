#pragma once

#include <cstdint>
#include <vector>

#include "fat32/fat_table.h"

namespace fat32 {

// Which clusters the FAT shows as taken, counted once per scan so that any run of clusters
// is judged in constant time: a row's estimate costs the same for a file of one cluster and
// one of a million.
class UsedClusterIndex {
  public:
    UsedClusterIndex(const FatTable& fat, std::uint32_t last_cluster);

    // The highest cluster that lies inside the volume and has a FAT entry; 1 when none does.
    std::uint64_t covered() const { return covered_; }

    // How many of the clusters first..last (2 <= first <= last <= covered()) have a FAT
    // entry that is not 0.
    std::uint64_t taken_in(std::uint64_t first, std::uint64_t last) const;

  private:
    // Taken clusters in 0..end-1, for end <= covered_ + 1.
    std::uint64_t taken_below(std::uint64_t end) const;

    std::uint64_t covered_ = 1;
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> before_word_;  // taken clusters in the words in front
};

}  // namespace fat32
