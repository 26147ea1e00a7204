#pragma once

#include <QString>
#include <QStringList>

namespace engine {

// What a flat copy of listed files did.
struct CopyResult {
    int copied = 0;      // files written
    int skipped = 0;     // already there with the same name and size
    QStringList errors;  // "<source path>: <error text>", one per failed file
};

enum class CopyOutcome { Copied, Skipped };

// Creates dest with every missing parent folder; an existing folder is fine. Throws
// platform::Error "تعذر إنشاء المجلد: <path>" and, on the next line, the system's reason.
void make_destination_folder(const QString& dest);

// Copies source into dest_folder under its own file name. When a file of that name and
// the same size is there already nothing is written (Skipped); any other clash takes the
// first free name with _1, _2 ... after the stem. The target is created exclusively, so
// a copy never replaces a file, even one that appears while it runs; a name taken
// meanwhile moves on to the next. Content and both time stamps (modification and
// access) are copied. Throws platform::Error with the reason; a target that was created
// before the failure is removed.
CopyOutcome copy_one_file(const QString& source, const QString& dest_folder);

// The same copy through QFile alone: what copy_one_file uses where the POSIX calls are
// missing, kept callable everywhere so it is tested everywhere.
CopyOutcome copy_one_file_portable(const QString& source, const QString& dest_folder);

// Copies each non-empty path in order with copy_one_file into dest, which must exist; a
// failure is recorded and the copy goes on with the next path.
CopyResult copy_files(const QStringList& paths, const QString& dest);

}  // namespace engine
