#pragma once

#include <QByteArray>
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
    // For a file that exists: its path as the system spells it when path cannot (a name
    // that is not UTF-8); empty otherwise.
    QByteArray native_path;
};

}  // namespace engine
