// The restore against the FAT as it is at restore time: rows whose clusters another file
// took are never counted as clean restores, in the engine's copy and in zelm-fat32; and
// scan --estimate's seventh field. Over a real volume whose freed clusters mtools reused.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "engine/fat32_texts.h"
#include "engine/recovery_copy.h"
#include "engine/restore_estimate.h"
#include "fat32/deleted_scan.h"
#include "fat32/estimate_on_disk.h"
#include "fat32/recovery_estimate.h"
#include "restore_fixtures.h"
#include "tests/support/fixture_backend.h"
#include "tests/support/reused_clusters_volume.h"

Q_DECLARE_METATYPE(fat32::RecoveryEstimate)

namespace {

const QString kTool = QStringLiteral(ZELM_BINARY_DIR "/app/zelm-fat32");

QString restored_name(const QString& scanned) {
    return QString(scanned).replace('?', '_');
}

// The rows as the Recovery table holds them: six cell texts.
QList<QStringList> table_rows(const QString& image) {
    const auto disk = fat32::open_image_file(image.toStdString());
    QList<QStringList> rows;
    for (const fat32::RecoveryRow& r : fat32::scan_deleted_entries(*disk, 1, 0).rows) {
        rows.append({QString::fromStdString(engine::deleted_candidate_state()),
                     QString::fromStdString(r.name),
                     QString::fromStdString(engine::row_type_text(r.type)), QString::number(r.size),
                     QString::fromStdString(r.path), QString::fromStdString(r.source)});
    }
    return rows;
}

QByteArray run_tool(const QStringList& args, const QByteArray& input, int* code) {
    QProcess p;
    p.start(kTool, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

QList<QByteArray> lines_of(const QByteArray& out) {
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

}  // namespace

class TestRestoreEstimates : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void on_disk_estimate_data();
    void on_disk_estimate();
    void on_disk_estimate_agrees_with_scan();
    void copy_counts_data();
    void copy_counts();
    void restore_rechecks_the_fat();
    void scan_estimate_field();
    void cli_restore_reports_reused_clusters();

  private:
    QTemporaryDir tmp_;
    std::unique_ptr<ReusedClustersVolume> usb_;
    QList<QStringList> rows_;
};

void TestRestoreEstimates::initTestCase() {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mdir", "mshowfat"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            QSKIP(qPrintable(QString("%1 is missing; restore estimate tests skipped").arg(tool)));
        }
    }
    QVERIFY(tmp_.isValid());
    try {
        usb_ = std::make_unique<ReusedClustersVolume>(tmp_.filePath("stick.img"));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    rows_ = table_rows(usb_->image());
    QCOMPARE(rows_.size(), usb_->expected.size());
}

// Crafted FATs for what mtools does not make: a run across the FAT's read chunks, a run past
// the volume's end, a FAT the device cuts short.
void TestRestoreEstimates::on_disk_estimate_data() {
    QTest::addColumn<qint64>("cluster");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("in_use");  // a cluster marked in use; 0 for none
    // The device's length; 0 for the whole volume, -1 when it refuses reads of the FAT.
    QTest::addColumn<qint64>("disk_bytes");
    QTest::addColumn<fat32::RecoveryEstimate>("estimate");
    // 512-byte clusters; one 64 KiB read holds the entries of 16384 clusters.
    QTest::newRow("free across the chunk boundary")
        << 16380ll << 5120ll << 0ll << 0ll << fat32::RecoveryEstimate::intact;
    QTest::newRow("in use behind the chunk boundary")
        << 16380ll << 5120ll << 16386ll << 0ll << fat32::RecoveryEstimate::partial;
    QTest::newRow("first cluster in use")
        << 16380ll << 5120ll << 16380ll << 0ll << fat32::RecoveryEstimate::overwritten;
    // 20000 clusters: their entries take two reads.
    QTest::newRow("long run, free")
        << 100ll << 10240000ll << 0ll << 0ll << fat32::RecoveryEstimate::intact;
    QTest::newRow("long run, last cluster in use")
        << 100ll << 10240000ll << 20099ll << 0ll << fat32::RecoveryEstimate::partial;
    QTest::newRow("last byte's cluster in use")
        << 100ll << 1025ll << 102ll << 0ll << fat32::RecoveryEstimate::partial;
    QTest::newRow("size 0") << 100ll << 0ll << 100ll << 0ll << fat32::RecoveryEstimate::empty;
    QTest::newRow("run past the volume's last cluster")
        << 65535ll << 2048ll << 0ll << 0ll << fat32::RecoveryEstimate::beyond_volume;
    QTest::newRow("first cluster past the volume")
        << 70000ll << 512ll << 0ll << 0ll << fat32::RecoveryEstimate::beyond_volume;
    // The device refuses the FAT's sector that holds the run's entries.
    QTest::newRow("FAT sector refused")
        << 16380ll << 5120ll << 0ll << -1ll << fat32::RecoveryEstimate::unknown;
    // The device ends inside the FAT, before the entries of cluster 16384 on: the FAT says
    // nothing of those clusters, none is known to be taken.
    QTest::newRow("FAT cut short by the device")
        << 16380ll << 5120ll << 0ll << qint64(32 * 512 + 65536)
        << fat32::RecoveryEstimate::beyond_volume;
}

void TestRestoreEstimates::on_disk_estimate() {
    QFETCH(qint64, cluster);
    QFETCH(qint64, size);
    QFETCH(qint64, in_use);
    QFETCH(qint64, disk_bytes);
    QFETCH(fat32::RecoveryEstimate, estimate);
    restore_test::Geometry g;
    g.spc = 1;
    g.spf = 1024;  // entries for 131072 clusters
    // 65534 data clusters: the last one is 65535.
    const std::uint32_t total = g.reserved + g.nfats * g.spf + 65534;
    QByteArray bytes = restore_test::boot_sector(g, total);
    bytes.resize(static_cast<qsizetype>(g.reserved + g.nfats * g.spf) * 512, '\0');
    const qsizetype fat = g.reserved * 512;
    for (int c = 0; c < 3; ++c) {  // media, reserved and root entries
        bytes[fat + 4 * c] = char(0xFF);
    }
    if (in_use != 0) {
        bytes[fat + 4 * in_use] = char(0xFF);
        bytes[fat + 4 * in_use + 3] = char(0x0F);
    }
    if (disk_bytes > 0) {
        bytes.truncate(disk_bytes);
    }
    restore_test::MemoryDisk disk(bytes);
    if (disk_bytes < 0) {
        disk.fail_from = fat;
    }
    const fat32::FatMeta meta = restore_test::meta_of(0, cluster, size, g);
    QCOMPARE(fat32::estimate_on_disk(disk, meta), estimate);

    // With a run's cache: the same answer, and asked again, nothing read a second time
    // where the device gave the whole FAT.
    fat32::RestoreReadCache cache;
    QCOMPARE(fat32::estimate_on_disk(disk, meta, &cache), estimate);
    disk.reads.clear();
    QCOMPARE(fat32::estimate_on_disk(disk, meta, &cache), estimate);
    if (disk_bytes == 0) {
        QCOMPARE(disk.reads.size(), std::size_t{0});
    }
}

void TestRestoreEstimates::on_disk_estimate_agrees_with_scan() {
    const auto disk = fat32::open_image_file(usb_->image().toStdString());
    for (const fat32::RecoveryRow& row : fat32::scan_deleted_entries(*disk, 1, 0).rows) {
        const QString name = QString::fromStdString(row.name);
        QCOMPARE(fat32::estimate_name(row.estimate), usb_->expected.value(name).toStdString());
        QCOMPARE(fat32::estimate_on_disk(*disk, *fat32::parse_fat_meta(row.source)), row.estimate);
    }
    // One cache for the whole run: sectors read for one row answer for the next.
    fat32::RestoreReadCache cache;
    for (const fat32::RecoveryRow& row : fat32::scan_deleted_entries(*disk, 1, 0).rows) {
        QCOMPARE(fat32::estimate_on_disk(*disk, *fat32::parse_fat_meta(row.source), &cache),
                 row.estimate);
    }
}

void TestRestoreEstimates::copy_counts_data() {
    QTest::addColumn<bool>("skip_overwritten");
    QTest::newRow("skip overwritten files") << true;
    QTest::newRow("restore them too") << false;
}

void TestRestoreEstimates::copy_counts() {
    QFETCH(bool, skip_overwritten);
    testing_support::FixtureBackend backend;
    backend.add_volume({tmp_.filePath("mirror")}, usb_->image());
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const engine::RecoveryCopyResult result =
        engine::copy_recovery_rows(backend, rows_, out.path(), {}, skip_overwritten);

    const QString wiped = ReusedClustersVolume::overwritten_name();
    // Intact rows come back as they were; the partly reused one is written but needs a check.
    // Each row counts once: the overwritten one is skipped, or written and needs a check.
    QCOMPARE(result.restored, skip_overwritten ? 3 : 4);
    QCOMPARE(result.needs_checking, skip_overwritten ? 1 : 2);
    QCOMPARE(result.skipped_overwritten, skip_overwritten ? 1 : 0);
    QCOMPARE(result.errors, QStringList());
    QStringList notes{"?AIL.BIN: " + engine::restore_check_text(fat32::RecoveryEstimate::partial)};
    notes << wiped + ": " +
                 (skip_overwritten
                      ? engine::skipped_overwritten_text()
                      : engine::restore_check_text(fat32::RecoveryEstimate::overwritten));
    QStringList got = result.notes;
    got.sort();
    notes.sort();
    QCOMPARE(got, notes);
    for (const QString& name : {QStringLiteral("?EPT.BIN"), QStringLiteral("?EW1.BIN")}) {
        QCOMPARE(restore_test::read_file(out.filePath(restored_name(name))),
                 usb_->deleted_content.value(name));
    }
    const QString wiped_file = out.filePath(restored_name(wiped));
    if (skip_overwritten) {
        QVERIFY(!QFileInfo::exists(wiped_file));
    } else {
        // What the user gets is the new owner's bytes: hence never a clean restore.
        QCOMPARE(restore_test::read_file(wiped_file), usb_->new0);
    }
    // The restored files and their index.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), skip_overwritten ? 4 : 5);
}

// The rows were judged by their search; a file written since takes an intact row's clusters,
// and the restore goes by the FAT as it is now.
void TestRestoreEstimates::restore_rechecks_the_fat() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::optional<ReusedClustersVolume> usb;
    try {
        usb.emplace(dir.filePath("stick.img"));
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    const QList<QStringList> rows = table_rows(usb->image());
    const QList<QStringList> kept = {
        *std::find_if(rows.begin(), rows.end(),
                      [](const QStringList& r) { return r[1] == QStringLiteral("?EPT.BIN"); })};
    // Next-fit: the next file starts behind NEW2.BIN, on KEPT.BIN's freed clusters.
    const QString kept_cluster = kept[0][5].section("cluster=", 1).section('|', 0, 0);
    usb->volume().put(QByteArray(2048, 'N'), "/NEW3.BIN");
    QCOMPARE(QString::number(usb->volume().first_cluster("/NEW3.BIN")), kept_cluster);

    testing_support::FixtureBackend backend;
    backend.add_volume({dir.filePath("mirror")}, usb->image());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    const engine::RecoveryCopyResult skipped = engine::copy_recovery_rows(backend, kept, out);
    QCOMPARE(skipped.restored, 0);
    QCOMPARE(skipped.skipped_overwritten, 1);
    QCOMPARE(skipped.errors, QStringList());
    QCOMPARE(skipped.notes, QStringList{"?EPT.BIN: " + engine::skipped_overwritten_text()});
    QVERIFY(QDir(out).isEmpty());
}

void TestRestoreEstimates::scan_estimate_field() {
    int code = -1;
    const QList<QByteArray> six = lines_of(run_tool({"scan", usb_->image()}, {}, &code));
    QCOMPARE(code, 0);
    const QList<QByteArray> seven =
        lines_of(run_tool({"scan", usb_->image(), "--estimate"}, {}, &code));
    QCOMPARE(code, 0);
    QCOMPARE(six.size(), usb_->expected.size());
    QCOMPARE(seven.size(), six.size());
    for (qsizetype i = 0; i < six.size(); ++i) {
        QCOMPARE(six[i].count('\t'), 5);
        const QString name = QString::fromUtf8(six[i].split('\t').at(1));
        // The six fields stay exactly as they are; the estimate is added behind them.
        QCOMPARE(seven[i], six[i] + '\t' + usb_->expected.value(name).toUtf8());
    }
}

void TestRestoreEstimates::cli_restore_reports_reused_clusters() {
    int code = -1;
    const QByteArray rows = run_tool({"scan", usb_->image(), "--estimate"}, {}, &code);
    QCOMPARE(code, 0);
    const QString out = tmp_.filePath("cli");
    const QList<QByteArray> lines =
        lines_of(run_tool({"restore", usb_->image(), "--out", out}, rows, &code));
    QCOMPARE(code, 0);
    const QString tail = out + "/_AIL.BIN";
    const QMap<QString, QString> want = {
        {"?IPED.BIN", out + "/_IPED.BIN\tincomplete\t" +
                          engine::restore_check_text(fat32::RecoveryEstimate::overwritten)},
        {"?AIL.BIN",
         tail + "\tincomplete\t" + engine::restore_check_text(fat32::RecoveryEstimate::partial)},
        {"?EPT.BIN", out + "/_EPT.BIN\tcomplete"},
        // NEW1.BIN's bytes are the start of TAIL.BIN's run, written just before.
        {"?EW1.BIN", QStringLiteral("\tskipped\tبيانات هذا الصف مسترجعة من قبل في: ") + tail}};
    QCOMPARE(lines.size(), want.size() + 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString name = QString::fromUtf8(rows.split('\n').at(i).split('\t').at(1));
        QCOMPARE(QString::fromUtf8(lines[i]), want.value(name));
    }
    QCOMPARE(restore_test::read_file(out + "/_EPT.BIN"), usb_->deleted_content.value("?EPT.BIN"));
    QCOMPARE(lines.back(), QByteArray("restored: 3, incomplete: 2, errors: 0, skipped: 1"));
}

QTEST_GUILESS_MAIN(TestRestoreEstimates)
#include "test_restore_estimates.moc"
