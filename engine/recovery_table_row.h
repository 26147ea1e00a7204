#pragma once

#include <QByteArray>
#include <QString>

#include "fat32/recovery_row.h"

namespace engine {

// One row of the Recovery page's results table, in column order; the size is in bytes
// (the table shows it as size text).
struct RecoveryTableRow {
    QString state;
    QString name;
    QString type;
    qint64 size = 0;
    QString path;
    QString source;
    // For a file that exists: its path as the system spells it when path cannot (a name
    // that is not UTF-8); empty otherwise.
    QByteArray native_path;
    // For a deleted file: how likely its bytes are still in place; shown beside the cells.
    fat32::RecoveryEstimate estimate = fat32::RecoveryEstimate::unknown;
    // For a deleted file: found in the surviving cluster of a deleted folder.
    bool inside_deleted_folder = false;
};

}  // namespace engine
