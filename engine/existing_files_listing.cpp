/*
 * Shapes each file that list_files reports into a Recovery table row; the root, type filter and
 * limit are handed on to that template unchanged.
 */
#include "engine/existing_files_listing.h"

#include "engine/file_listing.h"

namespace engine {

QString existing_state_text() {
    return QStringLiteral("موجود");
}

QString existing_source_text() {
    return QStringLiteral("Windows");
}

QList<RecoveryTableRow> list_existing_recovery_rows(const QString& root,
                                                    const std::optional<QSet<QString>>& extensions,
                                                    int limit) {
    // Both texts are made once before the walk, and the rows share them, since copying a QString
    // does not copy its characters.
    const QString state = existing_state_text();
    const QString source = existing_source_text();
    // The last field stays empty when the shown path spells the file exactly; otherwise it keeps
    // the system's own spelling.
    return list_files<RecoveryTableRow>(
        root, extensions, limit,
        [&](const FileEntry& entry, QString type, const FileDetails& details) {
            return RecoveryTableRow{state,
                                    entry.name(),
                                    std::move(type),
                                    details.size,
                                    entry.path(),
                                    source,
                                    entry.shown_path_exact() ? QByteArray() : entry.native_path()};
        });
}

}  // namespace engine
