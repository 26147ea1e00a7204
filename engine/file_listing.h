#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "engine/file_categories.h"
#include "engine/file_type.h"
#include "engine/file_walk.h"

namespace engine {

// The walk behind every page's listing: files of the category (every file when there is
// no set) whose details can be read, in walk order, stopping at limit rows. A link is
// chosen by its name's type and shown with link_file_type(). make_row turns (entry, type,
// details) into one row.
template <typename Row, typename MakeRow>
QList<Row> list_files(const QString& root, const std::optional<QSet<QString>>& extensions,
                      int limit, MakeRow make_row) {
    QList<Row> rows;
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
        if (entry.is_link()) {
            type = link_file_type();
        }
        rows.append(make_row(entry, std::move(type), *details));
        return rows.size() < limit;
    });
    return rows;
}

}  // namespace engine
