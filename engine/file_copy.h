#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "engine/free_names.h"
#include "engine/source_path.h"

namespace engine {

// What a flat copy of listed files did.
struct CopyResult {
    int copied = 0;      // files written, those with unreadable parts included
    int skipped = 0;     // already there: a regular file of that name with the same content
    QStringList errors;  // "<source path>: <text>", one per failed or damaged file
};

enum class CopyOutcome { Copied, Skipped };

// What copying one file did.
struct CopyReport {
    CopyOutcome outcome = CopyOutcome::Copied;
    QString target;               // the file written; empty when skipped
    qint64 unreadable_bytes = 0;  // source bytes the disk refused twice, written as zeros
};

// Creates dest with every missing parent folder; an existing folder is fine. Throws
// platform::Error "تعذر إنشاء المجلد: <path>" and, on the next line, the system's reason.
void make_destination_folder(const QString& dest);

// Copies source into dest_folder under its own file name. When a regular file of that
// name with the same content is there already (a link of that name never counts) nothing
// is written (Skipped); any other clash takes the next free name with _1, _2 ... after the
// stem, shortened when the name would grow past kMaxNameLength. The target is created
// exclusively, so a copy never replaces a file, even one that appears while it runs.
// names, when given, remembers the numbers this run has taken. A link as source is
// refused, never followed. Blocks the disk cannot read are tried once more, then written
// as zeros and counted in unreadable_bytes: the file is kept. Content and both time
// stamps (modification and access) are copied. Throws platform::Error with the reason; a
// target that was created before such a failure is removed.
CopyReport copy_file_into(const SourcePath& source, const QString& dest_folder,
                          FreeNames* names = nullptr);

// The same copy through QFile alone: what copy_file_into uses where the POSIX calls are
// missing, kept callable everywhere so it is tested everywhere. It opens the shown path.
CopyReport copy_file_into_portable(const SourcePath& source, const QString& dest_folder,
                                   FreeNames* names = nullptr);

// copy_file_into and copy_file_into_portable for one path, without a run's names.
CopyOutcome copy_one_file(const QString& source, const QString& dest_folder);
CopyOutcome copy_one_file_portable(const QString& source, const QString& dest_folder);

// Copies each non-empty path in order with copy_file_into into dest, which must exist,
// with one FreeNames for the run; a failure is recorded and the copy goes on with the
// next path. A file copied with unreadable parts counts as copied and also gets an entry.
CopyResult copy_files(const QList<SourcePath>& paths, const QString& dest);
CopyResult copy_files(const QStringList& paths, const QString& dest);

// The text of the entry for a file copied with unreadable parts.
QString unreadable_bytes_text(qint64 bytes);

// The refusal of a link as source.
QString link_not_copied_text();

}  // namespace engine
