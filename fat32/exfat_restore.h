#pragma once

#include <cstdint>

#include "fat32/contiguous_restore.h"
#include "fat32/exfat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_row.h"

namespace fat32 {

struct ExfatRestoreResult {
    RestoreResult bytes;
    // The clusters read were the file's own (NoFatChain, or a FAT chain still whole), not
    // the contiguous assumption.
    bool exact = false;
};

// Checks that the volume at the row's offset is the row's own (geometry and serial number
// as in its boot sector, so a re-plugged disk under the old number is refused), then hands
// the file's bytes to sink in order: its clusters when the stream says NoFatChain or its FAT
// chain is still whole, else consecutive clusters from the first one. Bytes past the valid
// data length are zeros, as the file system reads them. A cluster the disk refuses twice is
// handed on as zeros and counted. Throws ExfatError for a row it refuses and DiskError when
// the boot region cannot be read.
ExfatRestoreResult restore_exfat_file(RawDiskReader& disk, const ExfatRowMeta& meta,
                                      const ByteSink& sink);

// Checks the row as restore_exfat_file does, reading nothing else; throws ExfatError.
void check_exfat_row(RawDiskReader& disk, const ExfatRowMeta& meta);

// The estimate from the allocation bitmap as the disk holds it now: intact, partial,
// overwritten, empty; unknown when the bitmap cannot be read. Throws as check_exfat_row.
RecoveryEstimate exfat_estimate_on_disk(RawDiskReader& disk, const ExfatRowMeta& meta);

}  // namespace fat32
