#pragma once

#include <QString>

namespace engine {

// One row of the Recovery page's results table, in column order; the size is in bytes
// (the table shows it as size text).
struct RecoveryTableRow {
    QString state;
    QString name;
    QString type;
    qint64 size = 0;
    QString path;
    QString source;
};

}  // namespace engine
