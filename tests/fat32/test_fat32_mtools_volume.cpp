// The deleted-entry scan over real FAT32, FAT16 and FAT12 volumes made by mkfs.fat and
// changed by mtools.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "fat32/deleted_scan.h"
#include "fat32/raw_disk_reader.h"
#include "sample_tree.h"
#include "tests/support/mtools_volume.h"

namespace {

// Builds volumes with mtools, deletes files on them and checks the scan's rows against the rows
// the builder predicts. Both sides are turned into lists of tab-separated lines, so a comparison
// covers name, type, size, path and source at once. The main test reads the image file directly;
// two more go through a loop device and skip without root or when losetup cannot attach. The
// volume has to be complete before a scan starts, and where an image hash is taken, it is taken
// between the two and again at the end to show that reading changed nothing.
QByteArray sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QStringList row_lines(const std::vector<fat32::RecoveryRow>& rows) {
    QStringList lines;
    for (const auto& row : rows) {
        // A row without a type shows a dash, so the column is not blank in the text being
        // compared.
        const std::string type = row.type.empty() ? "—" : row.type;
        lines << QString::fromStdString("محذوف — مرشح\t" + row.name + "\t" + type + "\t" +
                                        std::to_string(row.size) + "\t" + row.path + "\t" +
                                        row.source);
    }
    return lines;
}

// Turns the predicted text into the same list form as row_lines, so that a mismatch is reported at
// the first differing row. Pass false for short_names when the rows come from
// fat32_deleted_entries with its default limits.
QStringList expected_lines(const QVector<ExpectedRow>& rows, int disk, std::uint64_t offset,
                           const QString& geometry, bool short_names = true) {
    QStringList lines =
        SampleTree::scan_lines(rows, disk, offset, geometry, short_names).split('\n');
    // The text ends with a newline, so "a\nb\n" splits into "a", "b" and an empty string; that
    // last piece is not a row.
    lines.removeLast();
    return lines;
}

// Attaches an image to a read-only loop device and detaches it whatever happens.
class LoopDevice {
  public:
    // Does not throw on failure: device_ stays empty, and that is what callers test. error_ can be
    // empty as well, for example when losetup could not be started.
    explicit LoopDevice(const QString& image) {
        QProcess losetup;
        // -r attaches read-only, -f picks the first free device and --show prints its name, which
        // becomes device_.
        losetup.start("losetup", {"-r", "-f", "--show", image});
        if (losetup.waitForFinished(30000) && losetup.exitCode() == 0) {
            device_ = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        } else {
            error_ = QString::fromLocal8Bit(losetup.readAllStandardError()).trimmed();
        }
    }
    // Locals are destroyed in reverse order, so a reader or QFile declared after the LoopDevice
    // closes before the detach, and a temporary directory declared before it is removed
    // afterwards.
    ~LoopDevice() {
        if (!device_.isEmpty()) {
            QProcess::execute("losetup", {"-d", device_});
        }
    }
    // A copy would detach the same device a second time.
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const QString& device() const { return device_; }
    const QString& error() const { return error_; }

  private:
    QString device_;
    QString error_;
};

}  // namespace

class TestFat32MtoolsVolume : public QObject {
    Q_OBJECT

  private slots:
    void rows_match_mtools_data();
    void rows_match_mtools();
    void loop_device_reads_like_image();
    void second_scan_sees_later_deletions();
};

// The cluster column counts sectors: 512 and 8 make 4 KiB clusters. The volume sizes follow from
// the FAT width, which depends on the number of clusters. 40 MiB in 512-byte clusters is about
// 81,920, enough for FAT32, which starts at 65,525; 64 MiB in 2 KiB clusters is at most 32,768,
// which is in the FAT16 range.
void TestFat32MtoolsVolume::rows_match_mtools_data() {
    QTest::addColumn<int>("sector");
    QTest::addColumn<int>("cluster");
    QTest::addColumn<int>("mib");
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<int>("big_files");
    QTest::addColumn<int>("fat_bits");
    // 40 long-named files take 120 slots: 8 clusters of 512 bytes; 150 fill 4 of 4 KiB.
    QTest::newRow("512-byte sectors, 512-byte clusters") << 512 << 1 << 40 << 0ull << 40 << 32;
    QTest::newRow("512-byte sectors, 4 KiB clusters") << 512 << 8 << 300 << 0ull << 150 << 32;
    QTest::newRow("4 KiB sectors, 4 KiB clusters") << 4096 << 1 << 300 << 0ull << 150 << 32;
    // 300 files at three 32-byte slots each take 28,800 bytes, so the folder still spans four
    // clusters of 8 KiB.
    QTest::newRow("2 KiB sectors, 8 KiB clusters") << 2048 << 4 << 600 << 0ull << 300 << 32;
    QTest::newRow("partition at 1 MiB of a disk") << 512 << 1 << 40 << 1048576ull << 40 << 32;
    // FAT16 and FAT12: the root is the fixed region behind the FATs.
    QTest::newRow("FAT16, 2 KiB clusters") << 512 << 4 << 64 << 0ull << 150 << 16;
    // The same 28,800 bytes of entries need 57 clusters of 512 bytes.
    QTest::newRow("FAT16, 512-byte clusters, a folder over many clusters")
        << 512 << 1 << 16 << 0ull << 300 << 16;
    QTest::newRow("FAT16 partition at 1 MiB of a disk") << 512 << 4 << 64 << 1048576ull << 40 << 16;
    QTest::newRow("FAT12, 1 KiB clusters") << 512 << 2 << 4 << 0ull << 40 << 12;
    QTest::newRow("FAT12, 4 KiB sectors") << 4096 << 1 << 8 << 0ull << 40 << 12;
    QTest::newRow("FAT12, 512-byte clusters") << 512 << 1 << 2 << 0ull << 40 << 12;
}

void TestFat32MtoolsVolume::rows_match_mtools() {
    QFETCH(int, sector);
    QFETCH(int, cluster);
    QFETCH(int, mib);
    QFETCH(qulonglong, offset);
    QFETCH(int, big_files);
    QFETCH(int, fat_bits);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("disk.img");
    MtoolsVolume volume(image, {sector, cluster, mib, offset, fat_bits});
    // build() writes to the image, so it has to come before the first hash.
    const QVector<ExpectedRow> expected =
        SampleTree::standard(big_files).build(volume, QDir(dir.filePath("src")));
    const QString geometry = volume.geometry_fields();
    // Guards against a pass that proves nothing, with two nearly empty lists comparing equal.
    QVERIFY(expected.size() > 5);

    const QByteArray before = sha256(image);
    const auto disk = fat32::open_image_file(image.toStdString());
    fat32::ScanLimits short_names;
    short_names.short_names_only = true;
    // Disk number 7 differs from the usual 0, so the comparison shows that the caller's number
    // reaches the rows.
    const fat32::DeletedScanResult found =
        fat32::scan_deleted_entries(*disk, 7, offset, short_names);
    // Compared as int so that a failure prints both values.
    QCOMPARE(static_cast<int>(found.type),
             static_cast<int>(fat_bits == 12   ? fat32::FatType::fat12
                              : fat_bits == 16 ? fat32::FatType::fat16
                                               : fat32::FatType::fat32));
    QCOMPARE(row_lines(found.rows), expected_lines(expected, 7, offset, geometry));
    // The same entries by the names mtools stored, with the files of the deleted folder.
    const auto long_rows = fat32::fat32_deleted_entries(*disk, 7, offset);
    QCOMPARE(row_lines(long_rows), expected_lines(expected, 7, offset, geometry, false));
    QCOMPARE(sha256(image), before);
}

void TestFat32MtoolsVolume::loop_device_reads_like_image() {
    if (::geteuid() != 0) {
        QSKIP("loop devices need root");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("disk.img");
    const std::uint64_t offset = 1048576;
    MtoolsVolume volume(image, {512, 1, 40, offset});
    const QVector<ExpectedRow> expected =
        SampleTree::standard(40).build(volume, QDir(dir.filePath("src")));
    const QByteArray before = sha256(image);

    LoopDevice loop(image);
    if (loop.device().isEmpty()) {
        QSKIP(qPrintable("losetup cannot attach the image: " + loop.error()));
    }
    const auto device = fat32::open_block_device(loop.device().toStdString());
    const auto file = fat32::open_image_file(image.toStdString());
    const QStringList from_device = row_lines(fat32::fat32_deleted_entries(*device, 1, offset));
    // Device against file comes first: a difference here lies in the reading, while one in the
    // next comparison lies in the scan's result.
    QCOMPARE(from_device, row_lines(fat32::fat32_deleted_entries(*file, 1, offset)));
    QCOMPARE(from_device, expected_lines(expected, 1, offset, volume.geometry_fields(), false));
    QCOMPARE(sha256(image), before);
}

void TestFat32MtoolsVolume::second_scan_sees_later_deletions() {
    // A scan of the loop device fills its page cache; then a file is deleted through the
    // image (as a mounted vfat writes through the partition, not through the whole disk's
    // cache). A second scan in the same session must see the deletion.
    if (::geteuid() != 0) {
        QSKIP("loop devices need root");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("stick.img");
    MtoolsVolume volume(image, {512, 1, 40, 0});
    volume.put(QByteArray(3000, 'a'), "/FIRST.TXT");
    volume.put(QByteArray(3000, 'b'), "/LATER.TXT");
    // Deleted before the device is attached, so the first scan already has one row to find.
    volume.delete_files({"/FIRST.TXT"});
    LoopDevice loop(image);
    if (loop.device().isEmpty()) {
        QSKIP(qPrintable("losetup cannot attach the image: " + loop.error()));
    }
    // A mounted partition keeps the whole disk open; without another opener the kernel
    // would drop the device's cache at the scan's close and hide the fault.
    QFile holder(loop.device());
    QVERIFY(holder.open(QIODevice::ReadOnly));
    // Opens the device afresh on each call, as a new scan does, while holder keeps it open between
    // the calls.
    const auto paths_on_device = [&] {
        const auto device = fat32::open_block_device(loop.device().toStdString());
        QStringList paths;
        for (const auto& row : fat32::fat32_deleted_entries(*device, 0, 0)) {
            paths << QString::fromStdString(row.path);
        }
        return paths;
    };
    // Deletion overwrites the first byte of the name in the directory entry, so the F is lost and
    // shown as "?".
    QCOMPARE(paths_on_device(), QStringList{"\\?IRST.TXT"});
    // mtools changes the backing image, not the loop device, so blocks cached by the first scan
    // are now stale.
    volume.delete_files({"/LATER.TXT"});
    // Rows follow the order of the directory entries, and FIRST.TXT was written before LATER.TXT.
    QCOMPARE(paths_on_device(), QStringList({"\\?IRST.TXT", "\\?ATER.TXT"}));
}

QTEST_GUILESS_MAIN(TestFat32MtoolsVolume)
#include "test_fat32_mtools_volume.moc"
