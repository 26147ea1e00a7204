#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace platform {
class Backend;
}

namespace engine {

// What one recovery copy did.
struct RecoveryCopyResult {
    int copied = 0;          // existing files written
    int restored = 0;        // deleted entries whose restore ran to its end
    int skipped = 0;         // existing files already in the folder with the same size
    int needs_checking = 0;  // restored entries whose data ended early or had unreadable parts
    QStringList errors;      // "<name>: <reason>", one per failed row
};

// Copies the rows (the six cell texts of the Recovery table: state, name, type, size,
// path, source) in order into folder, which must exist. A "Windows" row is copied through
// the file system; a "FAT32 metadata|" row is restored from consecutive clusters of its
// physical disk (an exFAT one, "fs=exfat", from its own clusters where the volume still
// knows them, else the same way, then needing a check); any other source cannot be copied. A failing row becomes an error entry
// and the copy goes on. native_paths, when it has an entry for a row, holds that row's path
// as the system spells it (a name the text cannot spell); empty entries use the text.
// Before each restore the FAT on the disk is read again: a deleted entry some of whose
// clusters now belong to another file (or whose FAT sectors cannot be read) is never a clean
// restore; it counts as needing a check with its reason among the errors, and one whose first
// cluster is in use is not written at all when skip_overwritten is set (the reason then stands
// alone).
RecoveryCopyResult copy_recovery_rows(platform::Backend& backend, const QList<QStringList>& rows,
                                      const QString& folder,
                                      const QList<QByteArray>& native_paths = {},
                                      bool skip_overwritten = true);

// "موجود تم نسخه: 1 | محذوف تم استرجاعه: 2 | موجود مسبقًا: 0 | يحتاج تحقق: 1 | أخطاء: 0"
QString recovery_copy_summary(const RecoveryCopyResult& result);

// The reason given for a row whose source names no way to copy it.
QString not_copyable_text();

}  // namespace engine

Q_DECLARE_METATYPE(engine::RecoveryCopyResult)
