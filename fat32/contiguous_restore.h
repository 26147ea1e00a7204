#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/restore_read_cache.h"

namespace fat32 {

// Why a deleted entry cannot be restored from its metadata. The caller words it
// (engine/fat32_texts.h).
enum class RestoreFailure {
    missing_key,            // key()
    invalid_value,          // key() and value()
    no_boot_sector,         // value(): the row's offset, where no FAT32 boot sector lies
    geometry_mismatch,      // value(): the offset whose boot sector differs from the row
    invalid_first_cluster,  // a non-empty entry whose first cluster is 0 or 1: reading it
                            // would copy the FATs instead of the file
};

// A deleted entry that cannot be restored; what() is the code's identifier, for logs only.
class RestoreError : public std::runtime_error {
  public:
    explicit RestoreError(RestoreFailure code, std::string key = std::string(),
                          std::int64_t value = 0);
    RestoreFailure code() const { return code_; }
    const std::string& key() const { return key_; }
    std::int64_t value() const { return value_; }

  private:
    RestoreFailure code_;
    std::string key_;
    std::int64_t value_;
};

// Where a deleted entry's bytes lie, assuming they are still in consecutive clusters.
struct ContiguousPlan {
    std::uint64_t data_start = 0;    // byte offset of cluster 2 on the disk
    std::uint32_t cluster_size = 0;  // bytes
    std::uint64_t first_cluster = 0;
    std::uint64_t size = 0;  // bytes wanted
    // Highest cluster number of the volume, from its boot sector; none for an entry of
    // size 0, for which nothing is read.
    std::optional<std::uint64_t> last_cluster;
};

struct RestoreResult {
    std::uint64_t bytes_written = 0;
    bool complete = false;  // all size bytes were written
    // Bytes of clusters the disk refused twice, written as zeros in their place.
    std::uint64_t unreadable_bytes = 0;
};

// Receives the restored bytes in order; throws to abort the restore.
using ByteSink = std::function<void(const char* data, std::size_t count)>;

// Checks the nine metadata values and reads the volume's boot sector at offset for its
// size. Throws RestoreError for unusable metadata and when no boot sector of the row's
// geometry lies at its offset (a stale disk number); nothing is read for an entry of size 0.
// With cache, a volume already checked in the run is not read again.
ContiguousPlan plan_contiguous_restore(RawDiskReader& disk, const FatMeta& meta,
                                       RestoreReadCache* cache = nullptr);

// Most bytes read in one request: consecutive clusters are read together, up to this.
inline constexpr std::size_t kRestoreRunBytes = 1024 * 1024;

// Reads whole clusters from the first one onwards, as many consecutive ones per request as
// the file still wants (up to kRestoreRunBytes), and hands the wanted part to sink. Stops
// when the size is reached, the read returns nothing or the volume ends. A run the disk
// refuses is read again cluster by cluster; a cluster refused twice has its part handed on
// as zeros, counted in unreadable_bytes, so one bad sector does not cost the rest of the
// file. Throws whatever sink throws, and StopRequested for a stop asked for before the last
// part was handed on.
RestoreResult copy_contiguous_clusters(RawDiskReader& disk, const ContiguousPlan& plan,
                                       const ByteSink& sink);

// plan_contiguous_restore followed by copy_contiguous_clusters.
RestoreResult recover_contiguous_fat32(RawDiskReader& disk, const FatMeta& meta,
                                       const ByteSink& sink);

}  // namespace fat32
