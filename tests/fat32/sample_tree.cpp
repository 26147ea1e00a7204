#include "sample_tree.h"

#include <QFile>

#include <stdexcept>

namespace {

QString parent_of(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash <= 0 ? QString() : path.left(slash);
}

QString leaf_of(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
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
    add("/Old Folder/inner.txt", false, 200, false);
    add("/Big Folder", true, 0, false);
    for (int i = 0; i < big_folder_files; ++i) {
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
        const QString local_folder = local_dir.filePath(QString::number(serial++));
        QDir().mkpath(local_folder);
        const QString local = local_folder + "/" + leaf_of(item.path);
        QFile file(local);
        if (!file.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write " + local.toStdString());
        }
        QByteArray content(item.size, '\0');
        for (int i = 0; i < item.size; ++i) {
            content[i] = static_cast<char>('a' + (i + serial) % 26);
        }
        file.write(content);
        file.close();
        batch << local;
    }
    flush();

    QVector<ExpectedRow> rows;
    expect(volume, QString(), QString(), rows);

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
                        QVector<ExpectedRow>& rows) const {
    for (const Item& item : items_) {
        if (parent_of(item.path) != dir) {
            continue;
        }
        const QString short_name = volume.short_name(item.path);
        if (item.dir && !item.deleted) {
            expect(volume, item.path, dos_dir + "\\" + short_name, rows);
        } else if (!item.dir && item.deleted) {
            const std::uint32_t cluster = volume.first_cluster(item.path);
            if (item.size == 0 && cluster < 2) {
                continue;  // an empty deleted file names no data
            }
            ExpectedRow row;
            row.name = "?" + short_name.mid(1);
            const int dot = short_name.lastIndexOf('.');
            row.type = dot > 0 ? short_name.mid(dot).toLower() : QString("—");
            row.size = static_cast<std::uint64_t>(item.size);
            row.path = dos_dir + "\\" + row.name;
            row.cluster = cluster;
            rows.push_back(row);
        }
    }
}

QString SampleTree::scan_lines(const QVector<ExpectedRow>& rows, int disk_number,
                               std::uint64_t offset, const QString& geometry_fields) {
    QString out;
    for (const ExpectedRow& row : rows) {
        out += QString(
                   "محذوف — مرشح\t%1\t%2\t%3\t%4\tFAT32 metadata|disk=%5|offset=%6|"
                   "cluster=%7|size=%3|%8\n")
                   .arg(row.name, row.type, QString::number(row.size), row.path,
                        QString::number(disk_number), QString::number(offset),
                        QString::number(row.cluster), geometry_fields);
    }
    return out;
}
