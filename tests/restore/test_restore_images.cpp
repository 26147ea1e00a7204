// Restoring the deleted files of real FAT32 volumes made by mkfs.fat and mtools, from the
// rows the scan reports, and checking every byte against what was written before mdel.
#include <QtTest>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/deleted_file_restore.h"
#include "fat32/boot_sector.h"
#include "fat32/deleted_scan.h"
#include "fat32/fat_meta.h"
#include "restore_fixtures.h"
#include "tests/support/mtools_volume.h"

namespace {

// Builds three FAT32 volumes, deletes known files from them and calls the restore engine
// in-process, comparing the results with the bytes kept from before the deletion. initTestCase
// fills volumes_ once; each test then runs once per volume, through add_volume_rows for the data
// rows and volume() for the current one. A scanned row is matched to its file by path, its source
// text is parsed into metadata, and that drives the restore. Tests that need a shorter or longer
// image change a copy, so the shared images stay as they were built.
struct Placed {
    QString dest;  // mtools path, e.g. /DCIM/100MEDIA/IMG_0001.JPG
    QString row_path;
    QByteArray bytes;
    QByteArray sha256;
    std::uint32_t first_cluster = 0;
};

// image is optional because the volume is built in place, inside a try block. cluster_size is in
// bytes. deleted keeps the order of writing, and the cut test relies on its last entry.
struct Volume {
    std::optional<MtoolsVolume> image;
    int cluster_size = 0;
    std::vector<Placed> deleted;
};

}  // namespace

class RestoreImagesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void restores_every_deleted_file_data();
    void restores_every_deleted_file();
    void file_cut_by_image_end_is_incomplete_data();
    void file_cut_by_image_end_is_incomplete();
    void stops_at_volume_end_before_trailing_bytes_data();
    void stops_at_volume_end_before_trailing_bytes();

  private:
    void add_volume_rows();
    Volume& volume();

    QTemporaryDir tmp_;
    std::map<QString, Volume> volumes_;
};

void RestoreImagesTest::initTestCase() {
    QVERIFY(tmp_.isValid());
    // FAT32 needs at least 65525 clusters, which sets the sizes: 40 MiB in 512-byte clusters gives
    // about 81900, and 272 MiB in 4 KiB clusters about 69600. A smaller size_mib could fall below
    // the limit.
    const struct {
        const char* name;
        int size_mib;
        int spc;
        std::uint64_t offset;
    } layouts[] = {
        {"512-byte clusters", 40, 1, 0},
        {"4 KiB clusters", 272, 8, 0},
        {"partition at 1 MiB", 40, 1, 1048576},
    };
    for (const auto& layout : layouts) {
        // Creates the entry in place. The reference stays valid while later layouts are added,
        // since std::map does not move its elements.
        Volume& v = volumes_[layout.name];
        const QString path = tmp_.filePath(QString(layout.name).replace(' ', '_') + ".img");
        v.cluster_size = 512 * layout.spc;
        // The sizes cover a single byte, exactly one cluster with no slack, and runs over many
        // clusters. Keep BIG.PDF last, because the cut test takes the last entry and needs more
        // than 700100 bytes in it.
        const struct {
            const char* dest;
            qsizetype size;
        } files[] = {{"/FILE.TXT", 10000},
                     {"/ONE.TXT", 1},
                     {"/EXACT.BIN", v.cluster_size},
                     {"/DCIM/100MEDIA/IMG_0001.JPG", 300000},
                     {"/DCIM/100MEDIA/IMG_0002.JPG", 123457},
                     {"/DOCS/BIG.PDF", 1500000}};
        try {
            v.image.emplace(path,
                            MtoolsVolume::Options{512, layout.spc, layout.size_mib, layout.offset});
            v.image->make_dir("/DCIM");
            v.image->make_dir("/DCIM/100MEDIA");
            v.image->make_dir("/DOCS");
            unsigned seed = 1;
            for (const auto& f : files) {
                Placed p;
                p.dest = f.dest;
                // A new seed for each file, so that data restored from the wrong file's clusters
                // does not match.
                p.bytes = restore_test::pattern(f.size, seed++);
                p.sha256 = QCryptographicHash::hash(p.bytes, QCryptographicHash::Sha256).toHex();
                v.image->put(p.bytes, p.dest);
                // Asked while the file still exists, and later compared with the cluster in the
                // scanned row. Numbers 0 and 1 are never data clusters.
                p.first_cluster = v.image->first_cluster(p.dest);
                QVERIFY2(p.first_cluster >= 2, qPrintable(p.dest));
                // The scan shows the directory path with backslashes and "?" for the first
                // letter.
                const qsizetype slash = p.dest.lastIndexOf('/');
                // /DCIM/100MEDIA/IMG_0001.JPG becomes \DCIM\100MEDIA\?MG_0001.JPG: the part up to
                // the slash stays and one character behind it is replaced.
                p.row_path = QString(p.dest.left(slash + 1) + "?" + p.dest.mid(slash + 2))
                                 .replace('/', '\\');
                v.deleted.push_back(p);
            }
            // A live file, which must not turn up among the deleted rows; the row count in
            // restores_every_deleted_file would show it.
            v.image->put("still here", "/KEEP.TXT");
            // Delete last: mtools reuses a deleted entry's slot for the next new entry.
            for (const Placed& p : v.deleted) {
                v.image->delete_files({p.dest});
            }
        } catch (const std::runtime_error& e) {
            QFAIL(e.what());
        }
    }
}

void RestoreImagesTest::add_volume_rows() {
    QTest::addColumn<QString>("volume");
    for (const auto& [name, v] : volumes_) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

Volume& RestoreImagesTest::volume() {
    // QFETCH reads the current data row, so this works only in a test whose _data function called
    // add_volume_rows. The reference is to the shared entry, not to a copy.
    QFETCH(QString, volume);
    return volumes_.at(volume);
}

void RestoreImagesTest::restores_every_deleted_file_data() {
    add_volume_rows();
}

void RestoreImagesTest::restores_every_deleted_file() {
    Volume& v = volume();
    const QByteArray image_hash = restore_test::sha256_of_file(v.image->image());
    // Offset and cluster size together differ for every layout, for example out-0-512 and
    // out-0-4096. Separate folders keep names free, so the exact file name can be checked below.
    const QString out = tmp_.filePath("out-" + QString::number(v.image->partition_offset()) + "-" +
                                      QString::number(v.cluster_size));

    std::vector<fat32::RecoveryRow> rows;
    {
        const auto disk = fat32::open_image_file(v.image->image().toStdString());
        rows = fat32::fat32_deleted_entries(*disk, 0, v.image->partition_offset());
        // With equal counts and every row matched to a deleted file by path, an additional or
        // unknown row fails the test.
        QCOMPARE(rows.size(), v.deleted.size());
        for (const fat32::RecoveryRow& row : rows) {
            const QString row_path = QString::fromStdString(row.path);
            const auto placed =
                std::find_if(v.deleted.begin(), v.deleted.end(),
                             [&](const Placed& p) { return p.row_path == row_path; });
            QVERIFY2(placed != v.deleted.end(), qPrintable(row_path));
            const std::optional<fat32::FatMeta> meta = fat32::parse_fat_meta(row.source);
            QVERIFY(meta);
            QCOMPARE(meta->at("cluster"), std::int64_t(placed->first_cluster));

            const engine::RestoredFile restored =
                engine::restore_deleted_entry(*disk, *meta, QString::fromStdString(row.name), out);
            QCOMPARE(QFileInfo(restored.path).fileName(),
                     engine::restored_file_name(QString::fromStdString(row.name)));
            QVERIFY(restored.complete);
            QCOMPARE(restore_test::sha256_of_file(restored.path), placed->sha256);
        }
    }
    // Checked after the inner block has closed the disk: scan and restore must leave the source
    // unchanged.
    QCOMPARE(restore_test::sha256_of_file(v.image->image()), image_hash);
}

void RestoreImagesTest::file_cut_by_image_end_is_incomplete_data() {
    add_volume_rows();
}

void RestoreImagesTest::file_cut_by_image_end_is_incomplete() {
    Volume& v = volume();
    const Placed& big = v.deleted.back();
    const QString cut = v.image->image() + ".cut";
    // QFile::copy does not overwrite, so a copy left behind would make it fail.
    QFile::remove(cut);
    QVERIFY(QFile::copy(v.image->image(), cut));

    auto disk = fat32::open_image_file(cut.toStdString());
    // The geometry is read from the whole copy, because the cut is placed from the start of the
    // file's first cluster.
    const fat32::BootSector boot = fat32::read_boot_sector(*disk, v.image->partition_offset());
    // The image ends a little way into a cluster of the file, as a device that was removed
    // or an image taken short would.
    const std::uint64_t start = boot.cluster_offset(big.first_cluster);
    // 700100 is no multiple of either cluster size: it ends 196 bytes into a 512-byte cluster and
    // 3780 bytes into a 4 KiB one.
    const qint64 kept = 700000 + 100;
    QVERIFY(QFile::resize(cut, qint64(start) + kept));
    // Opened again after the resize, so that scan and restore both start from the shortened image.
    disk = fat32::open_image_file(cut.toStdString());

    std::vector<fat32::RecoveryRow> rows =
        fat32::fat32_deleted_entries(*disk, 0, boot.partition_offset);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const fat32::RecoveryRow& r) {
        return QString::fromStdString(r.path) == big.row_path;
    });
    QVERIFY(row != rows.end());
    const engine::RestoredFile restored =
        engine::restore_deleted_entry(*disk, *fat32::parse_fat_meta(row->source),
                                      QString::fromStdString(row->name), tmp_.filePath("cut-out"));
    QVERIFY(!restored.complete);
    // The bytes of the partly present cluster count too: the file ends exactly where the image
    // does, without padding.
    QCOMPARE(restore_test::read_file(restored.path), big.bytes.left(kept));
    QFile::remove(restored.path);
}

void RestoreImagesTest::stops_at_volume_end_before_trailing_bytes_data() {
    add_volume_rows();
}

void RestoreImagesTest::stops_at_volume_end_before_trailing_bytes() {
    Volume& v = volume();
    const QString longer = v.image->image() + ".longer";
    QFile::remove(longer);
    QVERIFY(QFile::copy(v.image->image(), longer));
    {
        // The block closes the file, and so flushes the added bytes, before the copy is read back.
        // The added 1 MiB lies behind the volume, where a restore that stopped only at the end of
        // the image would go on reading.
        QFile f(longer);
        QVERIFY(f.open(QIODevice::Append));
        QVERIFY(f.write(restore_test::pattern(1 << 20, 99)) == 1 << 20);
    }
    const QByteArray image = restore_test::read_file(longer);

    auto disk = fat32::open_image_file(longer.toStdString());
    const fat32::BootSector boot = fat32::read_boot_sector(*disk, v.image->partition_offset());
    const std::uint32_t last = boot.last_cluster();
    QVERIFY(last > 100);
    // A row (made by hand) whose data would run four clusters from the volume's second to
    // last cluster: only the two clusters inside the volume are the file's.
    const std::string source = fat32::fat_meta_text(
        0, boot.partition_offset, last - 1, std::uint32_t(4 * v.cluster_size), boot.geometry);
    const engine::RestoredFile restored = engine::restore_deleted_entry(
        *disk, *fat32::parse_fat_meta(source), "?AIL.BIN", tmp_.filePath("tail-out"));

    QVERIFY(!restored.complete);
    // The expected bytes come from the image itself, as no known file was placed there: two
    // clusters, 1024 or 8192 bytes.
    QCOMPARE(restore_test::read_file(restored.path),
             image.mid(qsizetype(boot.cluster_offset(last - 1)), 2 * v.cluster_size));
    // Confirms that the last cluster ends within the volume, so the expected bytes include none of
    // those added behind it.
    QVERIFY(boot.cluster_offset(last) + std::uint64_t(v.cluster_size) <= boot.volume_end());
    QFile::remove(restored.path);
}

QTEST_GUILESS_MAIN(RestoreImagesTest)
#include "test_restore_images.moc"
