#include "fat32/deleted_scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "fat32/boot_sector.h"
#include "fat32/byte_view.h"
#include "fat32/cluster_runs.h"
#include "fat32/entry_times.h"
#include "fat32/fat_meta.h"
#include "fat32/fat_table.h"
#include "fat32/long_name.h"
#include "fat32/recovery_estimate.h"
#include "fat32/scan_error.h"
#include "fat32/short_name.h"
#include "fat32/stop_request.h"
#include "fat32/used_cluster_index.h"

namespace fat32 {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kVolumeLabelBit = 0x08;
constexpr std::uint8_t kDirectoryBit = 0x10;

// An entry's creation stamp: tenths, time and date (bytes 13 to 17).
std::array<std::uint8_t, 5> creation_stamp(const ByteView& entry) {
    return {entry.u8(13), entry.u8(14), entry.u8(15), entry.u8(16), entry.u8(17)};
}

bool is_dot_name(const std::string& name) {
    return name == "." || name == ".." || name == "?." || name == "?..";
}

// One run over one volume: the FAT, every directory cluster read so far and the rows found.
class DeletedScan {
  public:
    DeletedScan(RawDiskReader& disk, int disk_number, const BootSector& boot,
                const ScanLimits& limits)
        : disk_(disk),
          disk_number_(disk_number),
          boot_(boot),
          limits_(limits),
          fat_(FatTable::read(disk, boot)),
          last_cluster_(boot.last_cluster()) {}

    DeletedScanResult run() {
        if (fat_.size_bytes() == 0) {
            throw ScanError(ScanFailure::fat_unreadable);
        }
        if (boot_.fixed_root()) {
            walk_fixed_root();
        } else {
            if (boot_.rootclus > last_cluster_) {
                throw ScanError(ScanFailure::root_beyond_volume, boot_.rootclus, last_cluster_);
            }
            walk_dir(boot_.rootclus, std::string(), 0);
        }
        walk_deferred_folders();
        return {std::move(rows_), notes(), boot_.type()};
    }

  private:
    std::vector<ScanNote> notes() const {
        std::vector<ScanNote> out;
        if (!boot_.total_sectors_usable()) {
            out.push_back(
                {ScanNoteCode::total_sectors_unusable, boot_.total_sectors, last_cluster_});
        }
        if (too_deep_ > 0) {
            out.push_back({ScanNoteCode::too_deep, too_deep_, kMaxDirectoryDepth});
        }
        if (cut_directories_ > 0) {
            out.push_back(
                {ScanNoteCode::directories_cut, cut_directories_, kMaxDirectoryBytes / kEntrySize});
        }
        if (rows_full_) {
            out.push_back({ScanNoteCode::row_limit, 0, limits_.max_rows});
        }
        if (bytes_full_) {
            out.push_back({ScanNoteCode::directory_byte_limit, 0, limits_.max_directory_bytes});
        }
        return out;
    }

    bool stopped() const { return rows_full_ || bytes_full_; }

    // The directory's clusters joined in chain order, at most kMaxDirectoryBytes and
    // kDirectoryChainLimit clusters. The chain ends at a cluster any directory has already
    // read (a loop, or chains that run into a shared one), so each is read once per scan.
    // Each run of consecutive clusters is one request. A short read (the end of the device)
    // ends the directory there.
    std::vector<std::uint8_t> read_directory(std::uint32_t start) {
        const std::uint64_t cluster_size = boot_.cluster_size();
        // The clusters to read and where the chain stopped, before anything is read.
        std::vector<std::uint32_t> clusters;
        std::unordered_set<std::uint32_t> planned;
        std::uint64_t planned_bytes = 0;
        bool cut = false;
        bool bytes_full = false;
        for (std::uint32_t c = start; c >= 2 && c < kFirstEndMark && c <= last_cluster_;
             c = fat_.nxt(c)) {
            if (read_clusters_.count(c) != 0 || planned.count(c) != 0) {
                break;
            }
            if (clusters.size() == kDirectoryChainLimit || planned_bytes >= kMaxDirectoryBytes) {
                cut = true;
                break;
            }
            if (directory_bytes_ + planned_bytes >= limits_.max_directory_bytes) {
                bytes_full = true;
                break;
            }
            planned.insert(c);
            clusters.push_back(c);
            planned_bytes +=
                std::min<std::uint64_t>(cluster_size, kMaxDirectoryBytes - planned_bytes);
        }
        ClusterRunsRead read = read_cluster_runs(
            disk_, clusters, cluster_size, static_cast<std::size_t>(planned_bytes),
            [this](std::uint32_t c) { return boot_.cluster_offset(c); });
        directory_bytes_ += read.bytes.size();
        read_clusters_.insert(clusters.begin(), clusters.begin() + static_cast<std::ptrdiff_t>(
                                                                       read.clusters_reached));
        if (!read.short_read) {
            cut_directories_ += cut ? 1 : 0;
            bytes_full_ = bytes_full_ || bytes_full;
        }
        return std::move(read.bytes);
    }

    // The FAT12 and FAT16 root: the fixed region behind the FATs (at most 65,535 entries,
    // so within kMaxDirectoryBytes), in one request. Its folders name it as cluster 0 in
    // their "..".
    void walk_fixed_root() {
        throw_if_stop_requested();
        const auto want =
            static_cast<std::size_t>(std::min(boot_.root_size(), limits_.max_directory_bytes));
        std::vector<std::uint8_t> bytes(want);
        const std::size_t got =
            want == 0 ? 0 : std::min(disk_.read(boot_.root_start(), bytes.data(), want), want);
        directory_bytes_ += got;
        if (got == 0) {
            throw ScanError(ScanFailure::root_unreadable);
        }
        bytes.resize(got);
        list_entries(bytes, 0, std::string(), 0, false);
        if (want < boot_.root_size() && got == want) {
            bytes_full_ = true;
        }
    }

    // The deleted folders met in the live tree, walked once every cluster a live folder owns
    // is known, so none of those is ever read as a deleted folder. Their rows go where their
    // entries stand, as if each had been walked on the spot.
    void walk_deferred_folders() {
        const std::vector<bool> passed_over = claimants_passed_over();
        std::vector<std::vector<RecoveryRow>> found(deferred_.size());
        for (std::size_t i = 0; i < deferred_.size(); ++i) {
            if (passed_over[i]) {
                continue;
            }
            const DeferredFolder& folder = deferred_[i];
            out_ = &found[i];
            walk_deleted_dir(folder.cluster, folder.parent, folder.path, folder.depth);
        }
        out_ = &rows_;
        if (row_count_ == rows_.size()) {
            return;
        }
        std::vector<RecoveryRow> merged;
        merged.reserve(row_count_);
        std::size_t next = 0;
        for (std::size_t i = 0; i < deferred_.size(); ++i) {
            for (; next < deferred_[i].at; ++next) {
                merged.push_back(std::move(rows_[next]));
            }
            for (RecoveryRow& row : found[i]) {
                merged.push_back(std::move(row));
            }
        }
        for (; next < rows_.size(); ++next) {
            merged.push_back(std::move(rows_[next]));
        }
        rows_ = std::move(merged);
    }

    // Where several deleted folders name one cluster (a folder took another's freed cluster
    // and was deleted in turn), its "." entry carries the creation stamp of the folder that
    // made it: when exactly one claimant's entry has that stamp, the others are passed over.
    // Otherwise the first claimant keeps it, as ever.
    std::vector<bool> claimants_passed_over() {
        std::vector<bool> passed_over(deferred_.size(), false);
        std::unordered_map<std::uint32_t, std::vector<std::size_t>> claimants;
        for (std::size_t i = 0; i < deferred_.size(); ++i) {
            claimants[deferred_[i].cluster].push_back(i);
        }
        for (const auto& [cluster, which] : claimants) {
            if (which.size() < 2 || cluster < 2 || cluster > last_cluster_ ||
                fat_.nxt(cluster) != 0 || directory_bytes_ >= limits_.max_directory_bytes) {
                continue;
            }
            std::array<std::uint8_t, kEntrySize> dot{};
            const std::size_t got = std::min(
                disk_.read(boot_.cluster_offset(cluster), dot.data(), dot.size()), dot.size());
            directory_bytes_ += got;
            if (got < dot.size()) {
                continue;
            }
            const auto stamp = creation_stamp(ByteView(dot.data(), dot.size()));
            std::size_t matches = 0;
            for (const std::size_t i : which) {
                matches += deferred_[i].created == stamp ? 1 : 0;
            }
            if (matches != 1) {
                continue;
            }
            for (const std::size_t i : which) {
                passed_over[i] = deferred_[i].created != stamp;
            }
        }
        return passed_over;
    }

    // The bytes stay alive while subdirectories are walked, so memory holds the directories
    // on the current path only.
    void walk_dir(std::uint32_t start, const std::string& path, int depth) {
        throw_if_stop_requested();
        if (stopped() || read_clusters_.count(start) != 0) {
            return;
        }
        if (depth > kMaxDirectoryDepth) {
            ++too_deep_;
            return;
        }
        const std::vector<std::uint8_t> bytes = read_directory(start);
        if (depth == 0 && bytes.empty()) {
            throw ScanError(ScanFailure::root_unreadable);
        }
        list_entries(bytes, start, path, depth, false);
    }

    // A deleted folder, or a folder entry inside one, is read when its first cluster is free
    // in the FAT, no live folder owns it, and it still begins with "." naming itself and ".."
    // naming parent; its chain is gone, so that one cluster is all there is to read. A
    // cluster that failed the test stays unmarked for the directories that really own it;
    // its first entries are kept, so later claimants are judged without reading it again.
    void walk_deleted_dir(std::uint32_t start, std::uint32_t parent, const std::string& path,
                          int depth) {
        throw_if_stop_requested();
        if (stopped() || start < 2 || start > last_cluster_ || read_clusters_.count(start) != 0 ||
            fat_.nxt(start) != 0) {
            return;
        }
        if (depth > kMaxDirectoryDepth) {
            ++too_deep_;
            return;
        }
        const auto failed = failed_heads_.find(start);
        if (failed != failed_heads_.end() && !starts_own_directory(failed->second, start, parent)) {
            return;
        }
        if (directory_bytes_ >= limits_.max_directory_bytes) {
            bytes_full_ = true;
            return;
        }
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(boot_.cluster_size(), kMaxDirectoryBytes));
        std::vector<std::uint8_t> bytes(want);
        const std::size_t got =
            std::min(disk_.read(boot_.cluster_offset(start), bytes.data(), want), want);
        directory_bytes_ += got;
        bytes.resize(got);
        if (!starts_own_directory(bytes, start, parent)) {
            bytes.resize(std::min(bytes.size(), 2 * kEntrySize));
            failed_heads_[start] = std::move(bytes);
            return;
        }
        read_clusters_.insert(start);
        list_entries(bytes, start, path, depth, true);
    }

    bool starts_own_directory(const std::vector<std::uint8_t>& bytes, std::uint32_t start,
                              std::uint32_t parent) const {
        if (bytes.size() < 2 * kEntrySize) {
            return false;
        }
        const ByteView dir(bytes.data(), bytes.size());
        const auto dot_entry = [&dir](std::size_t index, const char* name11, std::uint32_t cluster,
                                      std::uint32_t also) {
            const ByteView e = dir.sub(index * kEntrySize, kEntrySize);
            for (std::size_t i = 0; i < 11; ++i) {
                if (e.u8(i) != static_cast<std::uint8_t>(name11[i])) {
                    return false;
                }
            }
            const std::uint8_t attributes = e.u8(11);
            const std::uint32_t first = (static_cast<std::uint32_t>(e.u16(20)) << 16) | e.u16(26);
            return attributes != kLongNameAttributes && (attributes & kDirectoryBit) != 0 &&
                   (first == cluster || first == also);
        };
        // ".." of a folder in the root stores 0.
        const std::uint32_t parent_zero = parent == boot_.rootclus ? 0 : parent;
        return dot_entry(0, ".          ", start, start) &&
               dot_entry(1, "..         ", parent, parent_zero);
    }

    void list_entries(const std::vector<std::uint8_t>& bytes, std::uint32_t start,
                      const std::string& path, int depth, bool orphaned) {
        const bool long_names = !limits_.short_names_only;
        const ByteView dir(bytes.data(), bytes.size());
        for (std::size_t at = 0; at + kEntrySize <= dir.size() && !stopped(); at += kEntrySize) {
            const ByteView entry = dir.sub(at, kEntrySize);
            const std::uint8_t first = entry.u8(0);
            if (first == 0) {
                continue;
            }
            const std::uint8_t attributes = entry.u8(11);
            if (attributes == kLongNameAttributes || (attributes & kVolumeLabelBit) != 0) {
                continue;
            }
            const bool deleted = first == kDeletedMark;
            const bool directory = (attributes & kDirectoryBit) != 0;
            // Live files of a live folder lead nowhere; deleted folders only with long
            // names. Their names are not needed.
            if (!directory && !deleted && !orphaned) {
                continue;
            }
            if (directory && deleted && !long_names) {
                continue;
            }
            const std::uint32_t cluster =
                (static_cast<std::uint32_t>(entry.u16(20)) << 16) | entry.u16(26);
            const std::uint32_t size = entry.u32(28);
            std::string name = short_name(entry);
            if (is_dot_name(name)) {
                continue;
            }
            // A deleted file of size 0 without a data cluster holds nothing to restore.
            if (!directory && size == 0 && cluster < 2) {
                continue;
            }
            if (directory && cluster < 2) {
                continue;
            }
            if (long_names) {
                if (std::optional<std::string> long_name = proven_long_name(dir, at)) {
                    name = std::move(*long_name);
                }
            }
            if (!directory) {
                add_row(std::move(name), size, path, cluster, entry, orphaned);
            } else if (orphaned) {
                // Below a deleted folder nothing vouches for a folder entry, deleted or not.
                walk_deleted_dir(cluster, start, path + "\\" + name, depth + 1);
            } else if (deleted) {
                deferred_.push_back({rows_.size(), cluster, start, path + "\\" + name, depth + 1,
                                     creation_stamp(entry)});
            } else {
                walk_dir(cluster, path + "\\" + name, depth + 1);
            }
        }
    }

    void add_row(std::string name, std::uint32_t size, const std::string& path,
                 std::uint32_t cluster, const ByteView& entry, bool orphaned) {
        if (row_count_ >= limits_.max_rows) {
            rows_full_ = true;
            return;
        }
        RecoveryRow row;
        row.type = file_type(name);
        row.size = size;
        row.path = path + "\\" + name;
        row.name = std::move(name);
        row.source =
            fat_meta_text(disk_number_, boot_.partition_offset, cluster, size, boot_.geometry);
        if (limits_.estimate) {
            row.estimate = estimate_contiguous(taken_index(), cluster, size, boot_.cluster_size());
        }
        row.inside_deleted_folder = orphaned;
        row.times = entry_times(entry);
        out_->push_back(std::move(row));
        ++row_count_;
    }

    // Built at the first row that is estimated, once per scan.
    const UsedClusterIndex& taken_index() {
        if (!taken_) {
            taken_.emplace(fat_, last_cluster_);
        }
        return *taken_;
    }

    RawDiskReader& disk_;
    const int disk_number_;
    const BootSector boot_;
    const ScanLimits limits_;
    const FatTable fat_;
    const std::uint32_t last_cluster_;
    std::optional<UsedClusterIndex> taken_;
    std::unordered_set<std::uint32_t> read_clusters_;
    std::uint64_t directory_bytes_ = 0;
    std::size_t too_deep_ = 0;
    std::size_t cut_directories_ = 0;
    bool rows_full_ = false;
    bool bytes_full_ = false;
    std::vector<RecoveryRow> rows_;
    // Where rows go: rows_, or the rows of the deferred folder being walked.
    std::vector<RecoveryRow>* out_ = &rows_;
    std::size_t row_count_ = 0;

    struct DeferredFolder {
        std::size_t at;  // rows_ index its rows go before
        std::uint32_t cluster;
        std::uint32_t parent;
        std::string path;
        int depth;
        std::array<std::uint8_t, 5> created;
    };
    std::vector<DeferredFolder> deferred_;
    // First two entries of clusters that failed the folder test.
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> failed_heads_;
};

}  // namespace

DeletedScanResult scan_deleted_entries(RawDiskReader& disk, int disk_number,
                                       std::uint64_t partition_offset, const ScanLimits& limits) {
    const BootSector boot = read_boot_sector(disk, partition_offset);
    if (boot.fat_size() > kMaxFatBytes) {
        throw ScanError(ScanFailure::fat_too_large);
    }
    return DeletedScan(disk, disk_number, boot, limits).run();
}

std::vector<RecoveryRow> fat32_deleted_entries(RawDiskReader& disk, int disk_number,
                                               std::uint64_t partition_offset) {
    return scan_deleted_entries(disk, disk_number, partition_offset).rows;
}

}  // namespace fat32
