#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace engine {

// One file of the Files page as the listing returns it.
struct ExplorerRow {
    QString name;      // the file name alone
    QString type;      // file_type() of the name
    qint64 size = 0;   // bytes
    QString modified;  // local time, "yyyy-MM-dd HH:mm"
    QString path;      // full path beginning with the root
    // The path as the system spells it when path cannot (a name that is not UTF-8);
    // empty otherwise. The copy opens this.
    QByteArray native_path;
};

// The files under root in walk order, only those whose type is in extensions when a set
// is given. Files whose size and time cannot be read are left out. Stops as soon as
// limit rows are found (a limit below 1 gives none).
QList<ExplorerRow> list_explorer_rows(const QString& root,
                                      const std::optional<QSet<QString>>& extensions,
                                      int limit = 5000);

}  // namespace engine
