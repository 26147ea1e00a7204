#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

#include "tests/support/mtools_volume.h"

// What the scan must report for one deleted file, as mtools described it before deletion.
struct ExpectedRow {
    QString name;
    QString type;
    std::uint64_t size = 0;
    QString path;
    std::uint32_t cluster = 0;
    // The row as the scan gives it with long names: the name mtools stored in its
    // long-name entries (the short name's row when it stored none), the path through long
    // folder names. long_only: found inside a deleted folder, so absent from short rows.
    QString long_name;
    QString long_type;
    QString long_path;
    bool long_only = false;
};

// A tree of folders and files written with mtools in creation order, some of it deleted
// afterwards: long names, names without extension, empty files, a folder over several
// clusters, a deleted folder with files inside.
class SampleTree {
  public:
    struct Item {
        QString path;  // volume path with "/" separators
        bool dir = false;
        int size = 0;
        bool deleted = false;
    };

    // The standard tree; big_folder_files files go into a folder of their own.
    static SampleTree standard(int big_folder_files);

    // Creates everything, records the expected rows, then deletes. local_dir holds the
    // source files for mcopy.
    QVector<ExpectedRow> build(MtoolsVolume& volume, const QDir& local_dir) const;

    // The tab-separated lines the scan command prints for rows on disk disk_number, with
    // long names or (short_names) as the short entries alone give them.
    static QString scan_lines(const QVector<ExpectedRow>& rows, int disk_number,
                              std::uint64_t offset, const QString& geometry_fields,
                              bool short_names = true);

  private:
    void expect(MtoolsVolume& volume, const QString& dir, const QString& dos_dir,
                const QString& long_dir, bool in_deleted, QVector<ExpectedRow>& rows) const;

    QVector<Item> items_;
};
