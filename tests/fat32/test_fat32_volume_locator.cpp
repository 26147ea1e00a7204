// Where the FAT32 volumes of a disk image lie, from tables made by sfdisk and sgdisk, and
// what zelm-fat32 scan does with none, one or several of them.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

#include "fat32/memory_disk_reader.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/volume_locator.h"
#include "tests/support/mtools_volume.h"

namespace {

// These tests build 100 MiB disk images with real partition tools, place FAT32 volumes in them,
// and check both the locator's offsets and what the command-line scan prints. The layout name in a
// row selects the table and volumes that make_disk writes; the image stays in the shared temporary
// directory, so both table-driven tests can use it. A row is skipped when make_disk returns an
// empty name. One further test builds its disk in memory with the CRC and byte helpers and needs
// no tools. Volumes start on whole MiB, which the copying step relies on.
constexpr qint64 kMiB = 1024 * 1024;

// Succeeds only if the program ends normally with code 0 within 60 seconds. A program that cannot
// start also gives false, so callers treat a missing tool and a failing one alike. Closing the
// write channel signals end of input, which sfdisk needs when it reads its table from there.
bool run_tool(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A FAT32 volume of 36 MiB holding one deleted file, name, put at byte at of disk.
void place_volume(const QString& disk, const QString& scratch, qint64 at, const QString& name) {
    MtoolsVolume::Options options;
    options.volume_mib = 36;
    MtoolsVolume volume(scratch, options);
    volume.put(QByteArray(100, 'x'), "/" + name);
    volume.delete_files({"/" + name});
    // With 1 MiB blocks, seek counts in MiB, so byte 52428800 becomes seek=50; an offset that is
    // not a multiple of kMiB would be rounded down. Without conv=notrunc, dd would cut off the
    // rest of the image.
    QVERIFY(run_tool("dd", {"if=" + scratch, "of=" + disk, "bs=1M",
                            "seek=" + QString::number(at / kMiB), "conv=notrunc", "status=none"}));
    // The next volume of the same disk is built under this path again.
    QFile::remove(scratch);
}

// The reflected CRC-32 that GPT uses, computed bit by bit, with the register inverted at the start
// and the end. Empty input gives 0, since the two inversions cancel.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes) {
        // Without the cast, a byte of 0x80 or more could be sign-extended and disturb the upper 24
        // bits.
        crc ^= static_cast<unsigned char>(b);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes little-endian, the byte order of MBR and GPT fields: the value 92 becomes 5C 00 00 00.
// The four bytes from at on must already exist in the array.
void put32(QByteArray& bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

class TestFat32VolumeLocator : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void volumes_data();
    void volumes();
    void gpt_without_entries();
    void scan_chooses_data();
    void scan_chooses();

  private:
    // Makes the disk of a layout; an empty name when a tool is missing.
    QString make_disk(const QString& layout);

    // Lives as long as the test object, so images outlast a single slot and are removed at the
    // end.
    QTemporaryDir dir_;
};

void TestFat32VolumeLocator::initTestCase() {
    QVERIFY(dir_.isValid());
}

QString TestFat32VolumeLocator::make_disk(const QString& layout) {
    // The layout is copied first because replace changes the string in place; "stale gpt" becomes
    // stale_gpt.img.
    const QString disk = dir_.filePath(QString(layout).replace(' ', '_') + ".img");
    if (QFile::exists(disk)) {
        return disk;
    }
    const QString scratch = dir_.filePath("volume.img");
    if (!run_tool("truncate", {"-s", "100M", disk})) {
        return {};
    }
    QByteArray table;
    if (layout == "logical") {
        // An extended partition from 1 MiB; its one logical partition starts at 2 MiB.
        table = "label: dos\nstart=2048, size=190000, type=5\nstart=4096, size=81920, type=c\n";
    } else if (layout == "protective") {
        // One partition of type EE covers the disk from sector 1, as in front of a GPT, but no GPT
        // is written.
        table = "label: dos\nstart=1, type=ee\n";
    } else if (layout == "two" || layout == "stale gpt") {
        // Sectors are 512 bytes: 2048 is 1 MiB and 102400 is 50 MiB. A size of 81920 sectors is 40
        // MiB, enough for a 36 MiB volume. These starts must agree with the offsets passed to
        // place_volume below.
        table = layout == "two" ? "label: dos\nstart=2048, size=81920, type=c\n"
                                  "start=102400, size=81920, type=c\n"
                                : "label: dos\nstart=102400, size=81920, type=c\n";
    }
    if (!run_tool("sfdisk", {"-q", "--wipe", "never", disk}, table)) {
        return {};
    }
    if (layout == "logical") {
        place_volume(disk, scratch, 2 * kMiB, "LOGICAL.TXT");
    } else if (layout == "protective") {
        // No table entry points at this volume, so a scan reaches it only when given the offset.
        place_volume(disk, scratch, 1 * kMiB, "HIDDEN.TXT");
    } else if (layout == "two") {
        place_volume(disk, scratch, 1 * kMiB, "FIRST.TXT");
        place_volume(disk, scratch, 50 * kMiB, "SECOND.TXT");
    } else if (layout == "stale gpt") {
        // A GPT left from an earlier life of the disk names the old volume at 1 MiB; its
        // header no longer passes its CRC. The MBR names the volume in use at 50 MiB.
        const QString old = dir_.filePath("old-gpt.img");
        // The GPT is made in a separate file because sgdisk also writes a protective MBR, which
        // would replace the table sfdisk has just made.
        if (!run_tool("truncate", {"-s", "100M", old}) ||
            !run_tool("sgdisk", {"-n", "1:2048:+40M", "-t", "1:0700", old})) {
            return {};
        }
        QFile file(disk);
        // Sectors 1 to 33 are the GPT header and its 32 sectors of entries (128 entries of 128
        // bytes); sector 0, the MBR, stays untouched. The byte then overwritten, at 40 in the
        // header, is covered by the header's CRC, so the stored CRC no longer matches.
        if (!run_tool("dd", {"if=" + old, "of=" + disk, "bs=512", "skip=1", "seek=1", "count=33",
                             "conv=notrunc", "status=none"}) ||
            !file.open(QIODevice::ReadWrite) || !file.seek(512 + 40) ||
            file.write("\x01", 1) != 1) {
            return {};
        }
        // Closing flushes the changed byte to the image before dd writes to the same file.
        file.close();
        place_volume(disk, scratch, 1 * kMiB, "OLD.TXT");
        place_volume(disk, scratch, 50 * kMiB, "NEW.TXT");
    }
    return disk;
}

void TestFat32VolumeLocator::volumes_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<bool>("protective");
    QTest::newRow("logical partition in an extended one")
        << "logical" << QList<qint64>{2 * kMiB} << false;
    QTest::newRow("protective MBR without a GPT") << "protective" << QList<qint64>{} << true;
    QTest::newRow("two FAT32 partitions") << "two" << QList<qint64>{1 * kMiB, 50 * kMiB} << false;
    QTest::newRow("stale GPT beside a valid MBR")
        << "stale gpt" << QList<qint64>{50 * kMiB} << false;
}

void TestFat32VolumeLocator::volumes() {
    QFETCH(QString, layout);
    QFETCH(QList<qint64>, offsets);
    QFETCH(bool, protective);
    const QString disk = make_disk(layout);
    if (disk.isEmpty()) {
        QSKIP("sfdisk, sgdisk or truncate is missing or failed");
    }
    const auto reader = fat32::open_image_file(disk.toStdString());
    const fat32::LocatedVolumes located = fat32::find_fat32_volumes(*reader);
    QList<qint64> got;
    for (const std::uint64_t offset : located.offsets) {
        got << static_cast<qint64>(offset);
    }
    // The order counts too: the volume at 1 MiB must come before the one at 50 MiB, as --partition
    // numbers them.
    QCOMPARE(got, offsets);
    // True for all four layouts, including the protective one, where a table exists although no
    // volume is found.
    QVERIFY(located.partition_table);
    QCOMPARE(located.protective_without_gpt, protective);
}

void TestFat32VolumeLocator::gpt_without_entries() {
    // A protective MBR and a GPT header, CRCs right, that lists no entry at all.
    QByteArray disk(64 * 512, '\0');
    // The first MBR partition entry begins at byte 446, with its type at +4 and its first sector
    // at +8. The bytes 55 AA at 510 mark the sector as an MBR.
    disk[446 + 4] = static_cast<char>(0xEE);
    put32(disk, 446 + 8, 1);
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    QByteArray header(92, '\0');
    std::memcpy(header.data(), "EFI PART", 8);
    put32(header, 8, 0x00010000);
    put32(header, 12, 92);
    put32(header, 72, 2);    // entries at LBA 2
    put32(header, 80, 0);    // none of them
    put32(header, 84, 128);  // of 128 bytes
    put32(header, 88, crc32(QByteArray()));
    // This comes last because the CRC covers all 92 header bytes, with its own field at 16 counted
    // as zero. Setting another field afterwards would make it wrong.
    put32(header, 16, crc32(header));
    disk.replace(512, header.size(), header);
    fat32::MemoryDiskReader reader(reinterpret_cast<const std::uint8_t*>(disk.constData()),
                                   static_cast<std::size_t>(disk.size()));
    const fat32::LocatedVolumes located = fat32::find_fat32_volumes(reader);
    QVERIFY(located.offsets.empty());
    QVERIFY(located.partition_table);
    // A valid GPT with no entries is still a GPT, so this flag stays false, unlike in the
    // protective layout above.
    QVERIFY(!located.protective_without_gpt);
}

void TestFat32VolumeLocator::scan_chooses_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("rows");  // names of the rows, comma-separated
    QTest::addColumn<QString>("err");
    // The offsets are 1 MiB and 50 MiB in bytes. The note goes to standard error even when the
    // scan succeeds, which keeps the rows on standard output free of it.
    const QString both = "FAT volumes on this disk: 1 at byte 1048576, 2 at byte 52428800; ";
    QTest::newRow("protective MBR without a GPT") << "protective" << QStringList() << 1 << ""
                                                  << "no FAT volume found; give --offset\n";
    QTest::newRow("the volume behind it, by --offset")
        << "protective" << QStringList{"--offset", "1048576"} << 0 << "?IDDEN.TXT"
        << "";
    QTest::newRow("logical partition") << "logical" << QStringList() << 0 << "?OGICAL.TXT"
                                       << "";
    QTest::newRow("two volumes: the first, and a note")
        << "two" << QStringList() << 0 << "?IRST.TXT"
        << both + "this scan reads 1 (--partition N reads another).\n";
    QTest::newRow("two volumes: --partition 2")
        << "two" << QStringList{"--partition", "2"} << 0 << "?ECOND.TXT"
        << both + "this scan reads 2 (--partition N reads another).\n";
    QTest::newRow("two volumes: --partition 3")
        << "two" << QStringList{"--partition", "3"} << 1 << ""
        << "no FAT volume 3: 2 found; give --partition 1 to 2\n";
    // The two options exclude each other. This is a usage error with exit code 2, while a volume
    // that cannot be found gives 1.
    QTest::newRow("--partition with --offset")
        << "two" << QStringList{"--partition", "1", "--offset", "0"} << 2 << ""
        << "usage: zelm-fat32 scan SOURCE [--offset BYTES | --partition N] [--disk N] "
           "[--estimate] [--short-names]\n";
    // Both volumes are really on the disk, so a scan that trusted the damaged GPT would list
    // ?LD.TXT instead.
    QTest::newRow("stale GPT: the MBR's volume") << "stale gpt" << QStringList() << 0 << "?EW.TXT"
                                                 << "";
}

void TestFat32VolumeLocator::scan_chooses() {
    QFETCH(QString, layout);
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, rows);
    QFETCH(QString, err);
    const QString disk = make_disk(layout);
    if (disk.isEmpty()) {
        QSKIP("sfdisk, sgdisk or truncate is missing or failed");
    }
    QProcess process;
    process.start(ZELM_FAT32_CLI, QStringList{"scan", disk} + args);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), exit_code);
    // Compared in full, so a row with an empty err also proves that nothing was printed there.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), err);
    QStringList names;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        if (!line.isEmpty()) {
            // The name is the second TAB-separated field. Output without rows leaves the list
            // empty, which joins to the empty string that failing rows expect.
            names << line.section('\t', 1, 1);
        }
    }
    QCOMPARE(names.join(','), rows);
}

QTEST_GUILESS_MAIN(TestFat32VolumeLocator)
#include "test_fat32_volume_locator.moc"
