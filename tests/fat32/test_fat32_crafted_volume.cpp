// The deleted-entry scan over hand-made volumes: entry rules, tree guards, refusals, damage.
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include "crafted_volume.h"
#include "fat32/boot_sector.h"
#include "fat32/deleted_scan.h"
#include "fat32/memory_disk_reader.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/scan_error.h"

namespace {

// FAT attribute bits: 0x20 is the archive bit that ordinary files carry, 0x10 marks a directory.
constexpr std::uint8_t kFile = 0x20;
constexpr std::uint8_t kDir = 0x10;

// Keeps the order of the rows, so comparing the result with a list also checks the order of the
// walk.
QStringList paths(const std::vector<fat32::RecoveryRow>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        out << QString::fromStdString(row.path);
    }
    return out;
}

// Each note as "code value limit".
QStringList notes(const fat32::DeletedScanResult& result) {
    QStringList out;
    for (const fat32::ScanNote& note : result.notes) {
        const char* code = "";
        switch (note.code) {
            case fat32::ScanNoteCode::total_sectors_unusable:
                code = "total_sectors_unusable";
                break;
            case fat32::ScanNoteCode::too_deep:
                code = "too_deep";
                break;
            case fat32::ScanNoteCode::directories_cut:
                code = "directories_cut";
                break;
            case fat32::ScanNoteCode::row_limit:
                code = "row_limit";
                break;
            case fat32::ScanNoteCode::directory_byte_limit:
                code = "directory_byte_limit";
                break;
        }
        // For too_deep, value counts the folders left unread and limit is the deepest level read,
        // so one folder below level 30 reads "too_deep 1 30". The other codes give their own
        // meaning to the two numbers.
        out << QString("%1 %2 %3").arg(code).arg(note.value).arg(note.limit);
    }
    return out;
}

// The two zeros are the disk number and the partition's byte offset, which the scan repeats in
// each row's source text.
std::vector<fat32::RecoveryRow> scan(const CraftedVolume& volume) {
    auto reader = volume.reader();
    return fat32::fat32_deleted_entries(reader, 0, 0);
}

// The failure code of a scan with the clusters it names, or an empty text when it succeeds.
QString scan_failure(fat32::RawDiskReader& disk) {
    try {
        fat32::fat32_deleted_entries(disk, 0, 0);
    } catch (const fat32::ScanError& error) {
        QString out = QString::fromUtf8(error.what());
        // Clusters are added only when the error names one, so most failures compare as the bare
        // code and a root past the end reads "fat32.scan.root_beyond_volume 1024 1023".
        if (error.cluster() != 0 || error.last_cluster() != 0) {
            out += QString(" %1 %2").arg(error.cluster()).arg(error.last_cluster());
        }
        return out;
    }
    return {};
}

// "\xE5" followed by a 7-letter name and 3-letter extension.
std::string deleted(const std::string& rest10) {
    // Joining at run time keeps the mark apart from the name. In one literal, "\xE5BEYOND" would
    // take B and E as further hex digits of the escape. The argument must have exactly 10
    // characters to fill the 11-byte name field.
    return "\xE5" + rest10;
}

// Directory d (its first cluster) gets "." and "..", then the given entries.
void dots(CraftedVolume& v, std::uint32_t d, std::uint32_t parent) {
    // These take slots 0 and 1, so a folder's own entries start at slot 2. Pass 0 as parent for a
    // folder directly under the root, which is how FAT32 stores that link even though the root has
    // a cluster number.
    v.entry(d, 0, ".          ", kDir, d, 0);
    v.entry(d, 1, "..         ", kDir, parent, 0);
}

}  // namespace

class TestFat32CraftedVolume : public QObject {
    Q_OBJECT

  private slots:
    void entry_rules_data();
    void entry_rules();
    void walk_is_depth_first_in_entry_order();
    void links_to_ancestors_are_read_once();
    void looping_chain_is_read_once();
    void depth_limit();
    void geometry_refusals_data();
    void geometry_refusals();
    void fat_size_limit_data();
    void fat_size_limit();
    void truncated_image_data();
    void truncated_image();
    void directory_read_is_bounded();
    void chains_stop_at_volume_end();
    void metadata_of_a_row();
    void unusable_total_sectors_data();
    void unusable_total_sectors();
    void shared_directory_chains_are_read_once();
    void limits_are_told_data();
    void limits_are_told();
    void escaped_e5_in_a_folder_name();
};

void TestFat32CraftedVolume::entry_rules_data() {
    QTest::addColumn<QByteArray>("name11");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<uint>("cluster");
    QTest::addColumn<uint>("size");
    QTest::addColumn<QString>("row");  // "name|type|size|path|cluster", empty: no row
    QTest::newRow("deleted FILE.TXT")
        << QByteArray("\xE5ILE    TXT") << 0x20 << 5u << 100u << "?ILE.TXT|.txt|100|\\?ILE.TXT|5";
    QTest::newRow("blank extension")
        << QByteArray("\xE5OEXT      ") << 0x20 << 5u << 100u << "?OEXT||100|\\?OEXT|5";
    QTest::newRow("size 0, cluster 0") << QByteArray("\xE5MPTY   DAT") << 0x20 << 0u << 0u << "";
    QTest::newRow("size 0, cluster 1") << QByteArray("\xE5MPTY   DAT") << 0x20 << 1u << 0u << "";
    // With size 0 the cluster decides: 0 and 1 name no data and give no row, while 9 is a possible
    // data cluster and does.
    QTest::newRow("size 0, cluster 9")
        << QByteArray("\xE5MPTY   DAT") << 0x20 << 9u << 0u << "?MPTY.DAT|.dat|0|\\?MPTY.DAT|9";
    // A size without a usable cluster is still reported, so the empty-file rule needs both
    // conditions.
    QTest::newRow("size 4096, cluster 0")
        << QByteArray("\xE5IG     BIN") << 0x20 << 0u << 4096u << "?IG.BIN|.bin|4096|\\?IG.BIN|0";
    // The entry stores the cluster in two 16-bit halves. 0x00010005 is 65536 + 5 = 65541, and a
    // scan reading only the low half would report 5.
    QTest::newRow("high word of the cluster") << QByteArray("\xE5IGH    BIN") << 0x20 << 0x00010005u
                                              << 1u << "?IGH.BIN|.bin|1|\\?IGH.BIN|65541";
    // FAT32 cluster numbers use 28 bits, but the row must show the stored value unmasked:
    // 0xF0000003 is 4026531843, not 3.
    QTest::newRow("cluster taken as stored") << QByteArray("\xE5IGH    BIN") << 0x20 << 0xF0000003u
                                             << 1u << "?IGH.BIN|.bin|1|\\?IGH.BIN|4026531843";
    // The length is passed explicitly because the name holds zero bytes, at the first of which the
    // text would otherwise end. Attribute 0x0F marks a long-name piece.
    QTest::newRow("deleted long-name entry")
        << QByteArray("\xE5l\0o\0n\0g\0.\0", 11) << 0x0F << 0u << 77u << "";
    QTest::newRow("deleted volume label") << QByteArray("\xE5OLUME     ") << 0x08 << 3u << 9u << "";
    // 0x28 is the archive bit plus the label bit 0x08. The label bit alone is enough to rule an
    // entry out, whatever else is set.
    QTest::newRow("label bit with others")
        << QByteArray("\xE5OLUME     ") << 0x28 << 3u << 9u << "";
    QTest::newRow("deleted directory") << QByteArray("\xE5LD        ") << 0x10 << 3u << 0u << "";
    QTest::newRow("live file") << QByteArray("LIVE    TXT") << 0x20 << 3u << 10u << "";
    // When nothing but dots follows the mark, the entry is no file name and gives no row.
    QTest::newRow("deleted dot name") << QByteArray("\xE5.         ") << 0x20 << 3u << 10u << "";
    QTest::newRow("deleted dot-dot name")
        << QByteArray("\xE5..        ") << 0x20 << 3u << 10u << "";
    // A first byte of 0x05 stands for a real 0xE5 character in the name, so this file is live and
    // must not be taken for a deleted one.
    QTest::newRow("0x05 first byte is live")
        << QByteArray("\x05ILE    TXT") << 0x20 << 3u << 10u << "";
    // Name bytes are read as code page 437: 0x80 is Ç, 0xE1 is ß and 0x9C is £. The extension is
    // plain ASCII, so the type is unaffected.
    QTest::newRow("code page 437 name") << QByteArray("\xE5\x80\xE1\x9C    TXT") << 0x20 << 3u
                                        << 10u << "?Çß£.TXT|.txt|10|\\?Çß£.TXT|3";
}

void TestFat32CraftedVolume::entry_rules() {
    QFETCH(QByteArray, name11);
    QFETCH(int, attributes);
    QFETCH(uint, cluster);
    QFETCH(uint, size);
    QFETCH(QString, row);
    CraftedVolume v;
    // One entry in the first slot of cluster 2, the default root, so any row found can only come
    // from it.
    v.entry(2, 0, name11.toStdString(), static_cast<std::uint8_t>(attributes), cluster, size);
    const auto rows = scan(v);
    if (row.isEmpty()) {
        QCOMPARE(rows.size(), std::size_t{0});
        return;
    }
    QCOMPARE(rows.size(), std::size_t{1});
    const auto& r = rows[0];
    const QString source = QString::fromStdString(r.source);
    // The cluster is cut out of the source text: what follows "|cluster=", up to the next bar. The
    // other four fields come straight from the row.
    const QString got = QString::fromStdString(r.name + "|" + r.type + "|" +
                                               std::to_string(r.size) + "|" + r.path + "|") +
                        source.section("|cluster=", 1).section('|', 0, 0);
    QCOMPARE(got, row);
}

void TestFat32CraftedVolume::walk_is_depth_first_in_entry_order() {
    CraftedVolume v;
    v.entry(2, 0, deleted("A      TXT"), kFile, 10, 1);
    // SUB sits between two deleted files, so its rows must appear between theirs: a folder is
    // entered where its entry stands, not after the rest of its parent.
    v.entry(2, 1, "SUB        ", kDir, 3, 0);
    v.entry(2, 2, deleted("B      TXT"), kFile, 11, 1);
    v.set_fat(3, 0x0FFFFFFF);
    dots(v, 3, 0);
    v.entry(3, 2, deleted("C      TXT"), kFile, 12, 1);
    // A deleted long-name piece among the files must add no row. The explicit length of 10 keeps
    // its zero bytes.
    v.entry(3, 3, deleted(std::string("l\0o\0n\0g\0.\0", 10)), 0x0F, 0, 0);
    // Slot 4 is free (first byte 0); entries behind it still count.
    v.entry(3, 5, deleted("E      TXT"), kFile, 13, 1);
    // INNER has a file before it and one behind it, which shows that the walk comes back to SUB
    // and goes on with slot 7.
    v.entry(3, 6, "INNER      ", kDir, 4, 0);
    v.set_fat(4, 0x0FFFFFFF);
    dots(v, 4, 3);
    v.entry(4, 2, deleted("F         "), kFile, 14, 1);
    v.entry(3, 7, deleted("G      TXT"), kFile, 15, 1);
    QCOMPARE(paths(scan(v)), QStringList({"\\?A.TXT", "\\SUB\\?C.TXT", "\\SUB\\?E.TXT",
                                          "\\SUB\\INNER\\?F", "\\SUB\\?G.TXT", "\\?B.TXT"}));
}

// Two folder entries point back at directories already being read. Following them would list files
// again under longer paths or never end, so each deleted file must turn up exactly once.
void TestFat32CraftedVolume::links_to_ancestors_are_read_once() {
    CraftedVolume v;
    v.entry(2, 0, "SUB        ", kDir, 3, 0);
    v.entry(2, 1, deleted("ROOT   TXT"), kFile, 10, 1);
    v.set_fat(3, 0x0FFFFFFF);
    dots(v, 3, 0);
    v.entry(3, 2, "BACK       ", kDir, 2, 0);  // names the root
    v.entry(3, 3, "SELF       ", kDir, 3, 0);  // names itself
    v.entry(3, 4, deleted("SUB    TXT"), kFile, 11, 1);
    QCOMPARE(paths(scan(v)), QStringList({"\\SUB\\?SUB.TXT", "\\?ROOT.TXT"}));
}

void TestFat32CraftedVolume::looping_chain_is_read_once() {
    CraftedVolume v;
    // The chain 2 -> 5 -> 2 has no end mark. The scan has to stop when it meets a cluster it has
    // already read, and still keep the rows of both.
    v.set_fat(2, 5);
    v.set_fat(5, 2);  // back to the start
    v.entry(2, 0, deleted("ONE    TXT"), kFile, 10, 1);
    v.entry(5, 0, deleted("TWO    TXT"), kFile, 11, 1);
    QCOMPARE(paths(scan(v)), QStringList({"\\?ONE.TXT", "\\?TWO.TXT"}));
}

void TestFat32CraftedVolume::depth_limit() {
    // Root (depth 0) and a chain of folders D1..D31 below it, each with one deleted file.
    CraftedVolume v;
    v.entry(2, 0, deleted("D0     TXT"), kFile, 100, 1);
    QString path;
    QStringList expected{"\\?D0.TXT"};
    for (std::uint32_t depth = 1; depth <= 31; ++depth) {
        const std::uint32_t parent = depth == 1 ? 2 : depth + 1;
        // Folder number depth lives in cluster depth + 2: D1 in 3, its child D2 in 4, D31 in 33.
        // The files' clusters start at 100, clear of these.
        const std::uint32_t self = depth + 2;
        const std::string name = "D" + std::to_string(depth);
        // In the root, slot 0 holds the file D0, so D1 goes to slot 1. Deeper folders have "." and
        // ".." first, so the next one goes to slot 2.
        v.entry(parent, depth == 1 ? 1 : 2, name + std::string(11 - name.size(), ' '), kDir, self,
                0);
        v.set_fat(self, 0x0FFFFFFF);
        dots(v, self, parent == 2 ? 0 : parent);
        const std::string file = "F" + std::to_string(depth);
        v.entry(self, 3, deleted(file + std::string(7 - file.size(), ' ') + "TXT"), kFile,
                100 + depth, 1);
        path += "\\" + QString::fromStdString(name);
        // Level 30 is the last one read, so D31's file is created but not expected. The root and
        // 30 folders give the 31 rows checked below.
        if (depth <= 30) {
            expected << path + "\\?" + QString::fromStdString(file) + ".TXT";
        }
    }
    // Rows come depth first: each folder's file after its subfolder's (slot 3 after 2).
    QStringList got = paths(scan(v));
    QCOMPARE(got.size(), 31);
    // Both lists are sorted because the walk yields the deepest file first while expected was
    // filled from the top down. Order has a test of its own.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

void TestFat32CraftedVolume::geometry_refusals_data() {
    QTest::addColumn<int>("field");  // byte offset in the boot sector, -1: cut the image
    QTest::addColumn<int>("width");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("error");
    const QString invalid = "fat32.scan.invalid_geometry";
    // Field offsets in the boot sector: 11 is bytes per sector, 13 sectors per cluster, 16 the
    // number of FATs, 36 sectors per FAT, 44 the root cluster. The width must match the field, or
    // its neighbours would be overwritten as well.
    QTest::newRow("bps 8192") << 11 << 2 << 8192ll << invalid;
    QTest::newRow("bps 256") << 11 << 2 << 256ll << invalid;
    QTest::newRow("bps 0") << 11 << 2 << 0ll << invalid;
    QTest::newRow("spc 0") << 13 << 1 << 0ll << invalid;
    QTest::newRow("spf 0") << 36 << 4 << 0ll << invalid;
    QTest::newRow("rootclus 1") << 44 << 4 << 1ll << invalid;
    QTest::newRow("rootclus 0") << 44 << 4 << 0ll << invalid;
    // The boot sector needs 90 bytes. With 89 it counts as unreadable; with exactly 90 it is
    // accepted and the scan fails at the next step, since the FAT begins at 32 x 512 = 16384.
    QTest::newRow("89-byte image")
        << -1 << 0 << 89ll << QString("fat32.scan.boot_sector_unreadable");
    QTest::newRow("empty image") << -1 << 0 << 0ll << QString("fat32.scan.boot_sector_unreadable");
    QTest::newRow("90-byte image passes the boot sector, has no FAT")
        << -1 << 0 << 90ll << QString("fat32.scan.fat_unreadable");
    QTest::newRow("cut after the boot sector")
        << -1 << 0 << 512ll << QString("fat32.scan.fat_unreadable");
    // The FAT has 8 x 512 / 4 = 1024 entries, numbered 0 to 1023, so 1023 is the last cluster. The
    // error names the refused root first and that last cluster second.
    QTest::newRow("rootclus past the end")
        << 44 << 4 << 1024ll << QString("fat32.scan.root_beyond_volume 1024 1023");
    // An empty error text means the scan succeeds. This cluster was never written and reads as
    // zeros, so it is a valid, empty root.
    QTest::newRow("rootclus on the last cluster is read") << 44 << 4 << 1023ll << "";
    // Only the boot-sector field changes; the image stays laid out for 512-byte sectors. These
    // cases therefore check that the value is accepted, not which rows are found.
    QTest::newRow("bps 1024 is read") << 11 << 2 << 1024ll << "";
    QTest::newRow("bps 2048 is read") << 11 << 2 << 2048ll << "";
    QTest::newRow("bps 4096 is read") << 11 << 2 << 4096ll << "";
    QTest::newRow("nfats 0 is read") << 16 << 1 << 0ll << "";
}

void TestFat32CraftedVolume::geometry_refusals() {
    QFETCH(int, field);
    QFETCH(int, width);
    QFETCH(qlonglong, value);
    QFETCH(QString, error);
    CraftedVolume v;
    v.entry(2, 0, deleted("ILE    TXT"), kFile, 5, 10);
    // The reader refers to v instead of copying it, so boot-sector fields changed after this line
    // are still seen by the scan. Only the cut is set on the reader itself.
    auto reader = v.reader();
    if (field < 0) {
        reader.limit(static_cast<std::uint64_t>(value));
    } else if (width == 1) {
        v.set_u8(field, static_cast<std::uint8_t>(value));
    } else if (width == 2) {
        v.set_u16(field, static_cast<std::uint16_t>(value));
    } else {
        v.set_u32(field, static_cast<std::uint32_t>(value));
    }
    QCOMPARE(scan_failure(reader), error);
}

void TestFat32CraftedVolume::fat_size_limit_data() {
    QTest::addColumn<uint>("spf");
    QTest::addColumn<QString>("error");
    // 131072 sectors of 512 bytes are exactly 64 MiB, still accepted. One sector more is refused.
    QTest::newRow("64 MiB") << 131072u << "";
    QTest::newRow("64 MiB and a sector") << 131073u << QString("fat32.scan.fat_too_large");
}

void TestFat32CraftedVolume::fat_size_limit() {
    QFETCH(uint, spf);
    QFETCH(QString, error);
    CraftedVolume::Geometry g;
    g.spf = spf;
    g.nfats = 1;
    // Reserved area, one FAT and 64 data sectors. Left at 0, the total would cover all 16 million
    // clusters this FAT can describe, about 8 GiB.
    g.total_sectors = 32 + spf + 64;
    CraftedVolume v(g);
    v.entry(2, 0, deleted("ILE    TXT"), kFile, 5, 10);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("fat.img");
    v.save(image);  // sparse: the FAT is mostly never written
    const auto disk = fat32::open_image_file(image.toStdString());
    // scan_failure drops the rows, so a successful case is scanned a second time to compare them.
    QCOMPARE(scan_failure(*disk), error);
    if (error.isEmpty()) {
        QCOMPARE(paths(fat32::fat32_deleted_entries(*disk, 0, 0)), QStringList{"\\?ILE.TXT"});
    }
}

void TestFat32CraftedVolume::truncated_image_data() {
    // Root chain 2 -> 3; slot 0 of each cluster and slot 1 of cluster 3 hold deleted files.
    QTest::addColumn<qlonglong>("cut");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("error");
    // The FAT starts at byte 16384 and the data, after two FATs of 8 sectors, at 24576. The cuts
    // are measured from these.
    const qlonglong fat = 32 * 512;
    const qlonglong data = (32 + 2 * 8) * 512;
    const QString no_root = "fat32.scan.root_unreadable";
    // A FAT that is only partly there is accepted: 100 of its bytes remain, so the failure comes
    // later, when no byte of the root can be read.
    QTest::newRow("inside the FAT") << fat + 100 << QStringList() << no_root;
    QTest::newRow("before the data") << data << QStringList() << no_root;
    // 40 bytes hold one whole 32-byte entry and 8 bytes of the next. Whole entries count and the
    // partial one is dropped.
    QTest::newRow("inside the first cluster") << data + 40 << QStringList{"\\?A.TXT"} << "";
    // Cluster 3 keeps 40 bytes as well: B in slot 0 is complete, C in slot 1 is cut after 8 bytes
    // and must not be reported.
    QTest::newRow("inside an entry of the second")
        << data + 512 + 40 << QStringList{"\\?A.TXT", "\\?B.TXT"} << "";
    QTest::newRow("whole") << data + 1024 << QStringList{"\\?A.TXT", "\\?B.TXT", "\\?C.TXT"} << "";
}

void TestFat32CraftedVolume::truncated_image() {
    QFETCH(qlonglong, cut);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);
    CraftedVolume v;
    v.link({2, 3});
    v.entry(2, 0, deleted("A      TXT"), kFile, 10, 1);
    v.entry(3, 0, deleted("B      TXT"), kFile, 11, 1);
    v.entry(3, 1, deleted("C      TXT"), kFile, 12, 1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("cut.img");
    // The saved file ends at the cut, so the scan meets a real short read at the end of a file.
    v.save(image, static_cast<std::uint64_t>(cut));
    const auto disk = fat32::open_image_file(image.toStdString());
    QCOMPARE(scan_failure(*disk), error);
    if (error.isEmpty()) {
        QCOMPARE(paths(fat32::fat32_deleted_entries(*disk, 0, 0)), rows);
    }
}

void TestFat32CraftedVolume::directory_read_is_bounded() {
    // 32 KiB clusters: a root chain of 10,000 clusters would be 320 MB; only the first
    // 2 MiB (64 clusters, 65,536 entries) are read.
    CraftedVolume::Geometry g;
    g.spc = 64;
    g.spf = 80;  // 10,240 FAT entries
    CraftedVolume v(g);
    std::vector<std::uint32_t> clusters;
    for (std::uint32_t c = 2; c < 10002; ++c) {
        clusters.push_back(c);
    }
    v.link(clusters);
    // 1024 entries fit in a 32 KiB cluster. LAST takes slot 65535, the final one within the limit;
    // BEYOND takes slot 65536, the first outside it. Slots map to clusters directly because the
    // chain is consecutive.
    const std::size_t per_cluster = 32 * 1024 / 32;
    v.entry(2, 0, deleted("FIRST  TXT"), kFile, 10, 1);
    v.entry(2, 64 * per_cluster - 1, deleted("LAST   TXT"), kFile, 11, 1);
    v.entry(2, 64 * per_cluster, deleted("BEYOND TXT"), kFile, 12, 1);
    v.entry(2, 9000 * per_cluster, deleted("FAR    TXT"), kFile, 13, 1);
    auto reader = v.reader();
    const auto rows = fat32::fat32_deleted_entries(reader, 0, 0);
    QCOMPARE(paths(rows), QStringList({"\\?FIRST.TXT", "\\?LAST.TXT"}));
    // The boot sector, one FAT copy of 40,960 bytes and the directory limit account for every byte
    // requested. A scan that read the whole chain and discarded the rest would return the same
    // rows but fail here.
    QCOMPARE(reader.bytes_asked(), 512 + 80 * 512 + std::uint64_t{fat32::kMaxDirectoryBytes});
}

void TestFat32CraftedVolume::chains_stop_at_volume_end() {
    // A volume of 20 data clusters on a larger disk: clusters past 21 lie outside it.
    CraftedVolume::Geometry g;
    // 68 sectors in all, the last 20 of them data: clusters 2 to 21. The FAT could describe
    // clusters up to 1023, so here the volume's size is the tighter bound.
    g.total_sectors = 32 + 2 * 8 + 20;
    CraftedVolume v(g);
    v.set_fat(2, 21);
    v.set_fat(21, 22);  // 22 is past the last cluster
    v.entry(2, 0, deleted("IN     TXT"), kFile, 10, 1);
    // Cluster 500 lies within the FAT but outside the volume, and 0x0FFFFFF7 is the bad-cluster
    // mark. Neither folder may be entered, and neither may stop the scan.
    v.entry(2, 1, "OUTSIDE    ", kDir, 500, 0);
    v.entry(2, 2, "BADMARK    ", kDir, 0x0FFFFFF7, 0);
    v.entry(21, 0, deleted("LAST   TXT"), kFile, 11, 1);
    // Real entries are written behind the end, so a scan that went too far would betray itself
    // with extra rows.
    v.entry(22, 0, deleted("PAST   TXT"), kFile, 12, 1);
    v.entry(500, 0, deleted("FAR    TXT"), kFile, 13, 1);
    CraftedVolume::Reader disk(v, std::uint64_t{1} << 40);  // the disk goes on
    QCOMPARE(fat32::read_boot_sector(disk, 0).last_cluster(), 21u);
    QCOMPARE(paths(fat32::fat32_deleted_entries(disk, 0, 0)),
             QStringList({"\\?IN.TXT", "\\?LAST.TXT"}));
    // The rows alone would not show a read whose result was thrown away, so the furthest byte is
    // checked too: at most 68 x 512 = 34816.
    QVERIFY(disk.furthest_end() <= v.volume_bytes());
}

void TestFat32CraftedVolume::metadata_of_a_row() {
    CraftedVolume::Geometry g;
    g.bps = 1024;
    g.spc = 4;
    g.reserved = 6;
    g.nfats = 1;
    g.spf = 3;
    CraftedVolume v(g);
    // 0x00020007 is 131079, far past the 768 entries of this small FAT. A file's cluster is
    // reported as stored, not checked against the volume.
    v.entry(2, 0, deleted("ILE    TXT"), kFile, 0x00020007, 123456);
    // The volume sits 1 MiB into a disk image held in memory.
    std::vector<std::uint8_t> disk_bytes(1048576 + v.volume_bytes());
    auto reader = v.reader();
    // The volume's own reader counts from the partition's start, so its bytes are copied behind
    // the first 1 MiB. The scan finds them only if it adds the partition offset to every read.
    reader.read(0, disk_bytes.data() + 1048576, v.volume_bytes());
    fat32::MemoryDiskReader disk(disk_bytes.data(), disk_bytes.size());
    const auto rows = fat32::fat32_deleted_entries(disk, 4, 1048576);
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(rows[0].source),
             "FAT32 metadata|disk=4|offset=1048576|cluster=131079|size=123456|bps=1024|spc=4|"
             "reserved=6|nfats=1|spf=3");
}

void TestFat32CraftedVolume::unusable_total_sectors_data() {
    // Both size fields are rewritten; the FAT (8 sectors, clusters up to 1023) still bounds
    // every chain, so the files are found and the note tells why.
    QTest::addColumn<uint>("total16");
    QTest::addColumn<uint>("total32");
    QTest::addColumn<QStringList>("notes");
    const QString bounded = "total_sectors_unusable %1 1023";
    // The note carries the claimed total and the last cluster used instead, 1023, which comes from
    // the FAT's size.
    QTest::newRow("both zero") << 0u << 0u << QStringList{bounded.arg(0)};
    QTest::newRow("smaller than the FAT area") << 0u << 40u << QStringList{bounded.arg(40)};
    // Reserved sectors and FATs take 32 + 2 x 8 = 48 sectors. A total of 48 leaves no data cluster
    // and is unusable; 49 leaves one, cluster 2, and is accepted without a note.
    QTest::newRow("16-bit count without a data cluster")
        << 48u << 0u << QStringList{bounded.arg(48)};
    QTest::newRow("one cluster behind the FATs is usable") << 49u << 0u << QStringList();
}

void TestFat32CraftedVolume::unusable_total_sectors() {
    QFETCH(uint, total16);
    QFETCH(uint, total32);
    QFETCH(QStringList, notes);
    CraftedVolume v;
    v.set_fat(2, 900);  // the root runs on far behind the volume's claimed end
    v.set_fat(900, 0x0FFFFFFF);
    v.entry(2, 0, deleted("A      TXT"), kFile, 10, 1);
    v.entry(900, 0, deleted("B      TXT"), kFile, 11, 1);
    // FAT keeps the sector count in a 16-bit field at offset 19 or a 32-bit one at 32. Both are
    // set so that no value from the crafted geometry remains.
    v.set_u16(19, static_cast<std::uint16_t>(total16));
    v.set_u32(32, total32);
    CraftedVolume::Reader disk(v, std::uint64_t{1} << 30);
    const fat32::DeletedScanResult result = fat32::scan_deleted_entries(disk, 0, 0);
    // The leading :: reaches the helper function, which the fetched variable of the same name
    // hides.
    QCOMPARE(::notes(result), notes);
    if (notes.isEmpty()) {
        QCOMPARE(paths(result.rows), QStringList{"\\?A.TXT"});  // cluster 900 is outside
    } else {
        QCOMPARE(paths(result.rows), QStringList({"\\?A.TXT", "\\?B.TXT"}));
    }
}

void TestFat32CraftedVolume::shared_directory_chains_are_read_once() {
    // Fan-out: 200 folders, each with a cluster of its own that runs on into one shared
    // chain of 50 clusters. Read per folder, the shared chain would give 200 x 50 x 16
    // rows; each of its clusters is read once, under the first folder that reaches it.
    constexpr std::uint32_t kFolders = 200;
    constexpr std::uint32_t kShared = 50;
    constexpr std::uint32_t kSharedStart = 300;
    CraftedVolume v;
    std::vector<std::uint32_t> shared;
    for (std::uint32_t i = 0; i < kShared; ++i) {
        shared.push_back(kSharedStart + i);
        for (std::size_t slot = 0; slot < 16; ++slot) {
            v.entry(kSharedStart + i, slot, deleted("S      BIN"), kFile, 5, 1);
        }
    }
    v.link(shared);
    std::vector<std::uint32_t> root;
    for (std::uint32_t f = 0; f < kFolders; ++f) {
        const std::uint32_t own = 10 + f;
        const std::string name = "F" + std::to_string(f);
        // The root takes 16 entries a cluster: clusters 2, 600, 601, ...
        const std::uint32_t root_cluster = f < 16 ? 2 : 600 + (f - 16) / 16;
        // A root cluster is added to the chain once, when its first folder comes up.
        if (root.empty() || root.back() != root_cluster) {
            root.push_back(root_cluster);
        }
        v.entry(root_cluster, f % 16, name + std::string(11 - name.size(), ' '), kDir, own, 0);
        v.entry(own, 0, deleted("OWN    TXT"), kFile, 6, 1);
        // Each folder's chain leaves its own cluster for the start of the shared one, so all 200
        // chains are the same from their second cluster on.
        v.set_fat(own, kSharedStart);
    }
    v.link(root);
    auto reader = v.reader();
    const fat32::DeletedScanResult result = fat32::scan_deleted_entries(reader, 0, 0);
    // The sum is 200 own files plus 16 in each of 50 shared clusters, 1000 rows. F0 is read first
    // and gets all the shared ones; the last folder keeps only its own file.
    QCOMPARE(result.rows.size(), std::size_t{kFolders + 15 * kShared + kShared});
    QCOMPARE(QString::fromStdString(result.rows[1].path), QString("\\F0\\?S.BIN"));
    QCOMPARE(QString::fromStdString(result.rows.back().path), QString("\\F199\\?OWN.TXT"));
    QCOMPARE(::notes(result), QStringList());
    // Boot sector, FAT, then every directory cluster once.
    const std::uint64_t clusters = root.size() + kFolders + kShared;
    // 13 + 200 + 50 = 263 clusters, so 139,264 bytes in total. Rereading the shared chain and
    // dropping its rows would exceed this.
    QCOMPARE(reader.bytes_asked(), 512 + 8 * 512 + clusters * 512);
}

void TestFat32CraftedVolume::limits_are_told_data() {
    QTest::addColumn<int>("defect");  // 0: 31 levels, 1: a 3 MiB directory, 2: rows, 3: bytes
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("note");
    // The note texts are "code value limit". The depth limit is 30 and one folder is skipped; the
    // cut directory's limit is in entries, 65536 of 32 bytes making 2 MiB; the byte limit is in
    // bytes.
    QTest::newRow("folders below the depth limit") << 0 << 31 << "too_deep 1 30";
    QTest::newRow("directory cut at its size limit") << 1 << 2 << "directories_cut 1 65536";
    QTest::newRow("rows of the whole scan") << 2 << 3 << "row_limit 0 3";
    QTest::newRow("directory bytes of the whole scan")
        << 3 << 1 << "directory_byte_limit 0 1048576";
}

void TestFat32CraftedVolume::limits_are_told() {
    QFETCH(int, defect);
    QFETCH(int, rows);
    QFETCH(QString, note);
    CraftedVolume::Geometry g;
    fat32::ScanLimits limits;
    if (defect == 1 || defect == 3) {
        g.spc = 64;  // 32 KiB clusters
        g.spf = 8;
    }
    CraftedVolume v(g);
    if (defect == 0) {
        // D1 .. D31 nested, each with a deleted file: the 31st folder is not read.
        v.entry(2, 0, deleted("D0     TXT"), kFile, 100, 1);
        for (std::uint32_t depth = 1; depth <= 31; ++depth) {
            const std::uint32_t parent = depth == 1 ? 2 : depth + 1;
            const std::string name = "D" + std::to_string(depth);
            // These folders have no "." and "..", so the file takes slot 0 and the next folder
            // slot 1.
            v.entry(parent, 1, name + std::string(11 - name.size(), ' '), kDir, depth + 2, 0);
            v.set_fat(depth + 2, 0x0FFFFFFF);
            v.entry(depth + 2, 0, deleted("F      TXT"), kFile, 100 + depth, 1);
        }
    } else if (defect == 1) {
        // A root chain of 96 clusters (3 MiB); the first 2 MiB are read.
        std::vector<std::uint32_t> chain;
        for (std::uint32_t c = 2; c < 98; ++c) {
            chain.push_back(c);
        }
        v.link(chain);
        v.entry(2, 0, deleted("FIRST  TXT"), kFile, 10, 1);
        // 64 clusters of 32 KiB make 2 MiB. Counted from 2, cluster 65 is the last one read and 66
        // the first one dropped, which leaves two rows.
        v.entry(65, 0, deleted("LAST   TXT"), kFile, 11, 1);
        v.entry(66, 0, deleted("BEYOND TXT"), kFile, 12, 1);
    } else if (defect == 2) {
        for (std::size_t slot = 0; slot < 5; ++slot) {
            v.entry(2, slot, deleted("ROW    TXT"), kFile, 10, 1);
        }
        // Five deleted files with room for three: the scan stops with three rows and says so in a
        // note.
        limits.max_rows = 3;
    } else {
        // Root of 32 clusters (1 MiB) with a file in its first, then a folder of its own.
        std::vector<std::uint32_t> chain;
        for (std::uint32_t c = 2; c < 34; ++c) {
            chain.push_back(c);
        }
        v.link(chain);
        v.entry(2, 0, deleted("ROOT   TXT"), kFile, 10, 1);
        v.entry(2, 1, "SUB        ", kDir, 40, 0);
        v.set_fat(40, 0x0FFFFFFF);
        v.entry(40, 0, deleted("SUB    TXT"), kFile, 11, 1);
        // The root alone uses up this budget, 32 x 32 KiB. SUB is a valid folder, but no bytes are
        // left to read it, so only the root's file is reported.
        limits.max_directory_bytes = 1024 * 1024;
    }
    auto reader = v.reader();
    const fat32::DeletedScanResult result = fat32::scan_deleted_entries(reader, 0, 0, limits);
    QCOMPARE(int(result.rows.size()), rows);
    // Comparing the whole list also makes sure that no other limit was reported along the way.
    QCOMPARE(::notes(result), QStringList{note});
}

void TestFat32CraftedVolume::escaped_e5_in_a_folder_name() {
    CraftedVolume v;
    // The folder is live: 0x05 stands for 0xE5, which is σ in code page 437. Taken for deleted, it
    // would not be entered; taken literally, the path would begin with a control character.
    v.entry(2, 0,
            "\x05"
            "UB        ",
            kDir, 3, 0);
    v.set_fat(3, 0x0FFFFFFF);
    dots(v, 3, 0);
    v.entry(3, 2, deleted("ILE    TXT"), kFile, 10, 1);
    QCOMPARE(paths(scan(v)), QStringList{QString::fromUtf8("\\σUB\\?ILE.TXT")});
}

QTEST_GUILESS_MAIN(TestFat32CraftedVolume)
#include "test_fat32_crafted_volume.moc"
