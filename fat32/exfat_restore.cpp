/*
 * Copies a lost file's clusters from an exFAT disk to a sink, or estimates from the allocation
 * bitmap how much of the file survives. Both paths start with row_volume, which rereads the boot
 * region and makes sure the row still describes that volume. A layout is then worked out, and
 * visit_clusters hands its clusters to a callback that can end the walk. FAT entries and bitmap
 * bytes come through DiskWindow and file data through ClusterRuns; these keep references to the
 * caller's disk, so they must not outlive it.
 */
#include "fat32/exfat_restore.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fat32/byte_view.h"
#include "fat32/contiguous_restore.h"
#include "fat32/exfat_boot_sector.h"
#include "fat32/exfat_error.h"
#include "fat32/exfat_volume.h"
#include "fat32/stop_request.h"

namespace fat32 {
namespace {

// A multiple of every sector size parse_exfat_meta accepts, so a window that starts on a sector
// boundary also asks for whole sectors.
constexpr std::uint64_t kChunk = 64 * 1024;
// Longest bitmap followed through its chain: 2^32 clusters at 512-byte clusters.
constexpr std::uint64_t kMaxBitmapClusters = std::uint64_t{1} << 20;

// Bytes of one region of the disk, read a 64 KiB piece at a time on demand.
class DiskWindow {
  public:
    DiskWindow(RawDiskReader& disk, std::uint64_t sector) : disk_(disk), sector_(sector) {}

    // The byte at absolute offset at; none when the device ends before it.
    std::optional<std::uint8_t> byte(std::uint64_t at) {
        // A miss moves the window to the start of the sector holding at: with 512-byte sectors,
        // offset 70000 loads from 69632 up to 135168. got_ starts at 0, so the first call always
        // reads.
        if (at < begin_ || at >= begin_ + got_) {
            throw_if_stop_requested();
            begin_ = at / sector_ * sector_;
            bytes_.resize(kChunk);
            got_ = std::min(disk_.read(begin_, bytes_.data(), bytes_.size()), bytes_.size());
            if (at >= begin_ + got_) {
                return std::nullopt;
            }
        }
        return bytes_[static_cast<std::size_t>(at - begin_)];
    }

  private:
    RawDiskReader& disk_;
    const std::uint64_t sector_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t begin_ = 0;
    std::size_t got_ = 0;
};

// The FAT of the row's volume, entry by entry; an entry the device does not hold ends the
// chain.
class LazyFat {
  public:
    LazyFat(RawDiskReader& disk, const ExfatBoot& boot)
        : boot_(boot), window_(disk, boot.sector_size()) {}

    // 0xFFFFFFFF is exFAT's end-of-chain mark, so a cluster outside the heap and an entry the
    // device lacks both look like the end of the file to the caller.
    std::uint32_t next(std::uint32_t c) {
        if (!boot_.in_heap(c)) {
            return 0xFFFFFFFFu;
        }
        const std::uint64_t at = boot_.fat_start() + std::uint64_t{c} * 4;
        std::uint32_t value = 0;
        // The entry is little-endian, and fetching it byte by byte lets it straddle two windows.
        for (int i = 0; i < 4; ++i) {
            const auto b = window_.byte(at + i);
            if (!b) {
                return 0xFFFFFFFFu;
            }
            value |= static_cast<std::uint32_t>(*b) << (8 * i);
        }
        return value;
    }

  private:
    // Borrowed from the caller, whose boot data must live as long as this object.
    const ExfatBoot& boot_;
    DiskWindow window_;
};

// Any ExfatError from the boot region becomes volume_mismatch with the row's offset, while a
// DiskError passes through unchanged.
ExfatBoot row_volume(RawDiskReader& disk, const ExfatRowMeta& meta) {
    ExfatBoot boot;
    try {
        boot = read_exfat_boot(disk, meta.offset);
    } catch (const ExfatError&) {
        throw ExfatError(ExfatErrorCode::volume_mismatch, std::to_string(meta.offset));
    }
    // The row's cluster number leads to the right bytes only under the same geometry. The serial
    // also catches a volume formatted anew with identical geometry.
    if (boot.sector_size() != meta.bps || (std::uint64_t{1} << boot.cluster_shift) != meta.spc ||
        boot.heap_offset != meta.heap || boot.cluster_count != meta.clusters ||
        boot.serial != meta.serial) {
        throw ExfatError(ExfatErrorCode::volume_mismatch, std::to_string(meta.offset));
    }
    // An empty file owns no cluster, so its cluster number is not checked.
    if (meta.size > 0 && !boot.in_heap(meta.cluster)) {
        throw ExfatError(ExfatErrorCode::invalid_first_cluster, std::to_string(meta.cluster));
    }
    return boot;
}

// Only a DiskError earns the second attempt; a short read counts as success and shows in got.
// After false, got is unchanged and the buffer's contents must not be used.
bool read_twice(RawDiskReader& disk, std::uint64_t at, std::vector<char>& cluster,
                std::size_t& got) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            got = std::min(disk.read(at, cluster.data(), cluster.size()), cluster.size());
            return true;
        } catch (const DiskError&) {
        }
    }
    return false;
}

// The file's clusters read ahead in runs: when a cluster is wanted that the last run did not
// hold, the clusters after it that lie next to it on the disk (and that the file still
// wants, up to kRestoreRunBytes) are read with it in one request. A run the disk refuses is
// not tried again; its clusters are then read one at a time.
class ClusterRuns {
  public:
    ClusterRuns(RawDiskReader& disk, const ExfatBoot& boot, const ExfatNext& next, bool chained)
        : disk_(disk),
          boot_(boot),
          next_(next),
          chained_(chained),
          cluster_size_(static_cast<std::size_t>(boot.cluster_size())),
          per_run_(std::max<std::uint64_t>(1, kRestoreRunBytes / boot.cluster_size())) {}

    // Cluster c's bytes into out (cluster-size bytes), remaining: clusters the file still
    // wants from c on. got is the byte count read; false when the disk refused it twice.
    bool read(std::uint32_t c, std::uint64_t remaining, std::vector<char>& out, std::size_t& got) {
        if (!holds(c)) {
            fill(c, remaining);
        }
        if (holds(c)) {
            const std::size_t from = static_cast<std::size_t>(c - first_) * cluster_size_;
            got = std::min(cluster_size_, got_ - from);
            std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(from + got), out.begin());
            return true;
        }
        return read_twice(disk_, boot_.cluster_offset(c), out, got);
    }

  private:
    // The last test handles a run that came back short. With 4096-byte clusters and 10000 bytes
    // read, the third cluster is held with 1808 bytes, and the fourth is not held.
    bool holds(std::uint32_t c) const {
        return count_ > 0 && c >= first_ && c - first_ < count_ &&
               static_cast<std::size_t>(c - first_) * cluster_size_ < got_;
    }

    void fill(std::uint32_t c, std::uint64_t remaining) {
        // The old run is dropped before anything else, because the read below overwrites its bytes
        // and may fail halfway.
        count_ = 0;
        // A chain that jumps back to lower cluster numbers is also read singly after a refusal,
        // which costs only speed.
        if (c < refused_end_) {
            return;
        }
        // Grows the run while the next cluster is in the heap and, for a chained file, while the
        // FAT links to it: the chain 10, 11, 12, 40 gives a run of 3 from cluster 10.
        std::uint64_t n = 1;
        const std::uint64_t most = std::min(per_run_, remaining);
        while (n < most && boot_.in_heap(static_cast<std::uint32_t>(c + n)) &&
               (!chained_ || next_(static_cast<std::uint32_t>(c + n - 1)) == c + n)) {
            ++n;
        }
        if (n < 2) {
            return;  // a lone cluster goes through the plain read
        }
        bytes_.resize(static_cast<std::size_t>(n) * cluster_size_);
        try {
            got_ = std::min(disk_.read(boot_.cluster_offset(c), bytes_.data(), bytes_.size()),
                            bytes_.size());
        } catch (const DiskError&) {
            refused_end_ = c + n;
            return;
        }
        first_ = c;
        count_ = n;
    }

    RawDiskReader& disk_;
    const ExfatBoot& boot_;
    const ExfatNext& next_;
    const bool chained_;
    const std::size_t cluster_size_;
    const std::uint64_t per_run_;
    std::vector<char> bytes_;
    std::uint64_t first_ = 0;
    std::uint64_t count_ = 0;
    std::size_t got_ = 0;
    std::uint64_t refused_end_ = 0;
};

}  // namespace

// Makes the same test a restore begins with, so a row can be refused before any output exists.
// Returning without an exception is the answer.
void check_exfat_row(RawDiskReader& disk, const ExfatRowMeta& meta) {
    row_volume(disk, meta);
}

ExfatRestoreResult restore_exfat_file(RawDiskReader& disk, const ExfatRowMeta& meta,
                                      const ByteSink& sink) {
    const ExfatBoot boot = row_volume(disk, meta);
    ExfatRestoreResult result;
    if (meta.size == 0) {
        result.bytes.complete = true;
        result.exact = true;
        return result;
    }
    LazyFat fat(disk, boot);
    const ExfatNext next = [&fat](std::uint32_t c) { return fat.next(c); };
    const ExfatLayout layout = exfat_layout(boot, next, meta.cluster, meta.size, meta.no_fat_chain);
    result.exact = layout.whole;
    std::vector<char> cluster(static_cast<std::size_t>(boot.cluster_size()));
    ClusterRuns runs(disk, boot, next, layout.chained);
    std::uint64_t wanted = meta.size;
    std::uint64_t position = 0;
    // Caps the valid length, as a row may state one larger than the file.
    const std::uint64_t valid = std::min(meta.valid_size, meta.size);
    bool ended = false;
    visit_clusters(boot, next, meta.cluster, layout, [&](std::uint32_t c) {
        throw_if_stop_requested();
        std::size_t got = cluster.size();
        // The read-ahead count below is rounded up and covers valid data only: with 10000 valid
        // bytes and 4096-byte clusters it is 3, then 2, then 1.
        if (position >= valid) {
            // Past the valid data the file system reads zeros, whatever the cluster holds.
            std::fill(cluster.begin(), cluster.end(), '\0');
        } else if (!runs.read(c, (valid - position + cluster.size() - 1) / cluster.size(), cluster,
                              got)) {
            // Zeros stand in for a refused cluster, so the data after it keeps its place in the
            // file.
            std::fill(cluster.begin(), cluster.end(), '\0');
            got = cluster.size();
            result.bytes.unreadable_bytes += std::min<std::uint64_t>(wanted, got);
        } else if (got == 0) {
            // A read of no bytes without an error means the device ends here; wanted stays above
            // zero, so the result is not complete.
            ended = true;
            return false;
        }
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, got));
        // When the valid data ends inside this cluster, the rest is cleared: with 5000 valid
        // bytes, the second 4096-byte cluster keeps 904. Testing position first keeps the unsigned
        // subtraction from wrapping.
        if (position < valid && valid - position < part) {
            std::fill(cluster.begin() + static_cast<std::ptrdiff_t>(valid - position),
                      cluster.begin() + static_cast<std::ptrdiff_t>(part), '\0');
        }
        sink(cluster.data(), part);
        wanted -= part;
        position += part;
        result.bytes.bytes_written += part;
        // A short cluster is still written, but the walk stops after it, since later data would
        // land at the wrong offset.
        return wanted > 0 && got == cluster.size();
    });
    (void)ended;
    // A stop asked for while the last run was read still finds the file unfinished.
    throw_if_stop_requested();
    // Zero-filled clusters count as written too, so complete has to be read together with
    // unreadable_bytes.
    result.bytes.complete = wanted == 0;
    return result;
}

// Counts the file's clusters that the bitmap shows as free, up to the first one in use. A
// DiskError after the volume check gives unknown, while errors from row_volume reach the caller.
RecoveryEstimate exfat_estimate_on_disk(RawDiskReader& disk, const ExfatRowMeta& meta) {
    const ExfatBoot boot = row_volume(disk, meta);
    if (meta.size == 0) {
        return RecoveryEstimate::empty;
    }
    try {
        LazyFat fat(disk, boot);
        const ExfatNext next = [&fat](std::uint32_t c) { return fat.next(c); };
        // The bitmap's place: its entry in the root directory's first clusters.
        std::vector<std::uint8_t> root;
        std::uint32_t c = boot.root_cluster;
        // Four clusters at most, so a root chain that loops cannot hold the walk. A short read
        // keeps what arrived and ends it.
        for (int i = 0; i < 4 && boot.in_heap(c); ++i, c = fat.next(c)) {
            const std::size_t have = root.size();
            const auto size = static_cast<std::size_t>(boot.cluster_size());
            root.resize(have + size);
            const std::size_t got =
                std::min(disk.read(boot.cluster_offset(c), root.data() + have, size), size);
            root.resize(have + got);
            if (got < size) {
                break;
            }
        }
        const ExfatRootEntries entries = find_root_entries(boot, root);
        // One bit per cluster, rounded up to bytes: 1001 clusters need 126.
        const std::uint64_t needed = (std::uint64_t{boot.cluster_count} + 7) / 8;
        if (!entries.bitmap || entries.bitmap_bytes < needed) {
            return RecoveryEstimate::unknown;
        }
        const ExfatLayout bitmap_layout =
            exfat_layout(boot, next, entries.bitmap_cluster, needed, false);
        if (bitmap_layout.count > kMaxBitmapClusters) {
            return RecoveryEstimate::unknown;
        }
        std::vector<std::uint32_t> bitmap_clusters;
        visit_clusters(boot, next, entries.bitmap_cluster, bitmap_layout, [&](std::uint32_t c) {
            bitmap_clusters.push_back(c);
            return true;
        });
        DiskWindow bitmap(disk, boot.sector_size());
        bool unreadable = false;
        // Bit 0 stands for cluster 2, so cluster 100 is bit 98: byte 12, bit 2. A bitmap byte that
        // cannot be had is reported as in use just to stop the walk, and the flag tells the two
        // cases apart.
        const auto in_use = [&](std::uint32_t c) {
            const std::uint64_t bit = std::uint64_t{c} - 2;
            const std::uint64_t byte = bit / 8;
            const std::uint64_t index = byte / boot.cluster_size();
            if (index >= bitmap_clusters.size()) {
                unreadable = true;
                return true;
            }
            const auto b = bitmap.byte(boot.cluster_offset(bitmap_clusters[index]) +
                                       byte % boot.cluster_size());
            if (!b) {
                unreadable = true;
                return true;
            }
            return ((*b >> (bit % 8)) & 1) != 0;
        };
        const ExfatLayout layout =
            exfat_layout(boot, next, meta.cluster, meta.size, meta.no_fat_chain);
        std::uint64_t seen = 0;
        bool taken = false;
        visit_clusters(boot, next, meta.cluster, layout, [&](std::uint32_t c) {
            if (in_use(c)) {
                taken = true;
                return false;
            }
            ++seen;
            return true;
        });
        // Must come before the test of seen: a bitmap that fails at the first cluster also leaves
        // seen at 0 and would pass for overwritten.
        if (unreadable) {
            return RecoveryEstimate::unknown;
        }
        if (seen == 0) {
            return RecoveryEstimate::overwritten;
        }
        // If the fourth of ten clusters is in use, seen is 3 and the answer is partial. Comparing
        // with the count also catches a walk that ended early without meeting a used cluster.
        return taken || seen < layout.count ? RecoveryEstimate::partial : RecoveryEstimate::intact;
    } catch (const DiskError&) {
        return RecoveryEstimate::unknown;
    }
}

}  // namespace fat32
