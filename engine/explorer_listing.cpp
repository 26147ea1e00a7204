#include "engine/explorer_listing.h"

#include "engine/file_categories.h"
#include "engine/file_type.h"
#include "engine/file_walk.h"

namespace engine {

QList<ExplorerRow> list_explorer_rows(const QString& root,
                                      const std::optional<QSet<QString>>& extensions, int limit) {
    QList<ExplorerRow> rows;
    if (limit < 1) {
        return rows;
    }
    walk_files(root, [&](const FileEntry& entry) {
        QString type = file_type(entry.name());
        if (!type_in_category(extensions, type)) {
            return true;
        }
        const std::optional<FileDetails> details = entry.details();
        if (!details) {
            return true;
        }
        rows.append({entry.name(), std::move(type), details->size,
                     details->modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")), entry.path()});
        return rows.size() < limit;
    });
    return rows;
}

}  // namespace engine
