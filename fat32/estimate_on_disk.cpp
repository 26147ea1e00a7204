#include "fat32/estimate_on_disk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fat32/contiguous_restore.h"
#include "fat32/fat_entry.h"
#include "fat32/stop_request.h"

namespace fat32 {
namespace {

// Most FAT bytes read per request; a multiple of every sector size.
constexpr std::uint64_t kChunk = 64 * 1024;
// Above every 28-bit entry value.
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// The entries of one run of clusters in the first FAT, read in order a piece at a time: a
// small file costs one sector, a large one 64 KiB per request; sectors the run's cache
// holds from earlier rows are not read again.
class FatWindow {
  public:
    // entries_end: one past the last byte of the run's entries; reads start on a sector.
    FatWindow(RawDiskReader& disk, FatType type, std::uint64_t fat_start, std::uint64_t fat_bytes,
              std::uint64_t sector, std::uint64_t entries_end, RestoreReadCache* cache)
        : disk_(disk),
          cache_(cache),
          type_(type),
          fat_start_(fat_start),
          fat_bytes_(fat_bytes),
          sector_(sector),
          end_(std::min(fat_bytes, (entries_end + sector - 1) / sector * sector)) {}

    // Cluster c's entry as FatTable::nxt reads it; kNoEntry where the FAT or the device does
    // not wholly hold it, as the scan's FAT, read whole, holds no entry there.
    std::uint32_t nxt(std::uint64_t c) {
        const std::uint64_t at = fat_entry_offset(type_, c);
        const std::size_t width = fat_entry_bytes(type_);
        if (at + width > fat_bytes_) {
            return kNoEntry;
        }
        const std::uint8_t* p = nullptr;
        if (at >= begin_ && at + width <= begin_ + got_) {
            p = bytes_.data() + (at - begin_);
        } else if (cache_ != nullptr) {
            // Only an entry wholly inside one sector comes from the cache; a FAT12 entry
            // across a sector edge is read.
            const std::uint64_t sector_at = at / sector_ * sector_;
            if (at + width <= sector_at + sector_) {
                if (const std::uint8_t* sector =
                        cache_->fat_sector(disk_, fat_start_, sector_, sector_at)) {
                    p = sector + (at - sector_at);
                }
            }
        }
        if (p == nullptr) {
            if (!load(at, width)) {
                return kNoEntry;
            }
            p = bytes_.data() + (at - begin_);
        }
        return decode_fat_entry(type_, c, p);
    }

  private:
    // Reads from the sector holding at, and the next one where a FAT12 entry straddles the
    // edge; false when the device ends before the entry.
    bool load(std::uint64_t at, std::size_t width) {
        throw_if_stop_requested();
        begin_ = at / sector_ * sector_;
        const std::uint64_t entry_end = (at + width + sector_ - 1) / sector_ * sector_;
        const std::uint64_t end = std::max(end_, entry_end);
        const auto count = static_cast<std::size_t>(std::min(kChunk, end - begin_));
        bytes_.resize(count);
        got_ = std::min(disk_.read(fat_start_ + begin_, bytes_.data(), count), count);
        if (cache_ != nullptr) {
            cache_->remember_fat(disk_, fat_start_, sector_, begin_, bytes_.data(), got_);
        }
        return at + width <= begin_ + got_;
    }

    RawDiskReader& disk_;
    RestoreReadCache* const cache_;
    const FatType type_;
    const std::uint64_t fat_start_;
    const std::uint64_t fat_bytes_;
    const std::uint64_t sector_;
    const std::uint64_t end_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t begin_ = 0;
    std::size_t got_ = 0;
};

}  // namespace

RecoveryEstimate estimate_on_disk(RawDiskReader& disk, const FatMeta& meta,
                                  RestoreReadCache* cache) {
    const ContiguousPlan plan = plan_contiguous_restore(disk, meta, cache);
    if (plan.size == 0) {
        return RecoveryEstimate::empty;
    }
    // The plan has checked every value, so these products cannot overflow.
    const auto bps = static_cast<std::uint64_t>(meta.at("bps"));
    const std::uint64_t fat_start = static_cast<std::uint64_t>(meta.at("offset")) +
                                    static_cast<std::uint64_t>(meta.at("reserved")) * bps;
    const std::uint64_t fat_bytes = static_cast<std::uint64_t>(meta.at("spf")) * bps;
    const std::uint64_t last = plan.last_cluster.value_or(0);
    const std::uint64_t clusters = (plan.size + plan.cluster_size - 1) / plan.cluster_size;
    const FatType type = fat_type_of(meta).value_or(FatType::fat32);
    FatWindow fat(disk, type, fat_start, fat_bytes, bps,
                  fat_entry_offset(type, plan.first_cluster + clusters - 1) + fat_entry_bytes(type),
                  cache);
    try {
        for (std::uint64_t i = 0; i < clusters; ++i) {
            const std::uint64_t c = plan.first_cluster + i;
            const std::uint32_t entry = c > last ? kNoEntry : fat.nxt(c);
            if (entry == kNoEntry) {
                return RecoveryEstimate::beyond_volume;
            }
            if (entry != 0) {
                return i == 0 ? RecoveryEstimate::overwritten : RecoveryEstimate::partial;
            }
        }
    } catch (const DiskError&) {
        // A bad sector in the FAT says nothing about the file's own clusters, which the
        // restore reads on its own terms.
        return RecoveryEstimate::unknown;
    }
    return RecoveryEstimate::intact;
}

}  // namespace fat32
