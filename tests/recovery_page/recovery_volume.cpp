/*
 * Builds a FAT32 image and a matching folder of live files from one table of entries, all inside
 * the constructor. Each entry gets reproducible bytes that go onto the image, and then either into
 * the mirror folder or into the map of deleted contents. Deletion, the scan that fills the
 * metadata maps and the final cut run in that order, since the scan needs the deleted entries and
 * the cut is placed from the metadata the scan returned.
 */
#include "tests/recovery_page/recovery_volume.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <memory>
#include <stdexcept>

#include "fat32/deleted_scan.h"
#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "tests/support/mtools_volume.h"

namespace {

constexpr int kClusterBytes = 4096;

// The generator is seeded explicitly, so one seed gives the same bytes on each run and a restored
// file can be compared byte for byte.
QByteArray pattern(quint32 seed, int size) {
    QRandomGenerator gen(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) {
        c = static_cast<char>(gen.bounded(256));
    }
    return data;
}

void write_file(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace

QByteArray RecoveryVolume::sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened gives an empty array, which differs from the 64 hex digits an empty
// file would give.
QByteArray RecoveryVolume::file_sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return sha256(f.readAll());
}

RecoveryVolume::RecoveryVolume(qint64 partition_offset) : offset_(partition_offset) {
    if (!dir_.isValid()) {
        throw std::runtime_error("no temporary folder");
    }
    image_ = dir_.filePath(QStringLiteral("usb.img"));
    mirror_ = dir_.filePath(QStringLiteral("USB"));
    QDir().mkpath(mirror_);

    // 272 MiB of 4 KiB clusters keeps the count above FAT32's minimum of 65,525.
    MtoolsVolume volume(image_, {512, 8, 272, static_cast<std::uint64_t>(offset_)});
    volume.make_dir(QStringLiteral("DOCS"));

    struct Entry {
        QString path;  // on the volume, '/' separated
        int size;
        bool deleted;
        QString scanned;  // the deleted entry's name as the scan shows it
    };
    const QList<Entry> entries = {
        {"KEEP.TXT", 1500, false, {}},
        {"PHOTO.JPG", 7000, false, {}},
        {"SONG.MP3", 3000, false, {}},
        {"TUNE.FLAC", 2500, false, {}},
        {"README", 100, false, {}},
        {"FILE.TXT", 10000, true, "?ILE.TXT"},
        {"PIC.JPG", 5000, true, "?IC.JPG"},
        {"NOEXT", 2000, true, "?OEXT"},
        {"DOCS/REPORT.PDF", 9000, false, {}},
        {"DOCS/OLD.JPG", 4500, true, "?LD.JPG"},
        {"LAST.DOC", 20000, true, "?AST.DOC"},
    };
    quint32 seed = 1;
    for (const Entry& e : entries) {
        const QByteArray data = pattern(seed++, e.size);
        volume.put(data, e.path);
        if (e.deleted) {
            deleted_content.insert(e.scanned, data);
        } else {
            const QString live = mirror_ + QLatin1Char('/') + e.path;
            write_file(live, data);
            // Keyed without the folder, so DOCS/REPORT.PDF is found as REPORT.PDF.
            live_paths.insert(QFileInfo(e.path).fileName(), live);
        }
    }
    // Deletion waits until the last file is written; otherwise a later put could reuse freed
    // clusters and overwrite content that has to stay recoverable.
    for (const Entry& e : entries) {
        if (e.deleted) {
            volume.delete_files({e.path});
        }
    }

    {
        const std::unique_ptr<fat32::RawDiskReader> disk =
            fat32::open_image_file(image_.toStdString());
        for (const fat32::RecoveryRow& row :
             fat32::fat32_deleted_entries(*disk, 1, static_cast<std::uint64_t>(offset_))) {
            const QString name = QString::fromStdString(row.name);
            deleted_source.insert(name, QString::fromStdString(row.source));
            deleted_paths << QString::fromStdString(row.path);
        }
    }

    // Cut the disk two clusters and 100 bytes into LAST.DOC.
    const fat32::FatMeta meta =
        *fat32::parse_fat_meta(deleted_source.value(QStringLiteral("?AST.DOC")).toStdString());
    const qint64 data_start =
        (meta.at("reserved") + meta.at("nfats") * meta.at("spf")) * meta.at("bps");
    // Gives 2 * 4096 + 100 = 8292 of the 20000 bytes. The end below subtracts 2 from the cluster
    // number because a FAT data area begins with cluster 2.
    cut_bytes = 2 * kClusterBytes + 100;
    const qint64 end = offset_ + data_start + (meta.at("cluster") - 2) * kClusterBytes + cut_bytes;
    if (!QFile::resize(image_, end)) {
        throw std::runtime_error("cannot truncate the image");
    }
}
