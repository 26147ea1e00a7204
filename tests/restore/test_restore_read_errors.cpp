// Restoring a deleted file from a disk with a bad sector inside the file's clusters: the
// cluster is read once more, then written as zeros; the file keeps its size and name and
// is reported as restored with unreadable bytes, never as a clean restore. A bad sector in
// the FAT leaves the file whole, but its clusters cannot be checked: restored, to be checked.
// The disk is a real FAT32 image behind a FUSE view that fails reads in one range.
#include <QtTest>

#include "engine/deleted_file_restore.h"
#include "engine/fat32_texts.h"
#include "engine/recovery_copy.h"
#include "engine/restore_estimate.h"
#include "fat32/deleted_scan.h"
#include "fat32/fat_meta.h"
#include "restore_fixtures.h"
#include "tests/support/failing_files_mount.h"
#include "tests/support/fixture_backend.h"
#include "tests/support/mtools_volume.h"

class RestoreReadErrorsTest : public QObject {
    Q_OBJECT
  private slots:
    void bad_cluster_becomes_zeros_data();
    void bad_cluster_becomes_zeros();
};

void RestoreReadErrorsTest::bad_cluster_becomes_zeros_data() {
    QTest::addColumn<int>("bad_cluster");  // counted from the file's first cluster
    QTest::addColumn<int>("bad_offset");   // inside that cluster
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("inside, near the end") << 8 << 700 << qsizetype(40000);
    QTest::newRow("the first cluster") << 0 << 0 << qsizetype(40000);
    QTest::newRow("the last, partial cluster") << 9 << 3000 << qsizetype(40000);
    // -1: the first FAT's sector that holds the file's entries; its clusters read fine.
    QTest::newRow("the FAT sector of its entries") << -1 << 0 << qsizetype(40000);
}

void RestoreReadErrorsTest::bad_cluster_becomes_zeros() {
    QFETCH(int, bad_cluster);
    QFETCH(int, bad_offset);
    QFETCH(qsizetype, size);
    QTemporaryDir scratch;
    const QString disk_dir = scratch.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk_dir));
    const QByteArray content = restore_test::pattern(size, 7);
    std::optional<MtoolsVolume> image;
    try {
        image.emplace(disk_dir + QStringLiteral("/card.img"),
                      MtoolsVolume::Options{512, 8, 272, 0});
        image->make_dir(QStringLiteral("/DCIM"));
        image->put(content, QStringLiteral("/DCIM/VIDEO.MP4"));
        image->delete_files({QStringLiteral("/DCIM/VIDEO.MP4")});
    } catch (const std::runtime_error& e) {
        QFAIL(e.what());
    }
    std::vector<fat32::RecoveryRow> rows;
    {
        const auto disk = fat32::open_image_file(image->image().toStdString());
        rows = fat32::fat32_deleted_entries(*disk, 1, 0);
    }
    QCOMPARE(rows.size(), size_t(1));
    const fat32::FatMeta meta = *fat32::parse_fat_meta(rows[0].source);
    const qint64 cluster_size = meta.at("bps") * meta.at("spc");
    const qint64 data_start =
        (meta.at("reserved") + meta.at("nfats") * meta.at("spf")) * meta.at("bps");
    const bool fat_bad = bad_cluster < 0;
    const qint64 bad_at =
        fat_bad ? meta.at("reserved") * meta.at("bps") + meta.at("cluster") * 4
                : data_start + (meta.at("cluster") - 2 + bad_cluster) * cluster_size + bad_offset;

    const QString stick = scratch.filePath(QStringLiteral("stick"));
    const FailingFilesMount mount(disk_dir, stick, {QStringLiteral("card.img:%1:16").arg(bad_at)});
    if (!mount.unavailable().isEmpty()) {
        QSKIP(qPrintable(mount.unavailable()));
    }
    const QString failing = stick + QStringLiteral("/card.img");
    QByteArray expected = content;
    const qint64 lost = fat_bad ? 0 : qMin<qint64>(cluster_size, size - bad_cluster * cluster_size);
    if (!fat_bad) {
        expected.replace(bad_cluster * cluster_size, lost, QByteArray(lost, '\0'));
    }

    const QString out = scratch.filePath(QStringLiteral("out"));
    const QString name = QString::fromStdString(rows[0].name);
    {
        const auto disk = fat32::open_image_file(failing.toStdString());
        const engine::RestoredFile restored = engine::restore_deleted_entry(*disk, meta, name, out);
        QVERIFY(restored.complete);
        QCOMPARE(restored.unreadable_bytes, quint64(lost));
        QVERIFY(restore_test::read_file(restored.path) == expected);
    }

    // The Recovery copy counts it as restored and to be checked, with a note saying why:
    // the zeros, or a FAT it could not check the clusters against.
    testing_support::FixtureBackend machine;
    testing_support::FixtureBackend::Volume volume;
    volume.root = scratch.filePath(QStringLiteral("mirror"));
    machine.add_volume(volume, failing);
    const engine::RecoveryCopyResult result = engine::copy_recovery_rows(
        machine,
        {{QString::fromStdString(engine::deleted_candidate_state()), name,
          QString::fromStdString(engine::row_type_text(rows[0].type)), QString(),
          QString::fromStdString(rows[0].path), QString::fromStdString(rows[0].source)}},
        out);
    QCOMPARE(result.restored, 1);
    QCOMPARE(result.needs_checking, 1);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.notes,
             QStringList{name + QStringLiteral(": ") +
                         (fat_bad ? engine::restore_check_text(fat32::RecoveryEstimate::unknown)
                                  : engine::unreadable_restore_text(lost))});
}

QTEST_GUILESS_MAIN(RestoreReadErrorsTest)
#include "test_restore_read_errors.moc"
