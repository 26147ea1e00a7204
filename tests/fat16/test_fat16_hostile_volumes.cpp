// FAT16 and FAT12 boot sectors, FATs and volumes written the way a damaged stick or a hostile
// image would hold them: the type at the cluster-count edges, entries that straddle bytes
// and the FAT's end, marks of each width, a root region far larger than the volume.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

#include "fat32/boot_sector.h"
#include "fat32/contiguous_restore.h"
#include "fat32/deleted_scan.h"
#include "fat32/estimate_on_disk.h"
#include "fat32/fat_entry.h"
#include "fat32/fat_table.h"
#include "fat32/memory_disk_reader.h"
#include "fat32/scan_error.h"

Q_DECLARE_METATYPE(fat32::FatType)

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// A 16-bit layout's boot sector: 512-byte sectors, 1 reserved sector, 2 FATs.
std::vector<std::uint8_t> small_boot(std::uint8_t spc, std::uint16_t spf, std::uint16_t root,
                                     std::uint32_t total) {
    std::vector<std::uint8_t> b(512, 0);
    b[0] = 0xEB;
    put16(b, 11, 512);
    b[13] = spc;
    put16(b, 14, 1);
    b[16] = 2;
    put16(b, 17, root);
    if (total < 65536) {
        put16(b, 19, static_cast<std::uint16_t>(total));
    } else {
        put32(b, 32, total);
    }
    put16(b, 22, spf);
    b[510] = 0x55;
    b[511] = 0xAA;
    return b;
}

// Sectors in front of the data of small_boot's layout.
std::uint32_t meta_sectors(std::uint16_t spf, std::uint16_t root) {
    return 1 + 2u * spf + (root * 32u + 511) / 512;
}

// A FAT12 or FAT16 entry written into a FAT held in memory.
void set_entry(std::vector<std::uint8_t>& fat, fat32::FatType type, std::uint32_t c,
               std::uint32_t value) {
    if (type == fat32::FatType::fat16) {
        put16(fat, c * 2, static_cast<std::uint16_t>(value));
        return;
    }
    const std::size_t at = c + c / 2;
    if (c % 2 == 0) {
        fat[at] = static_cast<std::uint8_t>(value);
        fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value << 4) & 0xF0));
        fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
    }
}

QString failure_of(const std::vector<std::uint8_t>& boot) {
    try {
        fat32::parse_boot_sector(boot.data(), boot.size(), 0);
    } catch (const fat32::ScanError& e) {
        return QString::fromLatin1(e.what());
    }
    return QString();
}

// A real volume by mkfs.fat with three deleted files in its root, made by mtools.
std::vector<std::uint8_t> real_volume(const QString& dir, int bits, int kib, int spc) {
    const QString image = dir + "/v" + QString::number(bits) + ".img";
    QProcess mkfs;
    mkfs.start("mkfs.fat", {"-C", "-F", QString::number(bits), "-s", QString::number(spc), image,
                            QString::number(kib)});
    if (!mkfs.waitForFinished(60000) || mkfs.exitCode() != 0) {
        return {};
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MTOOLS_SKIP_CHECK", "1");
    env.insert("LC_ALL", "C");
    for (const char* name : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) {
        QFile f(dir + "/" + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(1500, name[1])) != 1500) {
            return {};
        }
        f.close();
        QProcess mcopy;
        mcopy.setProcessEnvironment(env);
        mcopy.start("mcopy", {"-i", image, dir + "/" + name, "::"});
        mcopy.waitForFinished(60000);
    }
    QProcess mdel;
    mdel.setProcessEnvironment(env);
    mdel.start("mdel", {"-i", image, "::ONE.TXT", "::TWO.TXT", "::THREE.TXT"});
    mdel.waitForFinished(60000);
    QFile f(image);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Counts what a scan asks of the volume.
class CountingReader : public fat32::MemoryDiskReader {
  public:
    using MemoryDiskReader::MemoryDiskReader;
    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        ++reads;
        asked += count;
        return MemoryDiskReader::read(offset, buf, count);
    }
    std::size_t reads = 0;
    std::uint64_t asked = 0;
};

}  // namespace

class TestFat16HostileVolumes : public QObject {
    Q_OBJECT

  private slots:
    void type_from_cluster_count_data();
    void type_from_cluster_count();
    void entries_of_each_width_data();
    void entries_of_each_width();
    void huge_root_region_data();
    void huge_root_region();
    void straddling_entry_in_the_estimate();
    void root_region_within_the_byte_limit();
};

void TestFat16HostileVolumes::type_from_cluster_count_data() {
    QTest::addColumn<std::uint32_t>("clusters");
    QTest::addColumn<QString>("label");  // the boot sector's type text, only a hint
    QTest::addColumn<QString>("failure");
    QTest::addColumn<fat32::FatType>("type");
    const QString invalid = "fat32.scan.invalid_geometry";
    QTest::newRow("1 cluster") << 1u << "FAT12   " << QString() << fat32::FatType::fat12;
    QTest::newRow("4084 clusters") << 4084u << "FAT16   " << QString() << fat32::FatType::fat12;
    QTest::newRow("4085 clusters") << 4085u << "FAT12   " << QString() << fat32::FatType::fat16;
    QTest::newRow("65524 clusters") << 65524u << "FAT32   " << QString() << fat32::FatType::fat16;
    // FAT32 by its count, but with no FAT32 fields to read.
    QTest::newRow("65525 clusters") << 65525u << "FAT16   " << invalid << fat32::FatType::fat16;
    QTest::newRow("no cluster behind the root")
        << 0u << "FAT12   " << invalid << fat32::FatType::fat12;
}

void TestFat16HostileVolumes::type_from_cluster_count() {
    QFETCH(std::uint32_t, clusters);
    QFETCH(QString, label);
    QFETCH(QString, failure);
    QFETCH(fat32::FatType, type);
    const std::uint8_t spc = 2;
    const std::uint16_t spf = 256;
    const std::uint16_t root = 512;
    // One sector too few for another cluster: the count rounds down.
    std::vector<std::uint8_t> boot =
        small_boot(spc, spf, root, meta_sectors(spf, root) + clusters * spc + 1);
    std::memcpy(boot.data() + 54, label.toLatin1().constData(), 8);
    QCOMPARE(failure_of(boot), failure);
    if (!failure.isEmpty()) {
        return;
    }
    const fat32::BootSector parsed = fat32::parse_boot_sector(boot.data(), boot.size(), 4096);
    QCOMPARE(parsed.type(), type);
    QCOMPARE(parsed.last_cluster(), clusters + 1);
    QCOMPARE(parsed.root_start(), 4096u + 512u * (1 + 2 * spf));
    QCOMPARE(parsed.data_start(), 4096u + 512u * meta_sectors(spf, root));
    QCOMPARE(parsed.rootclus, 0u);
}

void TestFat16HostileVolumes::entries_of_each_width_data() {
    QTest::addColumn<fat32::FatType>("type");
    QTest::addColumn<int>("fat_bytes");
    QTest::addColumn<std::uint32_t>("cluster");
    QTest::addColumn<std::uint32_t>("stored");
    QTest::addColumn<std::uint32_t>("read");
    using T = fat32::FatType;
    const std::uint32_t end = fat32::kEndOfChain;
    QTest::newRow("FAT12 even entry") << T::fat12 << 512 << 2u << 0xABCu << 0xABCu;
    QTest::newRow("FAT12 odd entry") << T::fat12 << 512 << 3u << 0x123u << 0x123u;
    // Entry 341 begins in byte 511: its high byte is not in a FAT of 512 bytes.
    QTest::newRow("FAT12 entry at the last byte") << T::fat12 << 512 << 341u << 0x005u << end;
    QTest::newRow("FAT12 entry ending on the last byte")
        << T::fat12 << 512 << 340u << 0x7FEu << 0x7FEu;
    QTest::newRow("FAT12 entry across a sector edge")
        << T::fat12 << 1024 << 341u << 0x9A5u << 0x9A5u;
    QTest::newRow("FAT12 bad cluster") << T::fat12 << 512 << 5u << 0xFF7u << 0x0FFFFFF7u;
    QTest::newRow("FAT12 end of chain") << T::fat12 << 512 << 5u << 0xFF8u << 0x0FFFFFF8u;
    QTest::newRow("FAT12 reserved value") << T::fat12 << 512 << 5u << 0xFF6u << 0xFF6u;
    QTest::newRow("FAT16 entry") << T::fat16 << 512 << 7u << 0xBEEFu << 0xBEEFu;
    QTest::newRow("FAT16 entry past the FAT") << T::fat16 << 512 << 256u << 0u << end;
    QTest::newRow("FAT16 bad cluster") << T::fat16 << 512 << 7u << 0xFFF7u << 0x0FFFFFF7u;
    QTest::newRow("FAT16 end of chain") << T::fat16 << 512 << 7u << 0xFFFFu << end;
}

void TestFat16HostileVolumes::entries_of_each_width() {
    QFETCH(fat32::FatType, type);
    QFETCH(int, fat_bytes);
    QFETCH(std::uint32_t, cluster);
    QFETCH(std::uint32_t, stored);
    QFETCH(std::uint32_t, read);
    std::vector<std::uint8_t> fat(static_cast<std::size_t>(fat_bytes) + 2, 0x5A);
    if (fat32::fat_entry_offset(type, cluster) + 2 <= fat.size()) {
        set_entry(fat, type, cluster, stored);
    }
    fat.resize(static_cast<std::size_t>(fat_bytes));
    const fat32::FatTable table(fat, type);
    QCOMPARE(table.nxt(cluster), read);
    // The neighbours keep their own bits.
    if (type == fat32::FatType::fat12 && cluster > 2) {
        QCOMPARE(table.nxt(cluster - 1), cluster % 2 == 1 ? 0xA5Au : 0x5A5u);
    }
}

void TestFat16HostileVolumes::huge_root_region_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("kib");
    QTest::addColumn<int>("spc");
    QTest::addColumn<std::uint16_t>("root");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("rows");
    QTest::newRow("FAT16 as made") << 16 << 65536 << 4 << std::uint16_t{512} << QString() << 3;
    // 65,535 entries: 2 MiB of root region, over the first data clusters, read once.
    QTest::newRow("FAT16 with 65535 root entries")
        << 16 << 65536 << 4 << std::uint16_t{65535} << QString() << -1;
    QTest::newRow("FAT12 as made") << 12 << 4096 << 2 << std::uint16_t{512} << QString() << 3;
    QTest::newRow("FAT12 with 65535 root entries")
        << 12 << 4096 << 2 << std::uint16_t{65535} << QString() << -1;
    // A root region larger than the whole volume leaves no data cluster.
    QTest::newRow("FAT12 root larger than the volume")
        << 12 << 1024 << 1 << std::uint16_t{65535} << QString("fat32.scan.invalid_geometry") << 0;
}

void TestFat16HostileVolumes::huge_root_region() {
    QFETCH(int, bits);
    QFETCH(int, kib);
    QFETCH(int, spc);
    QFETCH(std::uint16_t, root);
    QFETCH(QString, failure);
    QFETCH(int, rows);
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel"}) {
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty()) {
            QSKIP(qPrintable(QString(tool) + " is not installed; skipped"));
        }
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::vector<std::uint8_t> image = real_volume(dir.path(), bits, kib, spc);
    QVERIFY(!image.empty());
    put16(image, 17, root);
    CountingReader disk(image.data(), image.size());
    try {
        const fat32::DeletedScanResult found = fat32::scan_deleted_entries(disk, 0, 0);
        QVERIFY(failure.isEmpty());
        QCOMPARE(static_cast<int>(found.type),
                 static_cast<int>(bits == 12 ? fat32::FatType::fat12 : fat32::FatType::fat16));
        if (rows >= 0) {
            QCOMPARE(static_cast<int>(found.rows.size()), rows);
        }
        for (const fat32::RecoveryRow& row : found.rows) {
            QVERIFY(row.source.find("|root=" + std::to_string(root) + "|") != std::string::npos);
        }
    } catch (const fat32::ScanError& e) {
        QCOMPARE(QString::fromLatin1(e.what()), failure);
    }
    // Whatever the root claims, the scan reads the boot sector, the FAT and at most the
    // root region, each once and in one request, and little beside.
    const std::uint64_t fat_bytes = 512u * (image[22] | (image[23] << 8));
    QVERIFY2(disk.asked <= 512 + fat_bytes + std::uint64_t{root} * 32 + 16 * 2048,
             qPrintable(QString::number(disk.asked)));
    QVERIFY2(disk.reads <= 3 + 16, qPrintable(QString::number(disk.reads)));
}

// A FAT12 run whose FAT entries straddle a sector edge is judged from both sectors.
void TestFat16HostileVolumes::straddling_entry_in_the_estimate() {
    const std::uint8_t spc = 1;
    const std::uint16_t spf = 12;
    const std::uint16_t root = 512;
    const std::uint32_t total = 4000;
    std::vector<std::uint8_t> image = small_boot(spc, spf, root, total);
    image.resize(std::size_t{512} * total, 0);
    std::vector<std::uint8_t> fat(std::size_t{512} * spf, 0);
    // Cluster 341's entry holds bytes 511 and 512 of the FAT.
    set_entry(fat, fat32::FatType::fat12, 341, 0xFFF);
    std::memcpy(image.data() + 512, fat.data(), fat.size());
    fat32::MemoryDiskReader disk(image.data(), image.size());
    const auto meta = fat32::parse_fat_meta(
        "FAT32 metadata|disk=0|offset=0|cluster=339|size=2048|bps=512|spc=1|reserved=1|"
        "nfats=2|spf=12|root=512|fs=fat12");
    QVERIFY(meta);
    QCOMPARE(fat32::estimate_on_disk(disk, *meta), fat32::RecoveryEstimate::partial);
    set_entry(fat, fat32::FatType::fat12, 341, 0);
    std::memcpy(image.data() + 512, fat.data(), fat.size());
    QCOMPARE(fat32::estimate_on_disk(disk, *meta), fat32::RecoveryEstimate::intact);
    // A row that says FAT16 for this FAT12 volume is refused, not read with the wrong width.
    const auto wrong = fat32::parse_fat_meta(
        "FAT32 metadata|disk=0|offset=0|cluster=339|size=2048|bps=512|spc=1|reserved=1|"
        "nfats=2|spf=12|root=512|fs=fat16");
    QVERIFY_THROWS_EXCEPTION(fat32::RestoreError, fat32::estimate_on_disk(disk, *wrong));
}

// The fixed root counts against the scan's directory bytes like any directory: cut there,
// with the note, and the rows of what was read.
void TestFat16HostileVolumes::root_region_within_the_byte_limit() {
    if (QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty()) {
        QSKIP("mkfs.fat is not installed; skipped");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::vector<std::uint8_t> image = real_volume(dir.path(), 16, 16384, 1);
    QVERIFY(!image.empty());
    fat32::MemoryDiskReader disk(image.data(), image.size());
    fat32::ScanLimits limits;
    limits.max_directory_bytes = 64;  // the first two entries: ONE.TXT and TWO.TXT
    const fat32::DeletedScanResult found = fat32::scan_deleted_entries(disk, 0, 0, limits);
    QCOMPARE(found.rows.size(), std::size_t{2});
    QCOMPARE(found.rows[1].path, std::string("\\?WO.TXT"));
    QCOMPARE(found.notes.size(), std::size_t{1});
    QCOMPARE(found.notes[0].code, fat32::ScanNoteCode::directory_byte_limit);
    limits.max_directory_bytes = 512ull * 1024 * 1024;
    QVERIFY(fat32::scan_deleted_entries(disk, 0, 0, limits).notes.empty());
}

QTEST_GUILESS_MAIN(TestFat16HostileVolumes)
#include "test_fat16_hostile_volumes.moc"
