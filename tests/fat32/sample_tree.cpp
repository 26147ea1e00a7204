/*
 * Writes a list of folders and files to a FAT32 volume through mtools, notes the short name and
 * first cluster each item received, deletes the marked ones and returns the rows a scan should
 * then find. The list is in creation order and parents must precede their children, because
 * folders are made and files copied as it is walked. The expected rows must be collected before
 * any deletion, since the queries find an entry by its path. A separate step turns these rows into
 * the lines of the scan command.
 */
#include "sample_tree.h"

#include <QFile>

#include <stdexcept>

namespace {

QString parent_of(const QString& path) {
    // An item directly under the root, such as "/FILE.TXT", gives an empty text. That matches the
    // empty folder with which both the batching and the expected-row walk begin.
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QString() : path.left(slash);
}

QString leaf_of(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Digits and punctuation have no case, so "IMG_0002" passes and "Notes" fails. An empty part
// passes too.
bool one_case(const QString& part) {
    return part == part.toUpper() || part == part.toLower();
}

// mtools writes long-name entries unless the name is its short name, each part in one case.
bool has_long_entries(const QString& leaf, const QString& short_name) {
    if (leaf.toUpper() != short_name) {
        return true;
    }
    const int dot = leaf.lastIndexOf('.');
    // Without a dot, left(-1) yields the whole leaf, so "README" is checked as a single part.
    // "Notes.md" counts as long because its base mixes cases.
    return !one_case(leaf.left(dot)) || (dot >= 0 && !one_case(leaf.mid(dot + 1)));
}

QString type_of(const QString& name) {
    const int dot = name.lastIndexOf('.');
    // A dot in first place starts no extension. The result keeps its dot, so "?ILE.TXT" gives
    // ".txt".
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

// The type cell as the table and the command line show it.
QString display_type(const QString& type) {
    return type.isEmpty() ? QString("—") : type;
}

}  // namespace

SampleTree SampleTree::standard(int big_folder_files) {
    SampleTree tree;
    auto add = [&tree](const QString& path, bool dir, int size, bool deleted) {
        tree.items_.push_back({path, dir, size, deleted});
    };
    add("/DCIM", true, 0, false);
    add("/DCIM/100MEDIA", true, 0, false);
    add("/DCIM/100MEDIA/IMG_0001.JPG", false, 3000, true);
    add("/DCIM/100MEDIA/IMG_0002.JPG", false, 5000, false);
    add("/DCIM/100MEDIA/Holiday at the beach.jpeg", false, 7000, true);
    add("/FILE.TXT", false, 100, true);
    add("/README", false, 10, true);
    add("/empty.dat", false, 0, true);
    add("/Old Folder", true, 0, true);
    // Not marked as deleted itself, yet it still yields a row because its parent folder is removed
    // with everything in it.
    add("/Old Folder/inner.txt", false, 200, false);
    add("/Big Folder", true, 0, false);
    for (int i = 0; i < big_folder_files; ++i) {
        // Every seventh file from number 3 on is deleted (3, 10, 17), which leaves live entries
        // between deleted ones. Sizes grow by 37 bytes: file 3 has 112.
        add(QString("/Big Folder/File number %1.txt").arg(i, 3, 10, QChar('0')), false, 1 + i * 37,
            i % 7 == 3);
    }
    add("/keep.doc", false, 50, false);
    add("/Notes.md", false, 20, true);
    add("/a.b.c", false, 30, true);
    return tree;
}

QVector<ExpectedRow> SampleTree::build(MtoolsVolume& volume, const QDir& local_dir) const {
    // Files of one folder go in with one mcopy, in creation order.
    QString batch_dir;
    QStringList batch;
    // Must run before a folder is made, before the target folder changes and after the last item.
    // Otherwise files would land in the wrong folder or out of creation order.
    auto flush = [&]() {
        if (!batch.isEmpty()) {
            volume.copy_in(batch, batch_dir);
            batch.clear();
        }
    };
    int serial = 0;
    for (const Item& item : items_) {
        if (item.dir) {
            flush();
            volume.make_dir(item.path);
            continue;
        }
        const QString dir = parent_of(item.path);
        if (dir != batch_dir) {
            flush();
            batch_dir = dir;
        }
        // Each source file gets a numbered folder of its own, so equal leaf names from different
        // folders cannot overwrite each other.
        const QString local_folder = local_dir.filePath(QString::number(serial++));
        QDir().mkpath(local_folder);
        const QString local = local_folder + "/" + leaf_of(item.path);
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write " + local.toStdString());
        }
        QByteArray content(item.size, '\0');
        for (int i = 0; i < item.size; ++i) {
            // The serial has already been increased here, so the first file starts with 'b', the
            // next with 'c'.
            content[i] = static_cast<char>('a' + (i + serial) % 26);
        }
        file.write(content);
        file.close();
        batch << local;
    }
    flush();

    QVector<ExpectedRow> rows;
    expect(volume, QString(), QString(), QString(), false, rows);

    QStringList files;
    for (const Item& item : items_) {
        if (item.deleted && item.dir) {
            volume.delete_tree(item.path);
        } else if (item.deleted) {
            files << item.path;
        }
    }
    volume.delete_files(files);
    return rows;
}

void SampleTree::expect(MtoolsVolume& volume, const QString& dir, const QString& dos_dir,
                        const QString& long_dir, bool in_deleted,
                        QVector<ExpectedRow>& rows) const {
    // Picks the direct children of dir from the whole list and descends at each folder, so rows
    // come depth first in creation order.
    for (const Item& item : items_) {
        if (parent_of(item.path) != dir) {
            continue;
        }
        const QString short_name = volume.short_name(item.path);
        const QString leaf = leaf_of(item.path);
        const QString long_leaf = has_long_entries(leaf, short_name) ? leaf : QString();
        if (item.dir) {
            // A deleted folder is read, with long names, from its surviving cluster.
            const QString name = long_leaf.isEmpty() ? short_name : long_leaf;
            expect(volume, item.path, dos_dir + "\\" + short_name, long_dir + "\\" + name,
                   in_deleted || item.deleted, rows);
        } else if (item.deleted || in_deleted) {
            const std::uint32_t cluster = volume.first_cluster(item.path);
            if (item.size == 0 && cluster < 2) {
                continue;  // an empty deleted file names no data
            }
            ExpectedRow row;
            // Deletion overwrites the first byte of the short entry, so that character is lost and
            // shown as "?".
            row.name = "?" + short_name.mid(1);
            row.type = type_of(short_name);
            row.size = static_cast<std::uint64_t>(item.size);
            row.path = dos_dir + "\\" + row.name;
            row.cluster = cluster;
            row.long_name = long_leaf.isEmpty() ? row.name : long_leaf;
            row.long_type = type_of(row.long_name);
            row.long_path = long_dir + "\\" + row.long_name;
            row.long_only = in_deleted;
            rows.push_back(row);
        }
    }
}

QString SampleTree::scan_lines(const QVector<ExpectedRow>& rows, int disk_number,
                               std::uint64_t offset, const QString& geometry_fields,
                               bool short_names) {
    QString out;
    for (const ExpectedRow& row : rows) {
        // Rows from inside a deleted folder are expected only in the long-name listing.
        if (short_names && row.long_only) {
            continue;
        }
        // All eight values go into one arg call, which substitutes in a single pass, so a "%1"
        // inside a file name stays as it is.
        out += QString(
                   "محذوف — مرشح\t%1\t%2\t%3\t%4\tFAT32 metadata|disk=%5|offset=%6|"
                   "cluster=%7|size=%3|%8\n")
                   .arg(short_names ? row.name : row.long_name,
                        display_type(short_names ? row.type : row.long_type),
                        QString::number(row.size), short_names ? row.path : row.long_path,
                        QString::number(disk_number), QString::number(offset),
                        QString::number(row.cluster), geometry_fields);
    }
    return out;
}
