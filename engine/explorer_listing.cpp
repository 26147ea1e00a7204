/*
 * Shapes each file that list_files reports into a row of the Files page, with its time already
 * formatted as text.
 */
#include "engine/explorer_listing.h"

#include "engine/file_listing.h"

namespace engine {

QList<ExplorerRow> list_explorer_rows(const QString& root,
                                      const std::optional<QSet<QString>>& extensions, int limit) {
    return list_files<ExplorerRow>(
        root, extensions, limit,
        [](const FileEntry& entry, QString type, const FileDetails& details) {
            // In Qt's format MM is the month and mm the minutes: 5 March 2024, 14:07 gives
            // 2024-03-05 14:07.
            return ExplorerRow{
                entry.name(), std::move(type),
                details.size, details.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                entry.path(), entry.shown_path_exact() ? QByteArray() : entry.native_path()};
        });
}

}  // namespace engine
