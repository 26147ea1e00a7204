// zelm-fat32 scan as a real process: exact output, exit codes and messages.
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "crafted_volume.h"
#include "sample_tree.h"
#include "tests/support/mtools_volume.h"

namespace {

// Starts the command-line tool as a child process and compares its standard output, standard error
// and exit code with exact expectations. run_scan launches the tool, feeds its input and gathers
// the three results in this struct. Volumes come from mtools where a real file system is wanted,
// and from CraftedVolume where single bytes have to be set by hand. Each test writes its images
// into its own temporary directory before the tool runs, and one test pipes the scan's output into
// a restore.
struct Run {
    // Stays -1 if the process does not start, times out or crashes, which matches none of the
    // expected codes.
    int exit_code = -1;
    QString out;
    QString err;
};

QByteArray sha256(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly)) {
        hash.addData(&file);
    }
    return hash.result();
}

// Puts "scan" in front of the arguments unless the first one is "restore", so an empty list still
// runs a bare "scan". value(0) gives an empty string for an empty list, where indexing would be
// out of range.
Run run_scan(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start(ZELM_FAT32_CLI, args.value(0) == "restore" ? args : QStringList{"scan"} + args);
    process.write(input);
    // Signals end of input; a child that reads its rows from standard input would otherwise wait
    // for more.
    process.closeWriteChannel();
    Run run;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.exit_code = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

class TestFat32ScanCli : public QObject {
    Q_OBJECT

  private slots:
    void prints_rows_data();
    void prints_rows();
    void exit_codes_data();
    void exit_codes();
    void control_characters_round_trip();
    void notes_go_to_standard_error();
};

void TestFat32ScanCli::prints_rows_data() {
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("disk");
    QTest::newRow("volume image, defaults") << 0ull << QStringList() << 0;
    QTest::newRow("volume image, short names") << 0ull << QStringList{"--short-names"} << 0;
    // The offset is given twice, as a number for building the volume and as text for the tool, and
    // the two must agree.
    QTest::newRow("partitioned disk image")
        << 1048576ull << QStringList{"--disk", "2", "--offset", "1048576"} << 2;
    QTest::newRow("partitioned disk image, short names")
        << 1048576ull << QStringList{"--short-names", "--disk", "2", "--offset", "1048576"} << 2;
}

void TestFat32ScanCli::prints_rows() {
    QFETCH(qulonglong, offset);
    QFETCH(QStringList, flags);
    QFETCH(int, disk);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("disk.img");
    MtoolsVolume volume(image, {512, 1, 40, offset});
    const QVector<ExpectedRow> expected =
        SampleTree::standard(40).build(volume, QDir(dir.filePath("src")));
    const QByteArray before = sha256(image);
    const Run run = run_scan(QStringList{image} + flags);
    QCOMPARE(sha256(image), before);
    // Checked before the exit code so that a failing run shows its message first.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exit_code, 0);
    // The path separators are the only characters of these rows that the scan escapes.
    QCOMPARE(run.out, SampleTree::scan_lines(expected, disk, offset, volume.geometry_fields(),
                                             flags.contains("--short-names"))
                          .replace("\\", "\\\\"));
}

// Exit code 2 goes with wrong arguments and prints the usage text, 1 with a source that cannot be
// scanned, and 0 with a finished scan even if it found nothing.
void TestFat32ScanCli::exit_codes_data() {
    // "{good}" is a valid empty volume, "{bad}" one with spc 0, "{short}" a 10-byte file.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("err");  // exact standard error; "*" + text: contains text
    const QString usage =
        "usage: zelm-fat32 scan SOURCE [--offset BYTES | --partition N] [--disk N] [--estimate] "
        "[--short-names]\n";
    QTest::newRow("no source") << QStringList() << 2 << usage;
    QTest::newRow("unknown flag") << QStringList{"{good}", "--fast"} << 2 << usage;
    QTest::newRow("offset not an integer") << QStringList{"{good}", "--offset", "1M"} << 2 << usage;
    QTest::newRow("negative offset") << QStringList{"{good}", "--offset", "-512"} << 2 << usage;
    QTest::newRow("offset without value") << QStringList{"{good}", "--offset"} << 2 << usage;
    QTest::newRow("disk not an integer") << QStringList{"{good}", "--disk", "1.5"} << 2 << usage;
    QTest::newRow("two sources") << QStringList{"{good}", "{good}"} << 2 << usage;
    QTest::newRow("empty volume") << QStringList{"{good}"} << 0 << "";
    QTest::newRow("missing image") << QStringList{"{missing}"} << 1 << "*No such file or directory";
    QTest::newRow("invalid geometry")
        << QStringList{"{bad}"} << 1 << "بنية FAT32 غير صالحة للبحث السريع.\n";
    // Real FAT16 and FAT12 volumes with one field spoilt: the text names the width the boot
    // sector shows, and plain FAT when the 16-bit layout cannot tell which.
    QTest::newRow("FAT16 without root entries")
        << QStringList{"{noroot16}"} << 1 << "بنية FAT16 غير صالحة للبحث السريع.\n";
    QTest::newRow("FAT12 without root entries")
        << QStringList{"{noroot12}"} << 1 << "بنية FAT12 غير صالحة للبحث السريع.\n";
    // The FAT width follows from the number of clusters, which cannot be computed when a cluster
    // has 0 sectors.
    QTest::newRow("FAT16 with spc 0")
        << QStringList{"{nospc16}"} << 1 << "بنية FAT غير صالحة للبحث السريع.\n";
    QTest::newRow("short boot sector")
        << QStringList{"{short}"} << 1 << "تعذر قراءة Boot Sector.\n";
    // The tool has to refuse the FIFO without waiting for a writer; a hang would end in the
    // timeout and exit code -1.
    QTest::newRow("FIFO") << QStringList{"{fifo}"} << 1 << "*not a regular file or a block device";
    QTest::newRow("directory") << QStringList{"{dir}"} << 1 << "*Is a directory";
    QTest::newRow("character device")
        << QStringList{"/dev/null"} << 1 << "*not a regular file or a block device";
    // A drive letter is a volume: the message names the disk and the image file instead.
    const QString letter_tail =
        " حرف محرك وليس قرصًا. المصدر هو القرص كله \\\\.\\PhysicalDriveN (N رقم القرص في "
        "«إدارة الأقراص» أو Get-Disk) أو ملف صورة.\n";
    QTest::newRow("drive letter") << QStringList{"E:"} << 1 << "E:" + letter_tail;
    QTest::newRow("drive root") << QStringList{"C:\\"} << 1 << "C:\\" + letter_tail;
    QTest::newRow("drive root, slash") << QStringList{"e:/"} << 1 << "e:/" + letter_tail;
    QTest::newRow("volume device path")
        << QStringList{"\\\\.\\E:"} << 1 << "\\\\.\\E:" + letter_tail;
    // More text follows the colon, so this is treated as an ordinary file name and gets the
    // system's error.
    QTest::newRow("a name that only starts like one")
        << QStringList{"E:x"} << 1 << "*No such file or directory";
    // 1099511627776 is 2^40, far past the end of the small image, so not even the boot sector can
    // be read.
    QTest::newRow("offset past the end")
        << QStringList{"{good}", "--offset", "1099511627776"} << 1 << "تعذر قراءة Boot Sector.\n";
}

// Creates the possible sources, replaces the placeholders in the arguments with their paths and
// runs the tool once.
void TestFat32ScanCli::exit_codes() {
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CraftedVolume good;
    good.save(dir.filePath("good.img"));
    CraftedVolume bad;
    // Byte 13 of the boot sector holds the sectors per cluster.
    bad.set_u8(13, 0);
    bad.save(dir.filePath("bad.img"));
    // Writes only the first 10 bytes of the good volume.
    good.save(dir.filePath("short.img"), 10);
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo.img")).constData(), 0600) == 0);
    QVERIFY(QDir(dir.path()).mkdir("dir.img"));
    // name, FAT width, boot-sector byte and how many bytes of it to zero
    const struct {
        const char* name;
        int bits;
        qint64 at;
        int bytes;
    } spoilt[] = {{"noroot16", 16, 17, 2}, {"noroot12", 12, 17, 2}, {"nospc16", 16, 13, 1}};
    // Two bytes at 17 are the number of root entries, which FAT12 and FAT16 need for their fixed
    // root; the byte at 13 is the sectors per cluster.
    for (const auto& volume : spoilt) {
        // Builds just the volume this row names, so a missing or unsuitable mkfs.fat skips these
        // rows and leaves the others running.
        if (!args.join(' ').contains(QString("{%1}").arg(volume.name))) {
            continue;
        }
        const QString image = dir.filePath(QString(volume.name) + ".img");
        try {
            MtoolsVolume::Options options;
            options.fat_bits = volume.bits;
            options.volume_mib = volume.bits == 12 ? 2 : 32;
            MtoolsVolume made(image, options);
        } catch (const std::exception& e) {
            QSKIP(qPrintable(
                QString("no FAT%1 volume from mkfs.fat here: %2").arg(volume.bits).arg(e.what())));
        }
        // The volume object ended with the try block, so the bytes are changed only after mtools
        // is done with the image.
        QFile f(image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(volume.at));
        QCOMPARE(f.write(QByteArray(volume.bytes, '\0')), qint64(volume.bytes));
    }
    for (QString& arg : args) {
        // "missing" gets a path like the others, but no file is created for it.
        for (const char* name : {"good", "bad", "short", "missing", "fifo", "dir", "noroot16",
                                 "noroot12", "nospc16"}) {
            arg.replace(QString("{%1}").arg(name), dir.filePath(QString(name) + ".img"));
        }
    }
    const Run run = run_scan(args);
    QCOMPARE(run.exit_code, exit_code);
    if (err.startsWith('*')) {
        QVERIFY2(run.err.contains(err.mid(1)), qPrintable(run.err));
    } else {
        QCOMPARE(run.err, err);
    }
    // Holds for the successful row too, since an empty volume has no deleted entries to print.
    QCOMPARE(run.out, QString());
}

void TestFat32ScanCli::control_characters_round_trip() {
    // Short names holding TAB, CR, LF, ESC, a backslash, DEL and NUL, as a hostile stick can.
    CraftedVolume v;
    // Slot 0 of cluster 2: an 11-byte name, the archive attribute, first cluster 10 and size 5.
    // The literal is split after \x1b because the D that follows is a hex digit and would be read
    // as part of the escape.
    v.entry(2, 0,
            std::string("\xE5\t\\\r\x1b"
                        "D  T\nT",
                        11),
            0x20, 10, 5);
    // A live folder whose entries are in cluster 3; its DEL must come out escaped in the path of
    // the file below it.
    v.entry(2, 1, std::string("SUB\x7f       ", 11), 0x10, 3, 0);
    // An end-of-chain mark, so the folder is a single cluster.
    v.set_fat(3, 0x0FFFFFFF);
    // The explicit length of 11 keeps the NUL; built from the literal alone, the string would stop
    // in front of it.
    v.entry(3, 0,
            std::string("\xE5"
                        "A\0B    TXT",
                        11),
            0x20, 11, 3);
    for (int i = 0; i < 5; ++i) {
        v.set_u8(v.cluster_offset(10) + i, static_cast<std::uint8_t>("hello"[i]));
    }
    for (int i = 0; i < 3; ++i) {
        v.set_u8(v.cluster_offset(11) + i, static_cast<std::uint8_t>("nul"[i]));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("names.img");
    v.save(image);

    const Run scan = run_scan({image});
    QCOMPARE(scan.exit_code, 0);
    // Filled in per row: %1 is the first cluster and %2 the size. The other values are the same
    // for both files.
    const QString meta =
        "\tFAT32 metadata|disk=0|offset=0|cluster=%1|size=%2|bps=512|spc=1|"
        "reserved=32|nfats=2|spf=8\n";
    // Tabs and newlines inside a name are printed as escapes, so they cannot be taken for column
    // or row ends. A backslash is doubled, whether it belongs to the name or separates folders,
    // which keeps the escaping reversible.
    QCOMPARE(scan.out, QString::fromUtf8("محذوف — مرشح\t?\\t\\\\\\r\\x1bD.T\\nT\t.t\\nt\t5\t"
                                         "\\\\?\\t\\\\\\r\\x1bD.T\\nT") +
                           meta.arg(10).arg(5) +
                           QString::fromUtf8("محذوف — مرشح\t?A\\x00B.TXT\t.txt\t3\t"
                                             "\\\\SUB\\x7f\\\\?A\\x00B.TXT") +
                           meta.arg(11).arg(3));

    const QString out = dir.filePath("out");
    // Feeds the scan's output unchanged to restore, which has to read the escaped rows back.
    const Run restore = run_scan({"restore", image, "--out", out}, scan.out.toUtf8());
    QCOMPARE(restore.exit_code, 0);
    // Characters unfit for a file name become underscores: the lost first letter, TAB, backslash,
    // CR and ESC give the five in front of D, and the newline gives the one in "T_T".
    QCOMPARE(restore.out, out + "/_____D.T_T\tcomplete\n" + out +
                              "/_A_B.TXT\tcomplete\nrestored: 2, incomplete: 0, errors: 0\n");
    QFile first(out + "/_____D.T_T");
    QVERIFY(first.open(QIODevice::ReadOnly));
    // The content shows that the cluster and size survived the trip through the text.
    QCOMPARE(first.readAll(), QByteArray("hello"));
    QFile second(out + "/_A_B.TXT");
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray("nul"));
}

void TestFat32ScanCli::notes_go_to_standard_error() {
    CraftedVolume v;
    v.entry(2, 0, "\xE5ILE    TXT", 0x20, 5, 10);
    v.set_u32(32, 0);  // no total sector count
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("no-size.img");
    // Saves 64 KiB of the volume, which is enough for the boot sector, the FATs and the root
    // folder.
    v.save(image, 64 * 1024);
    const Run run = run_scan({image});
    QCOMPARE(run.exit_code, 0);
    // Without a sector count the limit comes from the FAT: 8 sectors of 512 bytes hold 1024
    // four-byte entries, so the last cluster is 1023.
    QCOMPARE(run.err, QString::fromUtf8("عدد قطاعات وحدة التخزين في Boot Sector غير صالح (0)؛ "
                                        "حُدّت السلاسل بحجم FAT (آخر عنقود 1023).\n"));
    // One newline means one row: the deleted file is still listed, and the note has not slipped in
    // among the rows.
    QCOMPARE(run.out.count('\n'), 1);
}

QTEST_GUILESS_MAIN(TestFat32ScanCli)
#include "test_fat32_scan_cli.moc"
