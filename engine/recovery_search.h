#pragma once

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/drive_record.h"
#include "engine/recovery_table_row.h"

namespace platform {
class Backend;
}

namespace engine {

// What a search of the Recovery page hands to its completion: the rows and the note.
struct RecoverySearchResult {
    QList<RecoveryTableRow> rows;
    QString note;
};

// Most rows of existing files one search lists.
inline constexpr int kExistingRowLimit = 10000;

// The deleted entries of the selected FAT32 or exFAT volume, whatever category is chosen;
// on any other file system no rows and a note naming it. Throws platform::Error with the user text
// when the partition lookup, the safety test or the raw scan fails.
RecoverySearchResult quick_deleted_search(platform::Backend& backend,
                                          const std::optional<DriveRecord>& current);

// The existing files under root (at most kExistingRowLimit), then, with administrator
// rights on a FAT32 or exFAT volume, its deleted entries of the chosen category. The deleted part
// never fails the search: why it was left out is told in the note.
RecoverySearchResult combined_recovery_search(platform::Backend& backend,
                                              const std::optional<DriveRecord>& current,
                                              const QString& root,
                                              const std::optional<QSet<QString>>& extensions,
                                              bool admin);

// The six cells of a row as the table shows them (the size as size text).
QStringList recovery_table_cells(const RecoveryTableRow& row);
QList<QStringList> recovery_table_cells(const QList<RecoveryTableRow>& rows);

// The user text of an estimate; empty for unknown.
QString estimate_text(fat32::RecoveryEstimate estimate);
// " | سليم: N | مكتوب فوقه جزئيًا: M | مكتوب فوقه: K" over the rows, for the search's log line.
QString estimate_summary(const QList<RecoveryTableRow>& rows);

}  // namespace engine

Q_DECLARE_METATYPE(engine::RecoverySearchResult)
