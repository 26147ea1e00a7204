// Whole exFAT volumes made by mkfs.exfat, then damaged the way a failing stick or a hostile
// image would be: the scan ends, refuses with its code, or says what it left out.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

#include "fat32/exfat_boot_sector.h"
#include "fat32/exfat_entry_set.h"
#include "fat32/exfat_error.h"
#include "fat32/exfat_meta.h"
#include "fat32/exfat_restore.h"
#include "fat32/exfat_scan.h"
#include "fat32/exfat_volume.h"
#include "fat32/memory_disk_reader.h"

namespace {

// memcpy keeps the read legal at an unaligned offset. The bytes are taken in the host's order,
// which matches exFAT's little-endian fields on a little-endian machine. The caller makes sure
// that at + 4 lies within the array.
std::uint32_t le32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void put32(QByteArray& b, qsizetype at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A deleted file entry set (file, stream, one name entry) as the driver leaves it.
QByteArray deleted_set(const std::u16string& name, std::uint32_t cluster, std::uint32_t size,
                       bool directory) {
    // Three 32-byte entries, zeroed first, so the upper halves of the 8-byte size fields stay 0
    // when 4 bytes are copied into them below. The name has to fit one name entry: at most 15
    // UTF-16 units.
    QByteArray set(3 * 32, '\0');
    auto* d = reinterpret_cast<std::uint8_t*>(set.data());
    d[0] = 0x85;
    // The file entry is followed by two secondary entries, the stream and the name.
    d[1] = 2;
    d[4] = directory ? 0x10 : 0x20;
    d[32] = 0xC0;
    // Bit 0 says the entry has an allocation, bit 1 that no FAT chain describes it. The data then
    // lies in consecutive clusters from the first one on.
    d[33] = 0x03;
    d[35] = static_cast<std::uint8_t>(name.size());
    const std::uint16_t hash = fat32::exfat_name_hash(name, fat32::ExfatUpcase());
    std::memcpy(d + 36, &hash, 2);
    // The size goes in twice: here as the valid data length, at byte 56 as the data length. A test
    // that wants them to differ patches byte 40 and seals the set again.
    std::memcpy(d + 40, &size, 4);
    std::memcpy(d + 52, &cluster, 4);
    std::memcpy(d + 56, &size, 4);
    d[64] = 0xC1;
    for (std::size_t u = 0; u < name.size() && u < 15; ++u) {
        std::memcpy(d + 66 + 2 * u, &name[u], 2);
    }
    // The checksum is taken while the three type bytes still carry the in-use bit 0x80. Deleting
    // clears that bit (0x85 becomes 0x05) and leaves the stored sum alone, so a deleted set
    // matches its sum only with the bits put back. Computing it after the next lines would give
    // another sum.
    const std::uint16_t sum = fat32::exfat_set_checksum(fat32::ByteView(d, 96), 3);
    std::memcpy(d + 2, &sum, 2);
    d[0] = 0x05;
    d[32] = 0x40;
    d[64] = 0x41;
    return set;
}

// The volume's geometry as its boot sector gives it.
struct Layout {
    // sector and cluster are sizes in bytes, heap and fat are byte offsets from the start of the
    // image, and root is a cluster number.
    qsizetype sector = 512, cluster = 0, heap = 0, fat = 0;
    std::uint32_t root = 0;
    // The heap's first cluster has number 2, so cluster 40 starts 38 clusters behind heap. c must
    // be at least 2, since the subtraction is unsigned.
    qsizetype cluster_at(std::uint32_t c) const { return heap + (c - 2) * cluster; }
};

Layout layout_of(const QByteArray& image) {
    Layout l;
    // Both size fields are powers of two: shifts of 9 and 3 give 512-byte sectors and 512 << 3 =
    // 4096-byte clusters. The FAT and heap offsets are stored in sectors, so they can be scaled
    // once the sector size is known.
    l.sector = qsizetype{1} << static_cast<std::uint8_t>(image[108]);
    l.cluster = l.sector << static_cast<std::uint8_t>(image[109]);
    l.fat = le32(image, 80) * l.sector;
    l.heap = le32(image, 88) * l.sector;
    l.root = le32(image, 96);
    return l;
}

// Seals the main boot region again after a change, as a writer would.
void reseal(QByteArray& image, qsizetype region) {
    // The twelfth sector of a boot region repeats the checksum of the eleven before it, 128 times
    // in 512 bytes. For region 0 that is bytes 5632 to 6143. The layout is fixed to 512-byte
    // sectors here.
    const auto* r = reinterpret_cast<const std::uint8_t*>(image.constData() + region);
    const std::uint32_t sum = fat32::exfat_boot_checksum(r, 512);
    for (qsizetype at = 0; at < 512; at += 4) {
        put32(image, region + 11 * 512 + at, sum);
    }
}

// The index of the root directory's first free entry.
qsizetype free_root_entry(const QByteArray& image, const Layout& l) {
    // The result is a byte offset into the image, not an entry number. A type byte of 0 ends an
    // exFAT directory. The loop has no other stop, so it relies on a fresh root with a free entry
    // in its first cluster.
    for (qsizetype at = l.cluster_at(l.root);; at += 32) {
        if (image[at] == 0) {
            return at;
        }
    }
}

// Remembers where each read of the volume starts and how much it asks for.
class RecordingReader : public fat32::MemoryDiskReader {
  public:
    using MemoryDiskReader::MemoryDiskReader;
    // The request is noted before it is served, so a read that runs past the image's end appears
    // with the size asked for, not the size delivered.
    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        asked.append({qint64(offset), qint64(count)});
        return MemoryDiskReader::read(offset, buf, count);
    }
    QList<QPair<qint64, qint64>> asked;
};

}  // namespace

// Each test damages its own copy of one fresh volume, so the tests don't depend on their order. Qt
// Test pairs a test with the function of the same name ending in _data and runs it once per row.
class TestExfatHostileVolumes : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Filled once by initTestCase. Copies share its bytes until they are first written to, and
    // then detach, so the original stays as mkfs.exfat left it.
    QByteArray fresh_;

  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("mkfs.exfat", {"/usr/sbin", "/sbin"}).isEmpty()) {
            // A skip in initTestCase skips the whole test class, so no test runs with an empty
            // fresh_.
            QSKIP("mkfs.exfat (exfatprogs) is not installed; skipped");
        }
        const QString image = dir_.filePath("fresh.img");
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(8 * 1024 * 1024));
        // Closed before mkfs.exfat works on the image, and opened again afterwards to read what
        // the tool wrote.
        f.close();
        QCOMPARE(
            QProcess::execute(QStandardPaths::findExecutable("mkfs.exfat", {"/usr/sbin", "/sbin"}),
                              {"-c", "4096", image}),
            0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        fresh_ = f.readAll();
    }

    void damaged_volumes_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("error");  // 0: the scan ends with rows
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("notes");
        using N = fat32::ExfatNoteCode;
        // Two rows are the baseline: a.txt and b.txt are planted in every case, and the other
        // expectations are measured against them.
        QTest::newRow("two deleted files") << "files" << 0 << 2 << QList<int>{};
        QTest::newRow("main boot region fails its checksum")
            << "main boot" << 0 << 2 << QList<int>{int(N::backup_boot)};
        QTest::newRow("both boot regions fail") << "both boots" << 3 << 0 << QList<int>{};
        QTest::newRow("no exFAT signature") << "signature" << 2 << 0 << QList<int>{};
        QTest::newRow("cluster shift too large, sealed") << "shift" << 4 << 0 << QList<int>{};
        QTest::newRow("heap past the volume, sealed") << "heap" << 4 << 0 << QList<int>{};
        QTest::newRow("image ends behind the boot regions") << "cut" << 6 << 0 << QList<int>{};
        QTest::newRow("no bitmap entry") << "bitmap" << 8 << 0 << QList<int>{};
        QTest::newRow("up-case table checksum wrong")
            << "upcase" << 0 << 2 << QList<int>{int(N::upcase_fallback)};
        QTest::newRow("root chain runs into itself") << "root loop" << 0 << 2 << QList<int>{};
        QTest::newRow("deleted folder on a cluster in use")
            << "folder in use" << 0 << 2 << QList<int>{};
        QTest::newRow("deleted folder holding itself") << "folder loop" << 0 << 3 << QList<int>{};
        QTest::newRow("deleted folder of garbage") << "folder garbage" << 0 << 2 << QList<int>{};
        QTest::newRow("name entry taken by a newer set")
            << "name taken" << 0 << 2 << QList<int>{int(N::name_unproven)};
        QTest::newRow("row limit") << "row limit" << 0 << 1 << QList<int>{int(N::rows_full)};
    }

    void damaged_volumes() {
        QFETCH(QString, damage);
        QFETCH(int, error);
        QFETCH(int, rows);
        QFETCH(QList<int>, notes);
        QByteArray image = fresh_;
        const Layout l = layout_of(image);
        const qsizetype free = free_root_entry(image, l);
        // Two deleted files in clusters nobody holds.
        image.replace(free, 96, deleted_set(u"a.txt", 20, 100, false));
        // A set is 96 bytes long and replaces 96 bytes, so the image keeps its size and nothing
        // behind it moves. The second set follows the first directly, and a third can start at
        // more.
        image.replace(free + 96, 96, deleted_set(u"b.txt", 21, 100, false));
        const qsizetype more = free + 192;
        fat32::ScanLimits limits;
        if (damage == "main boot") {
            // XOR with a nonzero value changes the byte whatever it held. Byte 200 belongs to the
            // boot code, so the geometry stays right and the checksum alone is broken.
            image[200] = static_cast<char>(image[200] ^ 0x55);
        } else if (damage == "both boots") {
            image[200] = static_cast<char>(image[200] ^ 0x55);
            // The backup boot region starts at sector 12, byte 6144. With both sums broken there
            // is nothing to fall back on.
            image[12 * 512 + 200] = static_cast<char>(image[12 * 512 + 200] ^ 0x55);
        } else if (damage == "signature") {
            // The name field in bytes 3 to 10 is overwritten in the main region only. The volume
            // is still expected to be refused, although the backup region is intact.
            std::memset(image.data() + 3, 'X', 8);
        } else if (damage == "shift" || damage == "heap") {
            // Both regions get the same bad value and a matching checksum. Otherwise the checksum
            // test would answer first, or the backup would step in, and the geometry check would
            // not be reached.
            for (const qsizetype region : {qsizetype{0}, qsizetype{12 * 512}}) {
                if (damage == "shift") {
                    // With 512-byte sectors this claims clusters of 2^(9 + 20) bytes, 512 MiB,
                    // where exFAT allows at most 32 MiB.
                    image[region + 109] = 20;
                } else {
                    // The cluster count becomes 16,777,215. At 4096 bytes each that is about 64
                    // GiB of heap on an 8 MiB volume.
                    put32(image, region + 92, 0x00FFFFFF);
                }
                reseal(image, region);
            }
        } else if (damage == "cut") {
            // 24 sectors are the two boot regions of 12 each. Both stay valid, but the FAT and the
            // heap they point to are gone.
            image.truncate(24 * 512);
        } else if (damage == "bitmap") {
            for (qsizetype at = l.cluster_at(l.root); at < free; at += 32) {
                if (static_cast<std::uint8_t>(image[at]) == 0x81) {
                    // Clearing the in-use bit turns the allocation bitmap's entry 0x81 into an
                    // unused one, while the bitmap itself stays in the heap.
                    image[at] = 0x01;
                }
            }
        } else if (damage == "upcase") {
            for (qsizetype at = l.cluster_at(l.root); at < free; at += 32) {
                if (static_cast<std::uint8_t>(image[at]) == 0x82) {
                    // Byte 4 begins the checksum stored in the up-case table's entry. One flipped
                    // bit makes it disagree with a table that is itself unchanged.
                    image[at + 4] = static_cast<char>(image[at + 4] ^ 1);
                }
            }
        } else if (damage == "root loop") {
            // The root's FAT entry names the root's own cluster. Following it without a check for
            // visited clusters would not end, or would list the same two files again.
            put32(image, l.fat + 4 * l.root, l.root);
        } else if (damage == "folder in use") {
            // The root's own cluster is allocated: never read as the deleted folder.
            image.replace(more, 96, deleted_set(u"old", l.root, 4096, true));
        } else if (damage == "folder loop") {
            image.replace(more, 96, deleted_set(u"old", 30, 4096, true));
            // Cluster 30 holds the deleted folder, and its first set names cluster 30 again.
            // Behind it lies c.txt, the third row expected: the scan must go into the folder once,
            // find that file, and not go in again.
            image.replace(l.cluster_at(30), 96, deleted_set(u"old", 30, 4096, true));
            image.replace(l.cluster_at(30) + 96, 96, deleted_set(u"c.txt", 22, 100, false));
        } else if (damage == "folder garbage") {
            image.replace(more, 96, deleted_set(u"old", 30, 4096, true));
            // Every 32-byte slot now begins with 0x05, the type of a deleted file entry, so the
            // cluster offers 128 candidates. None may become a row.
            std::memset(image.data() + l.cluster_at(30), 0x05, 4096);
        } else if (damage == "name taken") {
            // The third entry of a.txt's set now has the type of a file in use. The stream entry
            // before it survives, so the row still has its cluster and size but no name, and b.txt
            // behind it must still be found.
            image[free + 64] = char(0x85);
        } else if (damage == "row limit") {
            limits.max_rows = 1;
        }
        fat32::MemoryDiskReader disk(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                     static_cast<std::size_t>(image.size()));
        // Both ways out check error: a scan that returns where a refusal was expected fails at the
        // first comparison, and a refusal is compared by its code below.
        try {
            const fat32::ExfatScanResult found = fat32::scan_exfat_deleted(disk, 0, 0, limits);
            QCOMPARE(error, 0);
            QCOMPARE(int(found.rows.size()), rows);
            QList<int> codes;
            for (const fat32::ExfatNote& n : found.notes) {
                codes << int(n.code);
            }
            // The comparison covers the order and number of the notes, so an extra or repeated
            // note fails as well.
            QCOMPARE(codes, notes);
            if (damage == "name taken") {
                // Named by nothing the entries prove: "?" and the first cluster.
                QCOMPARE(QString::fromStdString(found.rows[0].name), QStringLiteral("?20"));
                QCOMPARE(QString::fromStdString(found.rows[0].type), QString());
                QVERIFY(QString::fromStdString(found.rows[0].source).endsWith("|proof=2"));
            }
        } catch (const fat32::ExfatError& e) {
            QCOMPARE(int(e.code()), error);
        }
    }

    // A file without NoFatChain comes back from its FAT chain while that is whole, and from
    // consecutive clusters (not exact) once the chain is cleared, cut or runs into itself.
    void chained_files_restore_from_their_chain_data() {
        QTest::addColumn<QString>("fat");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QList<int>>("clusters");  // whose bytes the restore gives, in order
        QTest::newRow("whole chain, second part further on")
            << "40 45" << true << QList<int>{40, 45};
        QTest::newRow("chain cleared on delete") << "" << false << QList<int>{40, 41};
        QTest::newRow("chain one short") << "40" << false << QList<int>{40, 41};
        QTest::newRow("chain into itself") << "40 40" << false << QList<int>{40, 41};
    }

    void chained_files_restore_from_their_chain() {
        QFETCH(QString, fat);
        QFETCH(bool, exact);
        QFETCH(QList<int>, clusters);
        QByteArray image = fresh_;
        const Layout l = layout_of(image);
        // 6000 bytes take two clusters of 4096: the first whole, and 1904 bytes of the second.
        QByteArray set = deleted_set(u"chained.bin", 40, 6000, false);
        set[33] = 0x01;  // allocation possible, FAT chain
        // Changing the flags made the stored sum stale. It is computed again over a copy with the
        // in-use bits put back, as deleted_set does. The old sum in bytes 2 and 3 does no harm,
        // because the exFAT checksum leaves those two bytes out.
        const std::uint16_t sum = [&set] {
            QByteArray live = set;
            live[0] = char(0x85);
            live[32] = char(0xC0);
            live[64] = char(0xC1);
            return fat32::exfat_set_checksum(
                fat32::ByteView(reinterpret_cast<const std::uint8_t*>(live.constData()), 96), 3);
        }();
        std::memcpy(set.data() + 2, &sum, 2);
        image.replace(free_root_entry(image, l), 96, set);
        // Each cluster gets its own letter, 40 an A, 41 a B, up to 45 an F, so the restored bytes
        // show which clusters they came from.
        for (int c = 40; c < 46; ++c) {
            image.replace(l.cluster_at(c), 4096, QByteArray(4096, char('A' + c - 40)));
        }
        const QStringList chain = fat.split(' ', Qt::SkipEmptyParts);
        for (int i = 0; i < chain.size(); ++i) {
            // Each cluster named in the row links to the one after it. For "40 45", entry 40 gets
            // 45 and entry 45 the end mark 0xFFFFFFFF. For "40 40", entry 40 is written twice with
            // 40 and loops. An empty row leaves the FAT as it was.
            const std::uint32_t next =
                i + 1 < chain.size()
                    ? chain[i + 1].toUInt()
                    : (chain.size() == 2 && chain[0] == chain[1] ? 40u : 0xFFFFFFFFu);
            put32(image, l.fat + 4 * chain[i].toUInt(), next);
        }
        if (fat == "40") {
            put32(image, l.fat + 4 * 40, 0);
        }
        fat32::MemoryDiskReader disk(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                     static_cast<std::size_t>(image.size()));
        const fat32::ExfatScanResult found = fat32::scan_exfat_deleted(disk, 0, 0);
        QCOMPARE(int(found.rows.size()), 1);
        const auto meta = fat32::parse_exfat_meta(found.rows[0].source);
        // The restore works from the row's source text alone, so the cleared flag has to survive
        // the trip through it.
        QVERIFY(meta && !meta->no_fat_chain);
        QByteArray bytes;
        const fat32::ExfatRestoreResult r = fat32::restore_exfat_file(
            disk, *meta, [&bytes](const char* d, std::size_t n) { bytes.append(d, qsizetype(n)); });
        QCOMPARE(r.exact, exact);
        // Holds for the inexact rows too: falling back to consecutive clusters still delivers all
        // 6000 bytes, and exact alone tells that the place was assumed.
        QVERIFY(r.bytes.complete);
        QByteArray want = QByteArray(4096, char('A' + clusters[0] - 40)) +
                          QByteArray(6000 - 4096, char('A' + clusters[1] - 40));
        QCOMPARE(bytes, want);
    }

    // Past ValidDataLength a file reads as zeros, whatever its clusters still hold.
    void bytes_past_the_valid_length_are_zeros() {
        QByteArray image = fresh_;
        const Layout l = layout_of(image);
        QByteArray set = deleted_set(u"grown.bin", 40, 6000, false);
        const std::uint32_t valid = 100;
        // Only the valid length at byte 40 shrinks to 100. The data length at byte 56 stays 6000,
        // and the set is sealed again below.
        std::memcpy(set.data() + 40, &valid, 4);
        QByteArray live = set;
        live[0] = char(0x85);
        live[32] = char(0xC0);
        live[64] = char(0xC1);
        const std::uint16_t sum = fat32::exfat_set_checksum(
            fat32::ByteView(reinterpret_cast<const std::uint8_t*>(live.constData()), 96), 3);
        std::memcpy(set.data() + 2, &sum, 2);
        image.replace(free_root_entry(image, l), 96, set);
        // Both clusters of the file are filled, so a byte taken from the disk past the first 100
        // would show up as an x.
        image.replace(l.cluster_at(40), 8192, QByteArray(8192, 'x'));
        fat32::MemoryDiskReader disk(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                     static_cast<std::size_t>(image.size()));
        const fat32::ExfatScanResult found = fat32::scan_exfat_deleted(disk, 0, 0);
        QCOMPARE(int(found.rows.size()), 1);
        const auto meta = fat32::parse_exfat_meta(found.rows[0].source);
        QVERIFY(meta && meta->valid_size == valid);
        QByteArray bytes;
        fat32::restore_exfat_file(
            disk, *meta, [&bytes](const char* d, std::size_t n) { bytes.append(d, qsizetype(n)); });
        QCOMPARE(bytes, QByteArray(100, 'x') + QByteArray(5900, '\0'));
    }

    // A row whose first cluster lies outside the heap is listed, judged overwritten, and its
    // restore refused; a row from another volume is refused before anything is read.
    void rows_the_restore_refuses() {
        QByteArray image = fresh_;
        const Layout l = layout_of(image);
        image.replace(free_root_entry(image, l), 96,
                      deleted_set(u"far.bin", 0xFFFFFFF0u, 5000, false));
        fat32::MemoryDiskReader disk(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                     static_cast<std::size_t>(image.size()));
        const fat32::ExfatScanResult found = fat32::scan_exfat_deleted(disk, 0, 0);
        QCOMPARE(int(found.rows.size()), 1);
        QCOMPARE(found.rows[0].estimate, fat32::RecoveryEstimate::overwritten);
        auto meta = fat32::parse_exfat_meta(found.rows[0].source);
        QVERIFY(meta);
        // Gives the refusal's code, or 0 when the restore went through, so a missing refusal fails
        // the comparison too.
        const auto code_of = [&disk](const fat32::ExfatRowMeta& m) {
            try {
                fat32::restore_exfat_file(disk, m, [](const char*, std::size_t) {});
            } catch (const fat32::ExfatError& e) {
                return int(e.code());
            }
            return 0;
        };
        QCOMPARE(code_of(*meta), int(fat32::ExfatErrorCode::invalid_first_cluster));
        fat32::ExfatRowMeta other = *meta;
        // The copy keeps the bad first cluster and differs in one bit of the serial. Getting
        // volume_mismatch rather than invalid_first_cluster shows that the volume is checked
        // before the cluster.
        other.serial ^= 1;
        QCOMPARE(code_of(other), int(fat32::ExfatErrorCode::volume_mismatch));
    }

    // A root grown into two more clusters at the heap's end: one request per run of
    // consecutive clusters, the same bytes as cluster by cluster, and an image that ends
    // inside the run keeps what lay before its end.
    void root_read_by_runs_data() {
        QTest::addColumn<qint64>("cut");  // bytes of the last cluster left; -1: whole image
        QTest::newRow("whole image") << qint64(-1);
        QTest::newRow("image ends inside the run") << qint64(1000);
    }

    void root_read_by_runs() {
        QFETCH(qint64, cut);
        QByteArray image = fresh_;
        const Layout l = layout_of(image);
        const std::uint32_t count = le32(image, 92);
        // Clusters are numbered from 2, so the last number is count + 1. A heap of 1000 clusters
        // ends with 1000 and 1001.
        const std::uint32_t x = count;  // the heap's last two clusters: count and count + 1
        // The chain becomes root, x, x + 1, end. Only the last two are neighbours, which gives one
        // run of one cluster and one run of two.
        put32(image, l.fat + 4 * l.root, x);
        put32(image, l.fat + 4 * x, x + 1);
        put32(image, l.fat + 4 * (x + 1), 0xFFFFFFFFu);
        image.replace(l.cluster_at(x), l.cluster, QByteArray(l.cluster, 'A'));
        image.replace(l.cluster_at(x + 1), l.cluster, QByteArray(l.cluster, 'B'));
        if (cut >= 0) {
            image.truncate(l.cluster_at(x + 1) + cut);
        }
        // mid stops at the end of the image, so the same expression fits both rows: 12,288 bytes
        // for the whole image, and 4096 + 4096 + 1000 = 9192 for the cut one.
        QByteArray expected =
            image.mid(l.cluster_at(l.root), l.cluster) + image.mid(l.cluster_at(x), 2 * l.cluster);
        RecordingReader disk(reinterpret_cast<const std::uint8_t*>(image.constData()),
                             std::size_t(image.size()));
        const fat32::ExfatVolume v = fat32::ExfatVolume::open(disk, 0, 2 * 1024 * 1024);
        QCOMPARE(v.root_clusters(), (std::vector<std::uint32_t>{l.root, x, x + 1}));
        const auto& root = v.root_bytes();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(root.data()), qsizetype(root.size())),
                 expected);
        QList<QPair<qint64, qint64>> root_reads;
        // Reads that start elsewhere, such as those of the boot region, are left out. A separate
        // read of x + 1 would be kept as a third entry and fail the comparison below.
        for (const auto& read : disk.asked) {
            for (const std::uint32_t c : {l.root, x, x + 1}) {
                if (read.first == l.cluster_at(c)) {
                    root_reads.append(read);
                }
            }
        }
        // The second request is for two full clusters even when the image ends inside them,
        // because the reader notes what was asked.
        QCOMPARE(root_reads, (QList<QPair<qint64, qint64>>{{l.cluster_at(l.root), l.cluster},
                                                           {l.cluster_at(x), 2 * l.cluster}}));
    }
};

// Runs the tests under a QCoreApplication, without a display. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExfatHostileVolumes)
#include "test_exfat_hostile_volumes.moc"
