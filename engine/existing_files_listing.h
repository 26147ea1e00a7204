#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "engine/recovery_table_row.h"

namespace engine {

// The Recovery page's rows for files that exist under root, in walk order: state
// "موجود", name, type, size, full path and source "Windows". Only files whose type is in
// extensions when a set is given; files whose size cannot be read are left out. Stops
// as soon as limit rows are found (a limit below 1 gives none).
QList<RecoveryTableRow> list_existing_recovery_rows(const QString& root,
                                                    const std::optional<QSet<QString>>& extensions,
                                                    int limit = 10000);

// The state and source texts of such a row.
QString existing_state_text();
QString existing_source_text();

}  // namespace engine
