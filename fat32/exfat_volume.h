#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "fat32/exfat_boot_sector.h"
#include "fat32/exfat_entry_set.h"
#include "fat32/raw_disk_reader.h"

namespace fat32 {

// Largest FAT and allocation bitmap the reader holds in memory.
inline constexpr std::uint64_t kMaxExfatFatBytes = 64ull * 1024 * 1024;
// Values from here up end an exFAT chain (0xFFFFFFF7 marks a bad cluster).
inline constexpr std::uint32_t kExfatBadCluster = 0xFFFFFFF7u;
inline constexpr std::uint32_t kExfatFirstEndMark = 0xFFFFFFF8u;

// The next cluster of a chain.
using ExfatNext = std::function<std::uint32_t(std::uint32_t)>;

// Where a file of size bytes from first on lies: the consecutive run when the stream says
// NoFatChain, else its FAT chain when that is still whole (exactly as many clusters as the
// size needs, every one in the heap, the last one marked as the end). whole: the clusters
// are the file's own; otherwise they are the run from first on that the restore assumes.
struct ExfatLayout {
    bool chained = false;  // follow the FAT
    bool whole = false;
    std::uint64_t count = 0;  // clusters the size needs
};
ExfatLayout exfat_layout(const ExfatBoot& boot, const ExfatNext& next, std::uint32_t first,
                         std::uint64_t size, bool no_fat_chain);

// Hands the layout's clusters to visit in file order until visit returns false; a run
// stops at the heap's end. Holds nothing in memory.
void visit_clusters(const ExfatBoot& boot, const ExfatNext& next, std::uint32_t first,
                    const ExfatLayout& layout, const std::function<bool(std::uint32_t)>& visit);

// The allocation bitmap, the FAT and the up-case table of one volume, read at its start.
class ExfatVolume {
  public:
    // Reads the boot region, the live FAT whole, the root directory (through its FAT
    // chain, at most max_root_bytes) and from it the allocation bitmap and the up-case
    // table. Throws ExfatError or DiskError.
    static ExfatVolume open(RawDiskReader& disk, std::uint64_t partition_offset,
                            std::size_t max_root_bytes);

    const ExfatBoot& boot() const { return boot_; }
    std::uint32_t next(std::uint32_t c) const;
    // True for a cluster the bitmap marks allocated, and for any cluster it does not cover.
    bool in_use(std::uint32_t c) const;
    const ExfatUpcase& upcase() const { return upcase_; }
    // The table failed its checksum or was missing: a-z only.
    bool upcase_fallback() const { return upcase_fallback_; }
    // The root directory's bytes and the clusters they came from, in chain order.
    const std::vector<std::uint8_t>& root_bytes() const { return root_bytes_; }
    const std::vector<std::uint32_t>& root_clusters() const { return root_clusters_; }
    bool root_cut() const { return root_cut_; }

  private:
    ExfatBoot boot_;
    std::vector<std::uint8_t> fat_;
    std::vector<std::uint8_t> bitmap_;
    ExfatUpcase upcase_;
    bool upcase_fallback_ = false;
    std::vector<std::uint8_t> root_bytes_;
    std::vector<std::uint32_t> root_clusters_;
    bool root_cut_ = false;
};

// Reads the layout's clusters whole into out, appending, at most max_bytes in all; a short
// read ends it there. Returns false when the device ended early.
bool read_exfat_clusters(RawDiskReader& disk, const ExfatBoot& boot, const ExfatNext& next,
                         std::uint32_t first, const ExfatLayout& layout,
                         std::vector<std::uint8_t>& out, std::size_t max_bytes);

// Where the allocation bitmap (active one) and the up-case table of a root directory lie.
struct ExfatRootEntries {
    std::uint32_t bitmap_cluster = 0;
    std::uint64_t bitmap_bytes = 0;
    std::uint32_t upcase_cluster = 0;
    std::uint64_t upcase_bytes = 0;
    std::uint32_t upcase_checksum = 0;
    bool bitmap = false;
    bool upcase = false;
};
ExfatRootEntries find_root_entries(const ExfatBoot& boot, const std::vector<std::uint8_t>& root);

}  // namespace fat32
