/*
 * Opens an exFAT volume and answers two questions about a cluster: which one follows it in the
 * FAT, and whether the allocation bitmap marks it as used. Opening loads the boot data, the whole
 * FAT, the root directory, the bitmap and the up-case table in that order, as each step needs the
 * ones before it. The free functions split the work on cluster lists: exfat_layout decides how a
 * file's clusters are found, visit_clusters walks them that way, and read_exfat_clusters reads
 * them. A missing up-case table is tolerated, while the other parts are required.
 */
#include "fat32/exfat_volume.h"

#include <algorithm>
#include <unordered_set>

#include "fat32/byte_view.h"
#include "fat32/cluster_runs.h"
#include "fat32/exfat_error.h"
#include "fat32/stop_request.h"

namespace fat32 {
namespace {

// An up-case table holds at most one unit for each of the 65,536 UTF-16 units.
constexpr std::uint64_t kMaxUpcaseBytes = 2 * 65536;

// Little-endian: the low half comes first, so a low half of 0 and a high half of 1 give
// 4,294,967,296.
std::uint64_t u64(const ByteView& e, std::size_t at) {
    return static_cast<std::uint64_t>(e.u32(at)) |
           (static_cast<std::uint64_t>(e.u32(at + 4)) << 32);
}

}  // namespace

// Works out how many clusters the size needs and whether their places are known. When neither
// NoFatChain nor a complete FAT chain vouches for them, whole stays unset and visit_clusters
// assumes consecutive clusters.
ExfatLayout exfat_layout(const ExfatBoot& boot, const ExfatNext& next, std::uint32_t first,
                         std::uint64_t size, bool no_fat_chain) {
    ExfatLayout layout;
    if (size == 0) {
        layout.whole = true;
        return layout;
    }
    // Rounds up without adding to size, which could overflow: with 4,096-byte clusters, 4,096
    // bytes need 1 and 4,097 need 2.
    layout.count = (size - 1) / boot.cluster_size() + 1;
    if (!boot.in_heap(first)) {
        return layout;
    }
    if (no_fat_chain) {
        // Compares distances, so a huge count can't overflow. With first 10 and last 12, a count
        // of 3 fits (2 <= 2) and 4 doesn't.
        layout.whole = layout.count - 1 <= boot.last_cluster() - first;
        return layout;
    }
    // More clusters than the volume has can't form a chain, so the walk is spared.
    if (layout.count > boot.cluster_count) {
        return layout;
    }
    std::uint32_t c = first;
    std::uint64_t n = 0;
    // A chain longer than the size fails too: for a count of 2 and the chain 5, 6, 9 the loop
    // stops with c at 9, which is not an end mark.
    while (boot.in_heap(c) && n < layout.count) {
        ++n;
        c = next(c);
    }
    // Ending on the end mark right after count clusters also rules out a loop: a chain
    // that repeats a cluster never reaches an end mark.
    layout.chained = n == layout.count && c >= kExfatFirstEndMark;
    layout.whole = layout.chained;
    return layout;
}

// Calls visit for each cluster until it returns false, the count is reached or the walk leaves the
// heap. The caller isn't told which, so callers keep their own flags or counts.
void visit_clusters(const ExfatBoot& boot, const ExfatNext& next, std::uint32_t first,
                    const ExfatLayout& layout, const std::function<bool(std::uint32_t)>& visit) {
    std::uint64_t c = first;
    for (std::uint64_t i = 0; i < layout.count && boot.in_heap(c); ++i) {
        if (!visit(static_cast<std::uint32_t>(c))) {
            return;
        }
        c = layout.chained ? next(static_cast<std::uint32_t>(c)) : c + 1;
    }
}

// Appends to out; max_bytes limits the total size of out, not just what this call adds. False
// means a short read only. Stopping at the limit or at the end of the heap returns true, so a
// caller that needs an exact length must check the size.
bool read_exfat_clusters(RawDiskReader& disk, const ExfatBoot& boot, const ExfatNext& next,
                         std::uint32_t first, const ExfatLayout& layout,
                         std::vector<std::uint8_t>& out, std::size_t max_bytes) {
    const std::size_t cluster = static_cast<std::size_t>(boot.cluster_size());
    bool complete = true;
    visit_clusters(boot, next, first, layout, [&](std::uint32_t c) {
        throw_if_stop_requested();
        if (out.size() >= max_bytes) {
            return false;
        }
        const std::size_t have = out.size();
        // The last cluster may be read in part: 5,000 bytes in 4,096-byte clusters take 4,096 and
        // then 904.
        const std::size_t want = std::min(cluster, max_bytes - have);
        out.resize(have + want);
        const std::size_t got =
            std::min(disk.read(boot.cluster_offset(c), out.data() + have, want), want);
        if (got < want) {
            // Drops the unread tail, so out holds only bytes that came from the disk.
            out.resize(have + got);
            complete = false;
            return false;
        }
        return true;
    });
    return complete;
}

// Finds the bitmap and up-case entries in the root. The first up-case entry wins.
ExfatRootEntries find_root_entries(const ExfatBoot& boot, const std::vector<std::uint8_t>& root) {
    ExfatRootEntries found;
    const ByteView dir(root.data(), root.size());
    int bitmaps = 0;
    for (std::size_t at = 0; at + kExfatEntrySize <= dir.size(); at += kExfatEntrySize) {
        const ByteView e = dir.sub(at, kExfatEntrySize);
        const std::uint8_t type = e.u8(0);
        if (type == 0) {
            break;  // the end of the directory
        }
        if (type == kExfatBitmapType) {
            // With two FATs, the bitmap flag's bit 0 says which FAT the bitmap goes with.
            const bool second = (e.u8(1) & 1) != 0;
            // The first bitmap is taken whatever its flag, so a volume with just one still has a
            // bitmap. A later one replaces it only if it goes with the active FAT.
            if (!found.bitmap || second == boot.second_active()) {
                found.bitmap_cluster = e.u32(20);
                found.bitmap_bytes = u64(e, 24);
                found.bitmap = true;
            }
            ++bitmaps;
        } else if (type == kExfatUpcaseType && !found.upcase) {
            found.upcase_checksum = e.u32(4);
            found.upcase_cluster = e.u32(20);
            found.upcase_bytes = u64(e, 24);
            found.upcase = true;
        }
        // Everything wanted has been found, one bitmap for each FAT, so the rest of the root
        // needn't be searched.
        if (found.upcase && bitmaps == boot.fats) {
            break;
        }
    }
    return found;
}

// Throws ExfatError when the FAT, root or bitmap can't be used, so a returned volume has all
// three.
ExfatVolume ExfatVolume::open(RawDiskReader& disk, std::uint64_t partition_offset,
                              std::size_t max_root_bytes) {
    ExfatVolume v;
    v.boot_ = read_exfat_boot(disk, partition_offset);
    const ExfatBoot& boot = v.boot_;
    // Four bytes per entry, and two entries come before that of cluster 2: 1,000,000 clusters need
    // 4,000,008 bytes. The limit is checked before memory is set aside.
    const std::uint64_t fat_needed = (std::uint64_t{boot.cluster_count} + 2) * 4;
    if (fat_needed > kMaxExfatFatBytes) {
        throw ExfatError(ExfatErrorCode::fat_too_large);
    }
    v.fat_.resize(static_cast<std::size_t>(fat_needed));
    if (disk.read(boot.fat_start(), v.fat_.data(), v.fat_.size()) < v.fat_.size()) {
        throw ExfatError(ExfatErrorCode::fat_unreadable);
    }
    const ExfatNext next = [&v](std::uint32_t c) { return v.next(c); };

    // The root has no stream entry, so no size: its chain is followed to its end.
    std::uint32_t c = boot.root_cluster;
    std::unordered_set<std::uint32_t> seen;
    // One cluster more than the quotient: 16 MiB with 32 KiB clusters allows 513.
    const std::size_t max_clusters =
        static_cast<std::size_t>(max_root_bytes / boot.cluster_size() + 1);
    while (boot.in_heap(c) && v.root_clusters_.size() < max_clusters) {
        // With no size to compare against, a loop shows only as a cluster seen before; the
        // clusters up to there are kept.
        if (!seen.insert(c).second) {
            break;
        }
        v.root_clusters_.push_back(c);
        c = v.next(c);
    }
    // Cut means the limit ended the walk while the chain still led on. A loop ends it earlier and
    // doesn't count.
    v.root_cut_ = boot.in_heap(c) && v.root_clusters_.size() == max_clusters;
    // One request per run of consecutive clusters; a short read (the device's end) keeps
    // the bytes before it.
    throw_if_stop_requested();
    const std::uint64_t cluster = boot.cluster_size();
    v.root_bytes_ = read_cluster_runs(disk, v.root_clusters_, cluster,
                                      static_cast<std::size_t>(v.root_clusters_.size() * cluster),
                                      [&boot](std::uint32_t rc) { return boot.cluster_offset(rc); })
                        .bytes;
    // Also reached when the root cluster lies outside the heap, as then nothing is read.
    if (v.root_bytes_.empty()) {
        throw ExfatError(ExfatErrorCode::root_unreadable);
    }

    const ExfatRootEntries entries = find_root_entries(boot, v.root_bytes_);
    if (!entries.bitmap) {
        throw ExfatError(ExfatErrorCode::bitmap_missing);
    }
    // One bit per cluster, rounded up to whole bytes: 1,001 clusters need 126.
    const std::uint64_t bitmap_needed = (std::uint64_t{boot.cluster_count} + 7) / 8;
    if (entries.bitmap_bytes < bitmap_needed || !boot.in_heap(entries.bitmap_cluster)) {
        throw ExfatError(ExfatErrorCode::bitmap_unreadable);
    }
    read_exfat_clusters(disk, boot, next, entries.bitmap_cluster,
                        exfat_layout(boot, next, entries.bitmap_cluster, bitmap_needed, false),
                        v.bitmap_, static_cast<std::size_t>(bitmap_needed));
    // The length decides, not the return value, because a walk that leaves the heap early also
    // comes back as complete.
    if (v.bitmap_.size() < bitmap_needed) {
        throw ExfatError(ExfatErrorCode::bitmap_unreadable);
    }

    // Holds until a table has been read in full and accepted by from_table; any failure on the way
    // leaves the fallback in place.
    v.upcase_fallback_ = true;
    if (entries.upcase && entries.upcase_bytes > 0 && entries.upcase_bytes <= kMaxUpcaseBytes) {
        std::vector<std::uint8_t> bytes;
        read_exfat_clusters(
            disk, boot, next, entries.upcase_cluster,
            exfat_layout(boot, next, entries.upcase_cluster, entries.upcase_bytes, false), bytes,
            static_cast<std::size_t>(entries.upcase_bytes));
        if (bytes.size() == entries.upcase_bytes) {
            if (auto upcase =
                    ExfatUpcase::from_table(bytes.data(), bytes.size(), entries.upcase_checksum)) {
                v.upcase_ = std::move(*upcase);
                v.upcase_fallback_ = false;
            }
        }
    }
    return v;
}

// Returns the raw FAT entry. A cluster past the loaded table gives an end mark, so a walk stops
// instead of reading out of bounds.
std::uint32_t ExfatVolume::next(std::uint32_t c) const {
    const std::uint64_t at = std::uint64_t{c} * 4;
    if (at + 4 > fat_.size()) {
        return 0xFFFFFFFFu;
    }
    return ByteView(fat_.data(), fat_.size()).u32(static_cast<std::size_t>(at));
}

// Clusters outside the heap or past the bitmap count as used, so they are never taken for
// recoverable space. Bit 0 belongs to cluster 2: cluster 11 is bit 9, which is bit 1 of byte 1.
bool ExfatVolume::in_use(std::uint32_t c) const {
    if (!boot_.in_heap(c)) {
        return true;
    }
    const std::uint64_t bit = std::uint64_t{c} - 2;
    const std::uint64_t byte = bit / 8;
    return byte >= bitmap_.size() || (bitmap_[static_cast<std::size_t>(byte)] >> (bit % 8)) & 1;
}

}  // namespace fat32
