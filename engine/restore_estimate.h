#pragma once

#include <QString>

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_row.h"
#include "fat32/restore_read_cache.h"

namespace engine {

// What the FAT on the disk says now about a deleted entry's clusters, checked right before
// its restore: the estimate shown with the row dates from the search. Throws Error with the
// user text for metadata the restore refuses and for a device failure. cache, when given,
// is the run's: sectors read for earlier rows are not read again.
fat32::RecoveryEstimate estimate_before_restore(fat32::RawDiskReader& disk,
                                                const fat32::FatMeta& meta,
                                                fat32::RestoreReadCache* cache = nullptr);

// Why a restore of such an entry needs checking: some of its clusters now belong to another
// file, or the FAT could not be read to tell (unknown). Empty for intact and empty.
QString restore_check_text(fat32::RecoveryEstimate estimate);

// Why an entry whose first cluster is in use was not written, when the user asked to skip
// overwritten files.
QString skipped_overwritten_text();

}  // namespace engine
