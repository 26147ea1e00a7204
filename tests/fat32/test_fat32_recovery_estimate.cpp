// Estimates of deleted rows over a real volume whose freed clusters mtools reused.
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>
#include <string>

#include "fat32/contiguous_restore.h"
#include "fat32/deleted_scan.h"
#include "fat32/estimate_on_disk.h"
#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_estimate.h"
#include "tests/support/mtools_volume.h"

Q_DECLARE_METATYPE(fat32::RecoveryEstimate)

namespace {

QByteArray random_bytes(int count) {
    QByteArray bytes(count, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

}  // namespace

class TestFat32RecoveryEstimate : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void estimate_follows_fat_data();
    void estimate_follows_fat();
    void size_zero_is_empty();
    void taken_runs_data();
    void taken_runs();
    void where_the_fat_cannot_tell_data();
    void where_the_fat_cannot_tell();

  private:
    QTemporaryDir dir_;
    QString image_;
    std::map<std::string, QByteArray> originals_;
    std::map<std::string, fat32::RecoveryRow> rows_;
};

void TestFat32RecoveryEstimate::initTestCase() {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mdir", "mshowfat"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            QSKIP(qPrintable(QString("%1 is missing; estimate tests skipped").arg(tool)));
        }
    }
    QVERIFY(dir_.isValid());
    image_ = dir_.filePath("volume.img");
    // 512-byte clusters; mtools allocates next-fit, so once the volume is full each new
    // file takes the lowest clusters freed since.
    MtoolsVolume volume(image_, {512, 1, 40, 0});
    // The files to delete live in a folder of their own, so the new files in the root do not
    // take over their directory entries.
    volume.make_dir("/OLD");
    for (const char* name : {"WIPED.BIN", "TAIL.BIN", "KEPT.BIN"}) {
        originals_[name] = random_bytes(2048);
        volume.put(originals_[name], QString("/OLD/") + name);
    }
    const QString listing = MtoolsVolume::run("mdir", {"-i", image_, "::"});
    const QString free_line = listing.split('\n').filter("bytes free").value(0);
    const qulonglong free_bytes =
        QString(free_line).remove(QRegularExpression("[^0-9]")).toULongLong();
    QVERIFY(free_bytes > 0);
    volume.put(QByteArray(static_cast<int>(free_bytes), '\0'), "/FILL.BIN");

    const std::uint32_t wiped = volume.first_cluster("/OLD/WIPED.BIN");
    const std::uint32_t tail = volume.first_cluster("/OLD/TAIL.BIN");
    volume.delete_files({"/OLD/WIPED.BIN"});
    originals_["NEW0.BIN"] = random_bytes(2048);
    volume.put(originals_["NEW0.BIN"], "/NEW0.BIN");  // exactly WIPED's clusters
    volume.delete_files({"/OLD/TAIL.BIN"});
    originals_["NEW1.BIN"] = random_bytes(1024);
    volume.put(originals_["NEW1.BIN"], "/NEW1.BIN");  // TAIL's first half
    volume.put(random_bytes(1024), "/NEW2.BIN");      // TAIL's second half
    volume.delete_files({"/NEW1.BIN", "/OLD/KEPT.BIN"});
    QCOMPARE(volume.first_cluster("/NEW0.BIN"), wiped);
    QCOMPARE(volume.first_cluster("/NEW2.BIN"), tail + 2);

    const auto disk = fat32::open_image_file(image_.toStdString());
    for (auto& row : fat32::scan_deleted_entries(*disk, 1, 0).rows) {
        // A deleted entry's name has lost its first letter.
        rows_[row.name.substr(1)] = row;
    }
}

void TestFat32RecoveryEstimate::estimate_follows_fat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<fat32::RecoveryEstimate>("estimate");
    QTest::addColumn<QString>("restores_as");
    QTest::newRow("clusters untouched")
        << "KEPT.BIN" << fat32::RecoveryEstimate::intact << "KEPT.BIN";
    QTest::newRow("freed again after reuse")
        << "NEW1.BIN" << fat32::RecoveryEstimate::intact << "NEW1.BIN";
    QTest::newRow("tail reused") << "TAIL.BIN" << fat32::RecoveryEstimate::partial << "";
    QTest::newRow("all clusters reused")
        << "WIPED.BIN" << fat32::RecoveryEstimate::overwritten << "NEW0.BIN";
}

void TestFat32RecoveryEstimate::estimate_follows_fat() {
    QFETCH(QString, name);
    QFETCH(fat32::RecoveryEstimate, estimate);
    QFETCH(QString, restores_as);
    const auto found = rows_.find(name.mid(1).toStdString());
    QVERIFY2(found != rows_.end(), qPrintable(name));
    const fat32::RecoveryRow& row = found->second;
    QCOMPARE(row.estimate, estimate);
    // The restore's own look at the FAT, sector by sector, says the same.
    {
        const auto disk = fat32::open_image_file(image_.toStdString());
        QCOMPARE(fat32::estimate_on_disk(*disk, *fat32::parse_fat_meta(row.source)), estimate);
    }
    if (restores_as.isEmpty()) {
        return;
    }
    // What the contiguous restore reads: the original for an intact row, the new owner's
    // bytes for an overwritten one.
    const auto disk = fat32::open_image_file(image_.toStdString());
    QByteArray restored;
    const auto result = fat32::recover_contiguous_fat32(
        *disk, *fat32::parse_fat_meta(row.source), [&](const char* data, std::size_t count) {
            restored.append(data, static_cast<int>(count));
        });
    QVERIFY(result.complete);
    QCOMPARE(restored, originals_.at(restores_as.toStdString()));
}

void TestFat32RecoveryEstimate::size_zero_is_empty() {
    // mtools gives an empty file no cluster, and the scan lists no such deleted entry; an
    // entry of size 0 that still names a cluster is empty whatever the FAT says.
    const fat32::FatTable fat(std::vector<std::uint8_t>(64, 0xFF));
    const fat32::UsedClusterIndex taken(fat, 15);
    QCOMPARE(fat32::estimate_contiguous(taken, 3, 0, 512), fat32::RecoveryEstimate::empty);
    QCOMPARE(fat32::estimate_contiguous(taken, 0, 0, 512), fat32::RecoveryEstimate::empty);
    QCOMPARE(fat32::estimate_contiguous(taken, 0, 10, 512), fat32::RecoveryEstimate::no_location);
}

void TestFat32RecoveryEstimate::taken_runs_data() {
    // A FAT of 300 entries on a volume of 400 clusters: every seventh cluster and 60..70 are
    // taken; 300..400 have no entry and 401 on lie past the volume: neither counts.
    QTest::addColumn<qulonglong>("first");
    QTest::addColumn<qulonglong>("last");
    QTest::newRow("one free cluster") << 2ull << 2ull;
    QTest::newRow("clusters 0 and 1") << 0ull << 1ull;
    QTest::newRow("one taken cluster") << 7ull << 7ull;
    QTest::newRow("inside a word") << 3ull << 40ull;
    QTest::newRow("across a word boundary") << 50ull << 80ull;
    QTest::newRow("from a word boundary") << 64ull << 127ull;
    QTest::newRow("to the last entry") << 100ull << 299ull;
    QTest::newRow("into clusters without an entry") << 290ull << 310ull;
    QTest::newRow("past the volume") << 390ull << 420ull;
    QTest::newRow("wholly past the volume") << 500ull << 600ull;
    QTest::newRow("the whole volume") << 0ull << 400ull;
}

void TestFat32RecoveryEstimate::taken_runs() {
    QFETCH(qulonglong, first);
    QFETCH(qulonglong, last);
    std::vector<std::uint8_t> bytes(300 * 4, 0);
    for (std::size_t c = 0; c < 300; ++c) {
        if (c % 7 == 0 || (c >= 60 && c <= 70)) {
            bytes[c * 4] = 0x05;
        }
    }
    const fat32::FatTable fat(bytes);
    const std::uint32_t volume_last = 400;
    std::uint64_t expected = 0;
    for (std::uint64_t c = first; c <= last; ++c) {
        expected += c >= 2 && c < 300 && fat.nxt(static_cast<std::uint32_t>(c)) != 0;
    }
    const fat32::UsedClusterIndex taken(fat, volume_last);
    QCOMPARE(taken.covered(), std::uint64_t{299});
    QCOMPARE(taken.taken_in(first, last), expected);
}

void TestFat32RecoveryEstimate::where_the_fat_cannot_tell_data() {
    // A FAT of 100 entries (clusters 0..99) on a volume whose last cluster is 150; cluster
    // 50 is taken, every other is free. Clusters of 512 bytes.
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("size");
    QTest::addColumn<fat32::RecoveryEstimate>("estimate");
    using E = fat32::RecoveryEstimate;
    QTest::newRow("first cluster 0") << 0u << 10u << E::no_location;
    QTest::newRow("first cluster 1") << 1u << 10u << E::no_location;
    QTest::newRow("inside the FAT, free") << 10u << 1024u << E::intact;
    QTest::newRow("first cluster taken") << 50u << 10u << E::overwritten;
    QTest::newRow("runs into a taken cluster") << 49u << 1024u << E::partial;
    QTest::newRow("runs past the FAT's last entry") << 98u << 2048u << E::beyond_volume;
    QTest::newRow("runs into a taken one and past the FAT") << 40u << 40000u << E::partial;
    QTest::newRow("starts where the FAT has no entry") << 120u << 10u << E::beyond_volume;
    QTest::newRow("starts past the volume") << 151u << 10u << E::beyond_volume;
}

void TestFat32RecoveryEstimate::where_the_fat_cannot_tell() {
    QFETCH(uint, first);
    QFETCH(uint, size);
    QFETCH(fat32::RecoveryEstimate, estimate);
    std::vector<std::uint8_t> bytes(100 * 4, 0);
    bytes[50 * 4] = 0xFF;
    const fat32::FatTable fat(bytes);
    QCOMPARE(fat32::estimate_contiguous(fat32::UsedClusterIndex(fat, 150), first, size, 512),
             estimate);
}

QTEST_GUILESS_MAIN(TestFat32RecoveryEstimate)
#include "test_fat32_recovery_estimate.moc"
