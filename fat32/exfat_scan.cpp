/*
 * Walks the directory tree of an exFAT volume and turns deleted files, and files inside deleted
 * folders, into recovery rows. Control goes from run() into list_entries, which hands folders to
 * walk_dir or walk_deleted_dir; these read the folder's clusters and call list_entries again one
 * level deeper. The recursion shares one set of clusters already read, one byte count, one FAT
 * lookup budget and the counters that notes() turns into messages at the end. Reaching the row or
 * byte limit stops the listing at all levels, yet the rows found so far are still returned.
 */
#include "fat32/exfat_scan.h"

#include "fat32/cluster_runs.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "fat32/exfat_meta.h"
#include "fat32/exfat_volume.h"
#include "fat32/short_name.h"
#include "fat32/stop_request.h"

namespace fat32 {
namespace {

// The type byte without its in-use bit. Masking with 0x7F makes 0x85 (live) and 0x05 (deleted)
// both match.
constexpr std::uint8_t kFileCode = 0x05;
constexpr std::uint16_t kDirectoryAttribute = 0x10;
// FAT lookups one scan makes in all: rows of a hostile volume may each name a chain of
// millions of clusters. About a second of lookups.
constexpr std::uint64_t kChainStepBudget = std::uint64_t{1} << 28;

// Good for one scan: run() moves the result out. next_ captures this, so a copied or moved object
// would still count lookups in the old one.
class ExfatScan {
  public:
    ExfatScan(RawDiskReader& disk, int disk_number, const ExfatVolume& volume,
              const ScanLimits& limits)
        : disk_(disk),
          disk_number_(disk_number),
          volume_(volume),
          boot_(volume.boot()),
          limits_(limits),
          next_([this](std::uint32_t c) {
              // Past the budget a chain reads as cut, so its file counts as not whole.
              if (++chain_steps_ > kChainStepBudget) {
                  // 0 is neither a cluster of the heap nor an end mark. exfat_layout therefore
                  // reports the chain as not whole and the walk falls back to consecutive
                  // clusters; a chained walk already under way ends here instead.
                  budget_spent_ = true;
                  return std::uint32_t{0};
              }
              return volume_.next(c);
          }) {}

    ExfatScanResult run() {
        // The root was read when the volume was opened. Marking its clusters first keeps a folder
        // entry that points back at the root from listing it again.
        for (const std::uint32_t c : volume_.root_clusters()) {
            read_clusters_.insert(c);
        }
        directory_bytes_ = volume_.root_bytes().size();
        if (volume_.root_cut()) {
            ++cut_directories_;
        }
        list_entries(volume_.root_bytes(), std::string(), 0, false);
        // The counters are final only once the walk has returned, so the notes come last.
        result_.notes = notes();
        return std::move(result_);
    }

  private:
    // Turns counters and flags into notes, leaving out those with a count of zero. The byte limit
    // is given in MiB: 67,108,864 >> 20 is 64.
    std::vector<ExfatNote> notes() const {
        std::vector<ExfatNote> out;
        const auto add = [&out](ExfatNoteCode code, std::uint64_t count) {
            if (count > 0) {
                out.push_back({code, count});
            }
        };
        add(ExfatNoteCode::backup_boot, boot_.from_backup ? 1 : 0);
        add(ExfatNoteCode::upcase_fallback, volume_.upcase_fallback() ? 1 : 0);
        add(ExfatNoteCode::name_by_hash, by_hash_);
        add(ExfatNoteCode::name_unproven, unproven_);
        add(ExfatNoteCode::too_deep, too_deep_);
        add(ExfatNoteCode::directory_cut, cut_directories_);
        add(ExfatNoteCode::rows_full, rows_full_ ? limits_.max_rows : 0);
        add(ExfatNoteCode::bytes_full, bytes_full_ ? limits_.max_directory_bytes >> 20 : 0);
        add(ExfatNoteCode::chain_budget, budget_spent_ ? kChainStepBudget : 0);
        return out;
    }

    // Checked before each folder and each entry, so once a limit is hit the whole recursion
    // unwinds without further reads.
    bool stopped() const { return rows_full_ || bytes_full_; }

    // The directory's clusters in order, each read at most once per scan, so loops and
    // shared chains cost nothing twice. only_free: a deleted folder, whose clusters count
    // only while the bitmap shows them free. Each run of consecutive clusters is one
    // request; a short read ends the directory there.
    std::vector<std::uint8_t> read_directory(const ExfatEntrySet& set, bool only_free,
                                             std::vector<std::uint32_t>& taken) {
        const ExfatLayout layout =
            exfat_layout(boot_, next_, set.first_cluster, set.size, set.no_fat_chain);
        const std::size_t cluster = static_cast<std::size_t>(boot_.cluster_size());
        // The clusters to read and where the walk stopped, before anything is read.
        std::vector<std::uint32_t> clusters;
        bool cut = false;
        bool bytes_full = false;
        visit_clusters(boot_, next_, set.first_cluster, layout, [&](std::uint32_t c) {
            throw_if_stop_requested();
            // Returning false ends the directory here rather than skipping one cluster: what
            // follows a cluster that belongs elsewhere can't be trusted to continue this folder.
            if (read_clusters_.count(c) != 0 || (only_free && volume_.in_use(c))) {
                return false;
            }
            // With 32 KiB clusters, 512 of them make 16 MiB, so a 513th sets cut. A folder of
            // exactly 512 clusters ends by its own count and isn't reported as cut.
            const std::uint64_t planned = std::uint64_t{clusters.size()} * cluster;
            if (planned >= kMaxExfatDirectoryBytes) {
                cut = true;
                return false;
            }
            // Tested before the cluster is added, so the total can pass the limit by less than one
            // cluster.
            if (directory_bytes_ + planned >= limits_.max_directory_bytes) {
                bytes_full = true;
                return false;
            }
            clusters.push_back(c);
            return true;
        });
        ClusterRunsRead read =
            read_cluster_runs(disk_, clusters, cluster, clusters.size() * cluster,
                              [this](std::uint32_t c) { return boot_.cluster_offset(c); });
        directory_bytes_ += read.bytes.size();
        // Only clusters the read reached are reported. The caller decides whether to mark them as
        // read, because a deleted folder has to prove itself first.
        taken.insert(taken.end(), clusters.begin(),
                     clusters.begin() + static_cast<std::ptrdiff_t>(read.clusters_reached));
        // After a short read it was the device that ended the directory, not a limit, so neither
        // limit is reported.
        if (!read.short_read) {
            cut_directories_ += cut ? 1 : 0;
            bytes_full_ = bytes_full_ || bytes_full;
        }
        return std::move(read.bytes);
    }

    // Reads a folder whose entry is marked live. orphaned is passed on unchanged, so everything
    // below a deleted folder keeps that mark even where the entries themselves look live.
    void walk_dir(const ExfatEntrySet& set, const std::string& path, int depth, bool orphaned) {
        throw_if_stop_requested();
        if (stopped()) {
            return;
        }
        if (depth > kMaxDirectoryDepth) {
            ++too_deep_;
            return;
        }
        std::vector<std::uint32_t> taken;
        const std::vector<std::uint8_t> bytes = read_directory(set, false, taken);
        // Marked before the listing: a folder that contains an entry for itself then gets no bytes
        // on the second visit, and the recursion ends.
        read_clusters_.insert(taken.begin(), taken.end());
        list_entries(bytes, path, depth, orphaned);
    }

    // A deleted folder counts only when what its clusters hold now still starts with an
    // entry set whose checksum holds; clusters that fail stay unmarked for whoever owns them.
    void walk_deleted_dir(const ExfatEntrySet& set, const std::string& path, int depth) {
        throw_if_stop_requested();
        if (stopped() || !boot_.in_heap(set.first_cluster)) {
            return;
        }
        if (depth > kMaxDirectoryDepth) {
            ++too_deep_;
            return;
        }
        std::vector<std::uint32_t> taken;
        const std::vector<std::uint8_t> bytes = read_directory(set, true, taken);
        // Also false for an empty read, as when the first cluster is in use again. The bytes read
        // still count towards the directory limit.
        if (!holds_valid_set(bytes)) {
            return;
        }
        read_clusters_.insert(taken.begin(), taken.end());
        list_entries(bytes, path, depth, true);
    }

    // Tells whether the clusters still hold a directory or some other data. A set must begin in
    // the first cluster but may run on into the next; with 4 KiB clusters that is 128 entries to
    // try.
    bool holds_valid_set(const std::vector<std::uint8_t>& bytes) const {
        const ByteView dir(bytes.data(), bytes.size());
        // The first cluster's entries decide.
        const std::size_t limit =
            std::min(bytes.size(), static_cast<std::size_t>(boot_.cluster_size())) /
            kExfatEntrySize;
        for (std::size_t i = 0; i < limit; ++i) {
            if ((dir.u8(i * kExfatEntrySize) & 0x7F) != kFileCode) {
                continue;
            }
            const auto set = read_entry_set(dir, i, volume_.upcase());
            // Weaker proofs don't count here, since a stray 0x05 or 0x85 byte in file data could
            // pass for the start of a set.
            if (set && set->proof == ExfatProof::whole) {
                return true;
            }
        }
        return false;
    }

    void list_entries(const std::vector<std::uint8_t>& bytes, const std::string& path, int depth,
                      bool orphaned) {
        const ByteView dir(bytes.data(), bytes.size());
        const std::size_t count = bytes.size() / kExfatEntrySize;
        // A zero type byte doesn't end the loop, so old entries behind the end of the directory
        // are still found.
        for (std::size_t i = 0; i < count && !stopped(); ++i) {
            const std::size_t at = i * kExfatEntrySize;
            const std::uint8_t type = dir.u8(at);
            if ((type & 0x7F) != kFileCode) {
                continue;
            }
            // Inside a deleted folder the files may still carry the in-use bit, so there they go
            // on to become rows.
            const bool live = (type & kExfatInUse) != 0;
            // Live files of a live folder lead nowhere.
            if (live && !orphaned && (dir.u16(at + 4) & kDirectoryAttribute) == 0) {
                continue;
            }
            const std::optional<ExfatEntrySet> set = read_entry_set(dir, i, volume_.upcase());
            if (!set) {
                continue;
            }
            // Moves to the set's last entry and the loop steps past it: a set of 3 at index 10
            // continues at 13. Without proven name entries the count isn't relied on, and the next
            // entry is tried as a possible start.
            if (set->proof != ExfatProof::no_name) {
                i += set->entries - 1;
            }
            // Without a name, the first cluster stands in for it, as in "?1234".
            std::string name = set->proof == ExfatProof::no_name
                                   ? "?" + std::to_string(set->first_cluster)
                                   : utf16_to_utf8(set->name);
            if (set->directory) {
                // No clusters to read, so nothing can be listed below it.
                if (set->first_cluster < 2 || set->size == 0) {
                    continue;
                }
                if (set->deleted) {
                    walk_deleted_dir(*set, path + "\\" + name, depth + 1);
                } else {
                    walk_dir(*set, path + "\\" + name, depth + 1, orphaned);
                }
                continue;
            }
            if (set->size == 0 && set->first_cluster < 2) {
                continue;  // an empty file holds nothing to restore
            }
            add_row(*set, std::move(name), path, orphaned);
        }
    }

    // Counts free clusters from the start of the file up to the first one in use. With 10
    // clusters, 4 free and the fifth taken gives partial; a first cluster in use or outside the
    // heap gives overwritten. Running into the end of the heap early also gives partial.
    RecoveryEstimate estimate(const ExfatEntrySet& set) const {
        if (set.size == 0) {
            return RecoveryEstimate::empty;
        }
        const ExfatLayout layout =
            exfat_layout(boot_, next_, set.first_cluster, set.size, set.no_fat_chain);
        std::uint64_t seen = 0;
        bool taken = false;
        visit_clusters(boot_, next_, set.first_cluster, layout, [&](std::uint32_t c) {
            if (volume_.in_use(c)) {
                taken = true;
                return false;
            }
            ++seen;
            return true;
        });
        if (seen == 0) {
            return RecoveryEstimate::overwritten;
        }
        return taken || seen < layout.count ? RecoveryEstimate::partial : RecoveryEstimate::intact;
    }

    void add_row(const ExfatEntrySet& set, std::string name, const std::string& path,
                 bool orphaned) {
        // The flag is set by the first row that doesn't fit, so a scan that finds exactly max_rows
        // rows isn't reported as full.
        if (result_.rows.size() >= limits_.max_rows) {
            rows_full_ = true;
            return;
        }
        // Counted after the limit check, so the notes match the rows returned.
        if (set.proof == ExfatProof::name_by_hash) {
            ++by_hash_;
        } else if (set.proof == ExfatProof::no_name) {
            ++unproven_;
        }
        RecoveryRow row;
        row.type = set.proof == ExfatProof::no_name ? file_type(std::string()) : file_type(name);
        row.size = set.size;
        // The path needs the name, so it is built before the name is moved away.
        row.path = path + "\\" + name;
        row.name = std::move(name);
        // Carries the volume's geometry and serial number along with the file's place, so a
        // restore can later check that the same volume is still at this offset.
        ExfatRowMeta meta;
        meta.disk = disk_number_;
        meta.offset = boot_.partition_offset;
        meta.cluster = set.first_cluster;
        meta.size = set.size;
        meta.valid_size = set.valid_size;
        meta.no_fat_chain = set.no_fat_chain;
        meta.bps = static_cast<std::uint32_t>(boot_.sector_size());
        // Sectors per cluster from the shift: 3 gives 8.
        meta.spc = std::uint32_t{1} << boot_.cluster_shift;
        meta.heap = boot_.heap_offset;
        meta.clusters = boot_.cluster_count;
        meta.serial = boot_.serial;
        meta.modified = set.modified_field;
        meta.modified_10ms = set.modified_10ms;
        meta.modified_utc = set.modified_utc;
        meta.created = set.created_field;
        meta.created_10ms = set.created_10ms;
        meta.created_utc = set.created_utc;
        meta.proof = static_cast<std::uint32_t>(set.proof);
        row.source = exfat_meta_text(meta);
        // The estimate walks the file's clusters and can use up FAT lookups, so callers may turn
        // it off.
        if (limits_.estimate) {
            row.estimate = estimate(set);
        }
        row.inside_deleted_folder = orphaned;
        if (set.modified) {
            row.times.modified = set.modified->local;
        }
        if (set.created) {
            row.times.created = set.created->local;
        }
        // Both lists grow together: proofs[i] belongs to rows[i].
        result_.rows.push_back(std::move(row));
        result_.proofs.push_back(set.proof);
    }

    RawDiskReader& disk_;
    const int disk_number_;
    const ExfatVolume& volume_;
    // Refers into volume_, which must outlive the scan.
    const ExfatBoot& boot_;
    const ScanLimits limits_;
    const ExfatNext next_;
    // Clusters of directories already listed, root included; this is what ends loops between
    // folders.
    std::unordered_set<std::uint32_t> read_clusters_;
    std::uint64_t directory_bytes_ = 0;
    std::uint64_t too_deep_ = 0;
    std::uint64_t cut_directories_ = 0;
    std::uint64_t by_hash_ = 0;
    std::uint64_t unproven_ = 0;
    bool rows_full_ = false;
    bool bytes_full_ = false;
    // Lookups by exfat_layout and by visit_clusters both count, so a whole chain is charged twice.
    std::uint64_t chain_steps_ = 0;
    bool budget_spent_ = false;
    ExfatScanResult result_;
};

}  // namespace

ExfatScanResult scan_exfat_deleted(RawDiskReader& disk, int disk_number,
                                   std::uint64_t partition_offset, const ScanLimits& limits) {
    const ExfatVolume volume = ExfatVolume::open(disk, partition_offset, kMaxExfatDirectoryBytes);
    // The scan holds references to volume, which lives until this statement has finished.
    return ExfatScan(disk, disk_number, volume, limits).run();
}

}  // namespace fat32
