#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <atomic>

namespace platform {
class Backend;
}

namespace engine {

// What one recovery copy did. Every row counts once: written (copied or restored, and then
// perhaps also needing a check), skipped, failed, or left when the copy was stopped.
struct RecoveryCopyResult {
    int copied = 0;    // existing files written
    int restored = 0;  // deleted entries whose restore ran to its end
    int skipped = 0;   // existing files already in the folder with the same size
    // Deleted entries not written because their first cluster is another file's now.
    int skipped_overwritten = 0;
    // Written files that may not hold the row's bytes: data ended early, unreadable parts,
    // clusters another file holds now or a FAT that could not tell.
    int needs_checking = 0;
    QStringList errors;  // "<name>: <reason>", one per failed row
    QStringList notes;   // "<name>: <reason>" of the skipped rows and those needing a check
    bool stopped = false;
    QStringList remaining;  // when stopped: the rows not handled, by path (or name)
    QString index_path;     // the index written beside the files; empty when none
};

struct RecoveryCopyOptions {
    // Per row, when given: the path as the system spells it (a name the text cannot spell);
    // empty entries use the text.
    QList<QByteArray> native_paths;
    // Per row, when given: the volume root an existing file was listed under, so that its
    // folders can be kept below the recovery folder.
    QStringList roots;
    bool skip_overwritten = true;
    // Each row under its original folders below the recovery folder, instead of flat.
    bool keep_folders = false;
    // Once set, the copy ends before the next row: what was written stays.
    const std::atomic<bool>* stop = nullptr;
};

// Copies the rows (the six cell texts of the Recovery table: state, name, type, size,
// path, source) in order into folder, which must exist. A "Windows" row is copied through
// the file system; a "FAT32 metadata|" row is restored from consecutive clusters of its
// physical disk (an exFAT one, "fs=exfat", from its own clusters where the volume still
// knows them, else the same way, then needing a check); any other source cannot be copied.
// A failing row becomes an error entry and the copy goes on.
// Before each restore the FAT on the disk is read again: a deleted entry some of whose
// clusters now belong to another file (or whose FAT sectors cannot be read) is never a clean
// restore; it counts as needing a check with its reason among the notes, and one whose first
// cluster is in use is not written at all when skip_overwritten is set (counted as skipped).
// Each file written gets a line in the index (RestoreIndex) in folder.
RecoveryCopyResult copy_recovery_rows(platform::Backend& backend, const QList<QStringList>& rows,
                                      const QString& folder, const RecoveryCopyOptions& options);
RecoveryCopyResult copy_recovery_rows(platform::Backend& backend, const QList<QStringList>& rows,
                                      const QString& folder,
                                      const QList<QByteArray>& native_paths = {},
                                      bool skip_overwritten = true);

// "موجود تم نسخه: 1 | محذوف تم استرجاعه: 2 | موجود مسبقًا: 0 | يحتاج تحقق: 1 | أخطاء: 0"
// followed, when entries were skipped as overwritten, by " | تم تخطيه (مكتوب فوقه): N",
// and for a copy that was stopped by how many files it wrote and how many rows remain.
QString recovery_copy_summary(const RecoveryCopyResult& result);

// The log line for a row a stopped copy did not reach.
QString not_reached_text(const QString& row);

// The reason given for a row whose source names no way to copy it.
QString not_copyable_text();

}  // namespace engine

Q_DECLARE_METATYPE(engine::RecoveryCopyResult)
