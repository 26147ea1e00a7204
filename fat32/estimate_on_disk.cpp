#include "fat32/estimate_on_disk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fat32/contiguous_restore.h"
#include "fat32/stop_request.h"

namespace fat32 {
namespace {

// FAT bytes read per request: a multiple of every sector size, so each read is aligned.
constexpr std::uint64_t kChunk = 64 * 1024;

// The part of the first FAT that holds the entries asked for, read a chunk at a time.
class FatWindow {
  public:
    FatWindow(RawDiskReader& disk, std::uint64_t fat_start, std::uint64_t fat_bytes)
        : disk_(disk), fat_start_(fat_start), fat_bytes_(fat_bytes) {}

    // The low 28 bits of cluster c's entry; an entry the FAT or the device does not wholly
    // hold reads as end of chain, as in the scan.
    std::uint32_t nxt(std::uint64_t c) {
        const std::uint64_t at = c * 4;
        if (at + 4 > fat_bytes_) {
            return 0x0FFFFFFF;
        }
        const std::uint64_t chunk = at / kChunk;
        if (!loaded_ || chunk != chunk_) {
            load(chunk);
        }
        const std::uint64_t in = at - chunk_ * kChunk;
        if (in + 4 > got_) {
            return 0x0FFFFFFF;
        }
        const std::uint8_t* p = bytes_.data() + in;
        const std::uint32_t value =
            static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        return value & 0x0FFFFFFF;
    }

  private:
    void load(std::uint64_t chunk) {
        throw_if_stop_requested();
        const std::uint64_t begin = chunk * kChunk;
        const auto count = static_cast<std::size_t>(std::min(kChunk, fat_bytes_ - begin));
        bytes_.resize(count);
        got_ = std::min(disk_.read(fat_start_ + begin, bytes_.data(), count), count);
        chunk_ = chunk;
        loaded_ = true;
    }

    RawDiskReader& disk_;
    const std::uint64_t fat_start_;
    const std::uint64_t fat_bytes_;
    std::vector<std::uint8_t> bytes_;
    std::size_t got_ = 0;
    std::uint64_t chunk_ = 0;
    bool loaded_ = false;
};

}  // namespace

RecoveryEstimate estimate_on_disk(RawDiskReader& disk, const FatMeta& meta) {
    const ContiguousPlan plan = plan_contiguous_restore(disk, meta);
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
    FatWindow fat(disk, fat_start, fat_bytes);
    for (std::uint64_t i = 0; i < clusters; ++i) {
        const std::uint64_t c = plan.first_cluster + i;
        if (c > last || fat.nxt(c) != 0) {
            return i == 0 ? RecoveryEstimate::overwritten : RecoveryEstimate::partial;
        }
    }
    return RecoveryEstimate::intact;
}

}  // namespace fat32
