/*
 * Runs the shared list_files walk with a fixed set of extensions and the largest int as its limit,
 * and turns each hit into a SuspiciousFile.
 */
#include "engine/suspicious_files.h"

#include <limits>

#include "engine/file_listing.h"

namespace engine {

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const QSet<QString>& suspicious_extensions() {
    static const QSet<QString> extensions = {
        QStringLiteral(".bat"), QStringLiteral(".cmd"), QStringLiteral(".com"),
        QStringLiteral(".exe"), QStringLiteral(".js"),  QStringLiteral(".lnk"),
        QStringLiteral(".msi"), QStringLiteral(".ps1"), QStringLiteral(".scr"),
        QStringLiteral(".vbs"),
    };
    return extensions;
}

QList<SuspiciousFile> list_suspicious_files(const QString& root) {
    return list_files<SuspiciousFile>(
        root, suspicious_extensions(), std::numeric_limits<int>::max(),
        [](const FileEntry& entry, QString type, const FileDetails& details) {
            return SuspiciousFile{std::move(type), entry.path(), details.size};
        });
}

}  // namespace engine
