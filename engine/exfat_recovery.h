#pragma once

#include <QList>
#include <QString>

#include "engine/deleted_file_restore.h"
#include "engine/free_names.h"
#include "engine/recovery_table_row.h"
#include "fat32/exfat_meta.h"
#include "fat32/exfat_scan.h"
#include "fat32/raw_disk_reader.h"

namespace engine {

// The deleted rows of the exFAT volume at offset, for the Recovery table; what the scan
// left out or could not prove is appended to note, one sentence each. image_path, when not
// empty, is named in each row's metadata text. Throws platform::Error with the user text.
QList<RecoveryTableRow> exfat_deleted_rows(fat32::RawDiskReader& disk, int disk_number,
                                           quint64 offset, QString& note,
                                           const QString& image_path = QString());

// One restored exFAT row.
struct ExfatRestored {
    RestoredFile file;
    // Restored from the file's own clusters; false: from consecutive clusters, as assumed.
    bool exact = false;
};

// Restores a deleted exFAT file into a new file in folder, named as restore_deleted_entry
// names it, and gives it the entry's stamps (with their 10 ms part and UTC offset). The row
// is checked against the volume before the file is created. Throws platform::Error with the
// user text; a failure after the file was created leaves the partial file.
ExfatRestored restore_exfat_entry(fat32::RawDiskReader& disk, const fat32::ExfatRowMeta& meta,
                                  const QString& name, const QString& folder,
                                  RestoreRun* run = nullptr);

// The bitmap's word on the row now, right before its restore. Throws platform::Error.
fat32::RecoveryEstimate estimate_before_exfat_restore(fat32::RawDiskReader& disk,
                                                      const fat32::ExfatRowMeta& meta);

// Why a restore from assumed consecutive clusters needs checking.
QString exfat_assumed_text();

// The metadata of an exFAT source text; none for any other text. Throws platform::Error.
std::optional<fat32::ExfatRowMeta> exfat_meta_of(const QString& source);

}  // namespace engine
