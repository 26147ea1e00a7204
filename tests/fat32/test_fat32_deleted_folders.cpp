// Files inside deleted folders: read from the folder's surviving cluster only while the FAT
// has it free and it still holds the folder's own "." and ".."; never from a cluster a file
// took since, and never twice.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "crafted_volume.h"
#include "fat32/deleted_scan.h"
#include "fat32/fat_table.h"
#include "fat32/raw_disk_reader.h"
#include "tests/support/mtools_volume.h"

namespace {

QStringList paths_of(const std::vector<fat32::RecoveryRow>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        out << QString::fromStdString(row.path) +
                   (row.inside_deleted_folder ? " [in deleted]" : "");
    }
    return out;
}

// Forgets where the volume's next free cluster is, so the next file's clusters are taken
// from the volume's start, as a driver without that hint takes them.
void forget_next_free(const QString& image) {
    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray boot = file.read(512);
    const int sector =
        static_cast<unsigned char>(boot[48]) | (static_cast<unsigned char>(boot[49]) << 8);
    const int bps =
        static_cast<unsigned char>(boot[11]) | (static_cast<unsigned char>(boot[12]) << 8);
    QVERIFY(file.seek(static_cast<qint64>(sector) * bps + 492));
    QCOMPARE(file.write(QByteArray(4, '\xFF')), qint64{4});
}

// Whether the root (cluster 2) still holds a deleted folder entry naming cluster.
bool root_names_deleted_folder(const QString& image, std::uint32_t cluster) {
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray boot = file.read(512);
    const auto u16 = [&boot](int at) {
        return static_cast<unsigned char>(boot[at]) |
               (static_cast<unsigned char>(boot[at + 1]) << 8);
    };
    const qint64 bps = u16(11);
    const qint64 spf = u16(36) | (static_cast<qint64>(u16(38)) << 16);
    file.seek((u16(14) + static_cast<unsigned char>(boot[16]) * spf) * bps);
    const QByteArray root = file.read(bps * static_cast<unsigned char>(boot[13]));
    for (int at = 0; at + 32 <= root.size(); at += 32) {
        const auto b = [&root, at](int i) { return static_cast<unsigned char>(root[at + i]); };
        const std::uint32_t first = (static_cast<std::uint32_t>(b(20) | (b(21) << 8)) << 16) |
                                    static_cast<std::uint32_t>(b(26) | (b(27) << 8));
        if (b(0) == 0xE5 && b(11) == 0x10 && first == cluster) {
            return true;
        }
    }
    return false;
}

}  // namespace

class TestFat32DeletedFolders : public QObject {
    Q_OBJECT

  private slots:
    void mtools_folders_data();
    void mtools_folders();
    void folder_naming_itself_is_read_once();
    void failed_folder_cluster_is_read_once();
    void claimed_clusters_data();
    void claimed_clusters();
    void claimants_of_one_cluster_data();
    void claimants_of_one_cluster();
};

void TestFat32DeletedFolders::mtools_folders_data() {
    // after: what happens once the folder tree is gone. rows: the scan's rows by path.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("cluster survives, nested folders")
        << ""
        << QStringList{"\\Gone\\Sub folder\\deep name.txt [in deleted]",
                       "\\Gone\\inside file.bin [in deleted]", "\\?EEP.TXT"};
    QTest::newRow("cluster taken by a live file") << "reuse" << QStringList{"\\?EEP.TXT"};
    QTest::newRow("that file deleted too: file bytes, not a folder")
        << "reuse+delete" << QStringList{"\\?EW.BIN", "\\?EEP.TXT"};
}

void TestFat32DeletedFolders::mtools_folders() {
    QFETCH(QString, after);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("disk.img");
    MtoolsVolume volume(image, {512, 1, 40, 0});
    volume.make_dir("/Gone");
    volume.make_dir("/Gone/Sub folder");
    volume.put(QByteArray(3000, 'i'), "/Gone/inside file.bin");
    volume.put(QByteArray(700, 'd'), "/Gone/Sub folder/deep name.txt");
    volume.put(QByteArray(100, 'k'), "/KEEP.TXT");
    const std::uint32_t gone = volume.first_cluster("/Gone");
    volume.delete_tree("/Gone");
    volume.delete_files({"/KEEP.TXT"});
    if (after.startsWith("reuse")) {
        forget_next_free(image);
        QByteArray bytes(1500, '\0');
        for (int i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 31);
        }
        volume.put(bytes, "/NEW.BIN");
        QCOMPARE(volume.first_cluster("/NEW.BIN"), gone);
        // The new entry took a free slot, but not the one naming the folder.
        QVERIFY(root_names_deleted_folder(image, gone));
        if (after.endsWith("delete")) {
            volume.delete_files({"/NEW.BIN"});
        }
    }
    const auto disk = fat32::open_image_file(image.toStdString());
    QCOMPARE(paths_of(fat32::fat32_deleted_entries(*disk, 0, 0)), rows);
}

void TestFat32DeletedFolders::folder_naming_itself_is_read_once() {
    // A deleted folder in cluster 5 whose deleted subfolder is cluster 5 again, and one
    // whose subfolder is the root: each cluster is read once, the root's not as a folder.
    CraftedVolume v;
    v.entry(2, 0, "\xE5OOP       ", 0x10, 5, 0);
    v.entry(5, 0, ".          ", 0x10, 5, 0);
    v.entry(5, 1, "..         ", 0x10, 0, 0);
    v.entry(5, 2, "\xE5GAIN      ", 0x10, 5, 0);
    v.entry(5, 3, "\xE5OOT       ", 0x10, 2, 0);
    v.entry(5, 4, "\xE5ILE    TXT", 0x20, 9, 10);
    // A folder whose ".." names another parent is not this folder's cluster.
    v.entry(2, 1, "\xE5THER      ", 0x10, 6, 0);
    v.entry(6, 0, ".          ", 0x10, 6, 0);
    v.entry(6, 1, "..         ", 0x10, 7, 0);
    v.entry(6, 2, "\xE5ILE    TXT", 0x20, 9, 10);
    auto reader = v.reader();
    QCOMPARE(paths_of(fat32::fat32_deleted_entries(reader, 0, 0)),
             QStringList{"\\?OOP\\?ILE.TXT [in deleted]"});
    fat32::ScanLimits short_names;
    short_names.short_names_only = true;
    QVERIFY(fat32::scan_deleted_entries(reader, 0, 0, short_names).rows.empty());
}

void TestFat32DeletedFolders::failed_folder_cluster_is_read_once() {
    // 600 deleted folder entries all name cluster 100, which holds no folder; a deleted
    // folder behind them keeps its file within a budget that 600 reads would exhaust.
    CraftedVolume v;
    std::vector<std::uint32_t> root;
    for (std::uint32_t c = 2; c <= 40; ++c) {
        root.push_back(c);
    }
    v.link(root);  // 39 clusters of 16 entries
    for (std::size_t i = 0; i < 600; ++i) {
        v.entry(2, i, "\xE5" + std::to_string(1000000 + i) + "   ", 0x10, 100, 0);
    }
    v.entry(100, 0, "NOT A DIRXX", 0x20, 0, 0);
    v.entry(2, 600,
            "\xE5"
            "EAL       ",
            0x10, 110, 0);
    v.entry(110, 0, ".          ", 0x10, 110, 0);
    v.entry(110, 1, "..         ", 0x10, 0, 0);
    v.entry(110, 2, "\xE5ILE    TXT", 0x20, 120, 10);
    auto reader = v.reader();
    fat32::ScanLimits limits;
    limits.max_directory_bytes = (39 + 64) * 512;
    const fat32::DeletedScanResult result = fat32::scan_deleted_entries(reader, 0, 0, limits);
    QCOMPARE(paths_of(result.rows), QStringList{"\\?EAL\\?ILE.TXT [in deleted]"});
    QVERIFY(result.notes.empty());
    // The boot sector, the FAT, the root, the "." entry of cluster 100 to choose among its
    // claimants, the cluster once and the folder.
    QCOMPARE(reader.bytes_asked(), std::uint64_t{512 + 8 * 512 + 39 * 512 + 32 + 2 * 512});
}

void TestFat32DeletedFolders::claimed_clusters_data() {
    // Cluster 10, free in a damaged FAT, holds "." and ".." of a folder in the root, the
    // file KEEP.TXT and the deleted ?ONE.TXT; the live folder LIVE (root slot 1) owns it.
    // Slot 0 of the root is a deleted folder that claims it too: directly (OLD), or
    // through a folder entry left inside it (?UTER, cluster 12, holding INNER), which points
    // at cluster 10 or at cluster 15, which holds a file's bytes.
    QTest::addColumn<QString>("claimant");
    QTest::addColumn<QStringList>("rows");
    const QStringList live{"\\LIVE\\?ONE.TXT"};
    QTest::newRow("a deleted folder") << "old" << live;
    QTest::newRow("a folder entry inside a deleted folder") << "inner 10" << live;
    QTest::newRow("that entry pointing at a file's bytes") << "inner 15" << live;
}

void TestFat32DeletedFolders::claimed_clusters() {
    QFETCH(QString, claimant);
    QFETCH(QStringList, rows);
    CraftedVolume v;
    v.entry(10, 0, ".          ", 0x10, 10, 0);
    v.entry(10, 1, "..         ", 0x10, 0, 0);
    v.entry(10, 2, "KEEP    TXT", 0x20, 20, 10);
    v.entry(10, 3, "\xE5ONE    TXT", 0x20, 21, 10);
    v.entry(2, 1, "LIVE       ", 0x10, 10, 0);
    if (claimant == "old") {
        v.entry(2, 0, "\xE5LD        ", 0x10, 10, 0);
    } else {
        v.entry(2, 0, "\xE5UTER      ", 0x10, 12, 0);
        v.entry(12, 0, ".          ", 0x10, 12, 0);
        v.entry(12, 1, "..         ", 0x10, 0, 0);
        v.entry(12, 2, "INNER      ", 0x10, claimant == "inner 10" ? 10 : 15, 0);
        for (std::size_t i = 0; i < 16; ++i) {
            v.entry(15, i, "TEXT BYTES ", 0x20, 0x41424344, 0x45464748);
        }
    }
    auto reader = v.reader();
    QCOMPARE(paths_of(fat32::fat32_deleted_entries(reader, 0, 0)), rows);
}

void TestFat32DeletedFolders::claimants_of_one_cluster_data() {
    // OLD was deleted, NEW took its freed cluster 10 and was deleted too: both deleted
    // entries name cluster 10, whose "." and ".." are NEW's and pass for either. The "."
    // entry carries its folder's creation stamp.
    QTest::addColumn<int>("old_stamp");  // creation time field of each entry
    QTest::addColumn<int>("new_stamp");
    QTest::addColumn<int>("dot_stamp");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("the stamp names NEW")
        << 0x1000 << 0x2000 << 0x2000 << QStringList{"\\?EW\\?ILE.TXT [in deleted]"};
    QTest::newRow("the stamp names OLD")
        << 0x1000 << 0x2000 << 0x1000 << QStringList{"\\?LD\\?ILE.TXT [in deleted]"};
    QTest::newRow("no stamp tells: the first claimant")
        << 0x1000 << 0x2000 << 0x3000 << QStringList{"\\?LD\\?ILE.TXT [in deleted]"};
}

void TestFat32DeletedFolders::claimants_of_one_cluster() {
    QFETCH(int, old_stamp);
    QFETCH(int, new_stamp);
    QFETCH(int, dot_stamp);
    QFETCH(QStringList, rows);
    CraftedVolume v;
    v.entry(2, 0, "\xE5LD        ", 0x10, 10, 0);
    v.entry(2, 1,
            "\xE5"
            "EW        ",
            0x10, 10, 0);
    v.entry(10, 0, ".          ", 0x10, 10, 0);
    v.entry(10, 1, "..         ", 0x10, 0, 0);
    v.entry(10, 2, "\xE5ILE    TXT", 0x20, 20, 10);
    const auto stamp = [&v](std::uint32_t cluster, std::size_t slot, int time) {
        const std::uint64_t at = v.cluster_offset(cluster) + slot * 32;
        v.set_u8(at + 14, static_cast<std::uint8_t>(time));
        v.set_u8(at + 15, static_cast<std::uint8_t>(time >> 8));
        v.set_u8(at + 16, 0x65);  // 2024-03-05
        v.set_u8(at + 17, 0x58);
    };
    stamp(2, 0, old_stamp);
    stamp(2, 1, new_stamp);
    stamp(10, 0, dot_stamp);
    auto reader = v.reader();
    QCOMPARE(paths_of(fat32::fat32_deleted_entries(reader, 0, 0)), rows);
}

QTEST_GUILESS_MAIN(TestFat32DeletedFolders)
#include "test_fat32_deleted_folders.moc"
