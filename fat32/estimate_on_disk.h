#pragma once

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_row.h"
#include "fat32/restore_read_cache.h"

namespace fat32 {

// The estimate of a deleted entry from the first FAT as the disk holds it now, under the
// restore's contiguous assumption; a row's own estimate dates from its scan and goes stale
// as soon as something is written to the volume. Reads only the FAT entries of the assumed
// run, and stops at the first one in use; unknown when the device refuses those sectors.
// Throws RestoreError for metadata the restore refuses (as plan_contiguous_restore does)
// and DiskError when the boot sector cannot be read. With cache, FAT sectors and the boot
// sector read for earlier rows of the run are used again instead of being read.
RecoveryEstimate estimate_on_disk(RawDiskReader& disk, const FatMeta& meta,
                                  RestoreReadCache* cache = nullptr);

}  // namespace fat32
