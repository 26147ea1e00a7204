// The contiguous restore over a disk in memory: which clusters it reads, what it writes,
// what metadata it refuses before reading anything, and where it stops.
#include <QtTest>

#include "engine/fat32_texts.h"
#include "fat32/contiguous_restore.h"
#include "restore_fixtures.h"

using restore_test::Geometry;
using restore_test::MemoryDisk;

Q_DECLARE_METATYPE(fat32::FatMeta)

namespace {

constexpr std::uint64_t kPartition = 1048576;

struct Recorded {
    QList<qsizetype> writes;
    QByteArray bytes;
    fat32::ByteSink sink() {
        return [this](const char* data, std::size_t count) {
            writes << qsizetype(count);
            bytes.append(data, qsizetype(count));
        };
    }
};

// A disk holding one volume at kPartition whose boot sector says total_sectors, followed
// by trailing bytes that belong to no volume.
QByteArray volume_disk(const Geometry& g, std::uint32_t total_sectors, qsizetype disk_size,
                       bool use16 = false) {
    QByteArray disk = restore_test::pattern(disk_size, 7);
    disk.replace(qsizetype(kPartition), 512, restore_test::boot_sector(g, total_sectors, use16));
    return disk;
}

QByteArray disk_bytes(const MemoryDisk& disk, std::uint64_t at, qsizetype count) {
    return disk.bytes_.mid(qsizetype(at), count);
}

}  // namespace

class ContiguousRestoreTest : public QObject {
    Q_OBJECT
  private slots:
    void reads_runs_of_clusters_writes_wanted_part_data();
    void reads_runs_of_clusters_writes_wanted_part();
    void refuses_unusable_metadata_data();
    void refuses_unusable_metadata();
    void stops_at_volume_end_data();
    void stops_at_volume_end();
    void boot_sector_at_the_offset_decides_data();
    void boot_sector_at_the_offset_decides();
    void fat_bounds_a_volume_without_size();
    void device_errors_become_zeros_data();
    void device_errors_become_zeros();
};

void ContiguousRestoreTest::reads_runs_of_clusters_writes_wanted_part_data() {
    QTest::addColumn<int>("bps");
    QTest::addColumn<int>("spc");
    QTest::addColumn<qint64>("cluster");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qsizetype>>("reads");
    QTest::addColumn<QList<qsizetype>>("writes");

    QTest::newRow("10000 bytes on 4096-byte clusters")
        << 512 << 8 << qint64(5) << qint64(10000) << QList<qsizetype>{3 * 4096}
        << QList<qsizetype>{10000};
    QTest::newRow("exactly one cluster") << 512 << 8 << qint64(2) << qint64(4096)
                                         << QList<qsizetype>{4096} << QList<qsizetype>{4096};
    QTest::newRow("one byte") << 512 << 1 << qint64(40) << qint64(1) << QList<qsizetype>{512}
                              << QList<qsizetype>{1};
    QTest::newRow("4096-byte sectors") << 4096 << 1 << qint64(3) << qint64(8193)
                                       << QList<qsizetype>{3 * 4096} << QList<qsizetype>{8193};
    QTest::newRow("256 KiB clusters") << 2048 << 128 << qint64(4) << qint64(300000)
                                      << QList<qsizetype>{2 * 262144} << QList<qsizetype>{300000};
    // 3073 clusters of 512 bytes: a run holds at most 1 MiB.
    QTest::newRow("runs of at most 1 MiB")
        << 512 << 1 << qint64(3) << qint64(1572964) << QList<qsizetype>{1048576, 1025 * 512}
        << QList<qsizetype>{1048576, 524388};
    QTest::newRow("size 0") << 512 << 8 << qint64(9) << qint64(0) << QList<qsizetype>{}
                            << QList<qsizetype>{};
    QTest::newRow("size 0, cluster 0")
        << 512 << 8 << qint64(0) << qint64(0) << QList<qsizetype>{} << QList<qsizetype>{};
}

void ContiguousRestoreTest::reads_runs_of_clusters_writes_wanted_part() {
    QFETCH(int, bps);
    QFETCH(int, spc);
    QFETCH(qint64, cluster);
    QFETCH(qint64, size);
    QFETCH(QList<qsizetype>, reads);
    QFETCH(QList<qsizetype>, writes);

    Geometry g;
    g.bps = std::uint32_t(bps);
    g.spc = std::uint32_t(spc);
    const std::uint32_t total = 232 * 8 + std::uint32_t(spc) * 100 + 4000;  // roomy volume
    const qsizetype disk_size = qsizetype(kPartition + std::uint64_t(total) * g.bps);
    MemoryDisk disk(volume_disk(g, total, disk_size));

    Recorded out;
    const fat32::RestoreResult result = fat32::recover_contiguous_fat32(
        disk, restore_test::meta_of(kPartition, cluster, size, g), out.sink());

    QCOMPARE(out.writes, writes);
    QCOMPARE(result.bytes_written, std::uint64_t(size));
    QVERIFY(result.complete);
    if (size == 0) {
        QVERIFY(disk.reads.empty());
        return;
    }
    // First the boot sector for the volume's size, then the clusters in runs, each run
    // starting on the cluster after the one before.
    QCOMPARE(disk.reads.front().offset, kPartition);
    QCOMPARE(disk.reads.size(), std::size_t(reads.size()) + 1);
    std::uint64_t at = restore_test::cluster_offset(kPartition, g, std::uint64_t(cluster));
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const auto& r = disk.reads[std::size_t(i) + 1];
        QCOMPARE(r.offset, at);
        QCOMPARE(qsizetype(r.count), reads[i]);
        at += r.count;
    }
    const auto first = restore_test::cluster_offset(kPartition, g, std::uint64_t(cluster));
    QCOMPARE(out.bytes, disk_bytes(disk, first, qsizetype(size)));
}

void ContiguousRestoreTest::refuses_unusable_metadata_data() {
    QTest::addColumn<fat32::FatMeta>("meta");
    QTest::addColumn<QString>("text");

    const Geometry g;
    const fat32::FatMeta good = restore_test::meta_of(kPartition, 5, 100, g);
    for (const char* key :
         {"disk", "offset", "cluster", "size", "bps", "spc", "reserved", "nfats", "spf"}) {
        fat32::FatMeta meta = good;
        meta.values.erase(key);
        QTest::addRow("missing %s", key)
            << meta << QString::fromUtf8("مفتاح ناقص في بيانات FAT: ") + key;
    }
    const struct {
        const char* key;
        std::int64_t value;
    } bad[] = {{"bps", 8192},       {"bps", 1000},
               {"bps", 256},        {"bps", 0},
               {"spc", 0},          {"spc", 256},
               {"spc", -8},         {"nfats", 256},
               {"reserved", 65536}, {"spf", 0},
               {"size", -1},        {"size", 4294967296LL},
               {"cluster", -1},     {"cluster", 4294967296LL},
               {"offset", -512},    {"offset", INT64_MAX}};
    for (const auto& b : bad) {
        fat32::FatMeta meta = good;
        meta.values[b.key] = b.value;
        QTest::addRow("%s=%lld", b.key, static_cast<long long>(b.value))
            << meta
            << QString::fromUtf8("قيمة غير صالحة في بيانات FAT: ") + b.key + "=" +
                   QString::number(b.value);
    }
    // A non-empty file at cluster 0 or 1 would be read from the FATs in front of the data.
    const QString first_cluster_text =
        QString::fromUtf8("العنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور.");
    QTest::newRow("cluster 0, size 100")
        << restore_test::meta_of(kPartition, 0, 100, g) << first_cluster_text;
    QTest::newRow("cluster 1, size 1")
        << restore_test::meta_of(kPartition, 1, 1, g) << first_cluster_text;
}

void ContiguousRestoreTest::refuses_unusable_metadata() {
    QFETCH(fat32::FatMeta, meta);
    QFETCH(QString, text);

    MemoryDisk disk(volume_disk(Geometry{}, 100000, 4 << 20));
    Recorded out;
    try {
        fat32::recover_contiguous_fat32(disk, meta, out.sink());
        QFAIL("restore was not refused");
    } catch (const fat32::RestoreError& e) {
        QCOMPARE(QString::fromStdString(engine::restore_error_text(e)), text);
    }
    QVERIFY(disk.reads.empty());
    QVERIFY(out.writes.isEmpty());
}

void ContiguousRestoreTest::stops_at_volume_end_data() {
    QTest::addColumn<std::uint32_t>("total_sectors");
    QTest::addColumn<bool>("use16");
    QTest::addColumn<qint64>("cluster");
    QTest::addColumn<int>("clusters_wanted");
    QTest::addColumn<int>("clusters_read");

    // reserved 32 + 2 FATs of 100 sectors: data from sector 232; 8 sectors per cluster.
    const std::uint32_t ten_clusters = 232 + 80;  // clusters 2..11
    QTest::newRow("cut after the last cluster, 32-bit count")
        << ten_clusters << false << qint64(10) << 3 << 2;
    QTest::newRow("cut after the last cluster, 16-bit count")
        << ten_clusters << true << qint64(10) << 3 << 2;
    QTest::newRow("sectors after the last whole cluster are no cluster")
        << ten_clusters + 7 << false << qint64(10) << 3 << 2;
    QTest::newRow("first cluster beyond the volume")
        << ten_clusters << false << qint64(12) << 1 << 0;
    QTest::newRow("ends exactly on the last cluster")
        << ten_clusters << false << qint64(9) << 3 << 3;
}

void ContiguousRestoreTest::stops_at_volume_end() {
    QFETCH(std::uint32_t, total_sectors);
    QFETCH(bool, use16);
    QFETCH(qint64, cluster);
    QFETCH(int, clusters_wanted);
    QFETCH(int, clusters_read);

    const Geometry g;
    const std::uint64_t volume_end = kPartition + std::uint64_t(total_sectors) * g.bps;
    // The disk goes on well past the volume: nothing there belongs to the file.
    MemoryDisk disk(volume_disk(g, total_sectors, qsizetype(volume_end + (1 << 20)), use16));
    Recorded out;
    const qint64 size = qint64(clusters_wanted) * 4096;
    const fat32::RestoreResult result = fat32::recover_contiguous_fat32(
        disk, restore_test::meta_of(kPartition, cluster, size, g), out.sink());

    QCOMPARE(result.bytes_written, std::uint64_t(clusters_read) * 4096);
    QCOMPARE(result.complete, clusters_read == clusters_wanted);
    // The boot sector, then the clusters inside the volume in one request.
    QCOMPARE(disk.reads.size(), std::size_t(clusters_read > 0 ? 2 : 1));
    for (const auto& r : disk.reads) {
        QVERIFY2(r.offset + r.count <= volume_end, "read past the end of the volume");
    }
    const auto first = restore_test::cluster_offset(kPartition, g, std::uint64_t(cluster));
    QCOMPARE(out.bytes, disk_bytes(disk, first, qsizetype(result.bytes_written)));
}

void ContiguousRestoreTest::boot_sector_at_the_offset_decides_data() {
    // What lies at the row's offset: another volume or none at all means the disk number
    // now names another disk (refused, nothing read from the data); the row's own geometry
    // with an unusable total sector count is read, bounded by the FAT's size.
    QTest::addColumn<QByteArray>("sector");
    QTest::addColumn<QString>("refusal");

    const QString mismatch = QString::fromUtf8(
        "Boot Sector عند الإزاحة 1048576 لا يطابق بنية الصف (bps/spc/reserved/nfats/spf)؛ ربما "
        "تغير رقم القرص بعد إعادة التوصيل. أعد البحث.");
    const QString none = QString::fromUtf8(
        "لا يوجد Boot Sector لوحدة FAT عند الإزاحة 1048576 على هذا القرص؛ ربما تغير رقم القرص "
        "بعد إعادة التوصيل. أعد البحث.");
    Geometry other;
    other.spc = 16;
    QTest::newRow("boot sector of another geometry")
        << restore_test::boot_sector(other, 312) << mismatch;
    Geometry other_fat;
    other_fat.spf = 101;
    QTest::newRow("another FAT size") << restore_test::boot_sector(other_fat, 312) << mismatch;
    QTest::newRow("blank sector") << QByteArray(512, '\0') << none;
    QTest::newRow("total sectors 0") << restore_test::boot_sector(Geometry{}, 0) << QString();
    QTest::newRow("total below the data region")
        << restore_test::boot_sector(Geometry{}, 200) << QString();
}

void ContiguousRestoreTest::boot_sector_at_the_offset_decides() {
    QFETCH(QByteArray, sector);
    QFETCH(QString, refusal);

    const Geometry g;
    // The device ends half way into the second cluster of the file.
    const std::uint64_t first = restore_test::cluster_offset(kPartition, g, 10);
    QByteArray bytes = restore_test::pattern(qsizetype(first + 4096 + 2048), 3);
    bytes.replace(qsizetype(kPartition), sector.size(), sector);
    MemoryDisk disk(bytes);
    Recorded out;
    const fat32::FatMeta meta = restore_test::meta_of(kPartition, 10, 3 * 4096, g);
    if (!refusal.isEmpty()) {
        try {
            fat32::recover_contiguous_fat32(disk, meta, out.sink());
            QFAIL("restored from a disk that holds another volume");
        } catch (const fat32::RestoreError& e) {
            QCOMPARE(QString::fromStdString(engine::restore_error_text(e)), refusal);
        }
        QCOMPARE(disk.reads.size(), std::size_t{1});  // the boot sector only
        QVERIFY(out.writes.isEmpty());
        return;
    }
    const fat32::RestoreResult result = fat32::recover_contiguous_fat32(disk, meta, out.sink());
    QCOMPARE(out.writes, (QList<qsizetype>{6144}));
    QCOMPARE(result.bytes_written, std::uint64_t(6144));
    QVERIFY(!result.complete);
    QCOMPARE(out.bytes, disk_bytes(disk, first, 6144));
}

void ContiguousRestoreTest::fat_bounds_a_volume_without_size() {
    // Total sectors 0: the FAT of 100 sectors has entries for clusters up to 12799, so a
    // file running on from cluster 12798 stops there even though the disk goes on.
    const Geometry g;
    const std::uint64_t end = restore_test::cluster_offset(kPartition, g, 12800) + (1 << 16);
    QByteArray bytes = restore_test::pattern(qsizetype(end), 5);
    bytes.replace(qsizetype(kPartition), 512, restore_test::boot_sector(g, 0));
    MemoryDisk disk(bytes);
    Recorded out;
    const fat32::RestoreResult result = fat32::recover_contiguous_fat32(
        disk, restore_test::meta_of(kPartition, 12798, 4 * 4096, g), out.sink());
    QCOMPARE(out.writes, (QList<qsizetype>{8192}));
    QVERIFY(!result.complete);
}

// Inside the volume a run the disk refuses is read again cluster by cluster; a refused
// cluster is read once more, then its part is handed on as zeros: the file keeps its size
// and what could be read, the clusters after a bad one included.
void ContiguousRestoreTest::device_errors_become_zeros_data() {
    QTest::addColumn<qint64>("bad_from");   // first refused cluster
    QTest::addColumn<qint64>("bad_until");  // first good cluster after it; 0: none
    QTest::addColumn<int>("good_tail");     // bytes read after the bad clusters

    QTest::newRow("everything from the second cluster on") << qint64(6) << qint64(0) << 0;
    QTest::newRow("one bad cluster inside the run") << qint64(6) << qint64(7) << 1808;
}

void ContiguousRestoreTest::device_errors_become_zeros() {
    QFETCH(qint64, bad_from);
    QFETCH(qint64, bad_until);
    QFETCH(int, good_tail);

    const Geometry g;
    MemoryDisk disk(volume_disk(g, 100000, 4 << 20));
    const std::uint64_t bad = restore_test::cluster_offset(kPartition, g, std::uint64_t(bad_from));
    disk.fail_from = bad;
    if (bad_until > 0) {
        disk.fail_until = restore_test::cluster_offset(kPartition, g, std::uint64_t(bad_until));
    }
    Recorded out;
    const fat32::RestoreResult result = fat32::recover_contiguous_fat32(
        disk, restore_test::meta_of(kPartition, 5, 10000, g), out.sink());
    QVERIFY(result.complete);
    const qsizetype zeros = 10000 - 4096 - good_tail;
    QCOMPARE(result.unreadable_bytes, std::uint64_t(zeros));
    const QByteArray good = disk.bytes_.mid(qsizetype(bad) - 4096, 4096);
    const QByteArray tail = disk.bytes_.mid(qsizetype(bad) + 4096, good_tail);
    QVERIFY(out.bytes == good + QByteArray(zeros, '\0') + tail);
    int tries_of_bad = 0;
    for (const MemoryDisk::Read& read : disk.reads) {
        tries_of_bad += read.offset == bad ? 1 : 0;
    }
    QCOMPARE(tries_of_bad, 2);
}

QTEST_GUILESS_MAIN(ContiguousRestoreTest)
#include "test_contiguous_restore.moc"
