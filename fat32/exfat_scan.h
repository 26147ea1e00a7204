#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fat32/deleted_scan.h"
#include "fat32/exfat_entry_set.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_row.h"

namespace fat32 {

// Most bytes of one exFAT directory read; a directory may grow to 256 MiB, the scan reads
// this much of it.
inline constexpr std::size_t kMaxExfatDirectoryBytes = 16u * 1024 * 1024;

// What an exFAT scan left out or assumed, as a code with a count; the words are the
// engine's (engine/exfat_texts).
enum class ExfatNoteCode {
    too_deep = 1,         // folders deeper than kMaxDirectoryDepth not read
    directory_cut = 2,    // folders cut at kMaxExfatDirectoryBytes
    rows_full = 3,        // the row limit was reached (count: the limit)
    bytes_full = 4,       // the directory byte limit was reached (count: the limit in MiB)
    name_by_hash = 5,     // rows whose set checksum failed, named by the stream's name hash
    name_unproven = 6,    // rows whose name entries are gone: named "?" and the first cluster
    backup_boot = 7,      // the main boot region failed its checksum; the backup was read
    upcase_fallback = 8,  // no usable up-case table: names checked with a-z only
    chain_budget = 9,     // FAT lookups ran out (count: the budget): later chains not followed
};

struct ExfatNote {
    ExfatNoteCode code;
    std::uint64_t count = 0;
};

struct ExfatScanResult {
    std::vector<RecoveryRow> rows;
    // Per row, how much of its entry set the entries prove.
    std::vector<ExfatProof> proofs;
    std::vector<ExfatNote> notes;
};

// One row per deleted file entry set reachable from the root of the exFAT volume at
// partition_offset, and per file inside a deleted folder whose clusters the bitmap shows free
// and that still holds a valid entry set; depth first in entry order. Each directory cluster
// is read once. Only reads. Throws ExfatError for a volume it refuses and DiskError when the
// device fails. limits.short_names_only has no meaning here and is ignored.
ExfatScanResult scan_exfat_deleted(RawDiskReader& disk, int disk_number,
                                   std::uint64_t partition_offset,
                                   const ScanLimits& limits = ScanLimits());

}  // namespace fat32
