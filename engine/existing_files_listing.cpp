#include "engine/existing_files_listing.h"

#include "engine/file_categories.h"
#include "engine/file_type.h"
#include "engine/file_walk.h"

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
    QList<RecoveryTableRow> rows;
    if (limit < 1) {
        return rows;
    }
    const QString state = existing_state_text();
    const QString source = existing_source_text();
    walk_files(root, [&](const FileEntry& entry) {
        QString type = file_type(entry.name());
        if (!type_in_category(extensions, type)) {
            return true;
        }
        const std::optional<FileDetails> details = entry.details();
        if (!details) {
            return true;
        }
        rows.append({state, entry.name(), std::move(type), details->size, entry.path(), source});
        return rows.size() < limit;
    });
    return rows;
}

}  // namespace engine
