// Restoring a deleted entry into a folder: the output name, free names created exclusively,
// refusals that leave no file behind, and failures part way through.
#include <QtTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#endif

#include "engine/deleted_file_restore.h"
#include "fat32/contiguous_restore.h"
#include "platform/error.h"
#include "restore_fixtures.h"

using restore_test::Geometry;
using restore_test::MemoryDisk;

Q_DECLARE_METATYPE(fat32::FatMeta)

namespace {

const Geometry kGeometry;                               // 512-byte sectors, 4096-byte clusters
constexpr std::uint32_t kTotalSectors = 232 + 8 * 400;  // clusters 2..401

MemoryDisk volume_disk(unsigned seed = 11) {
    QByteArray bytes = restore_test::pattern(qsizetype(kTotalSectors) * 512, seed);
    bytes.replace(0, 512, restore_test::boot_sector(kGeometry, kTotalSectors));
    return MemoryDisk(bytes);
}

fat32::FatMeta meta(std::int64_t cluster, std::int64_t size) {
    return restore_test::meta_of(0, cluster, size, kGeometry);
}

QByteArray expected_bytes(const MemoryDisk& disk, std::uint64_t cluster, qsizetype size) {
    return disk.bytes_.mid(qsizetype(restore_test::cluster_offset(0, kGeometry, cluster)), size);
}

QStringList folder_entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class DeletedFileRestoreTest : public QObject {
    Q_OBJECT
  private slots:
    void output_name_data();
    void output_name();
    void free_name_never_touches_what_exists_data();
    void free_name_never_touches_what_exists();
    void same_row_twice();
    void empty_entry_gives_empty_complete_file();
    void refused_row_creates_nothing_data();
    void refused_row_creates_nothing();
    void creates_missing_folders();
    void folder_that_cannot_be_created();
    void disk_errors_keep_the_file();
    void write_failure_keeps_partial_file();
    void concurrent_restores_into_one_folder();
};

void DeletedFileRestoreTest::output_name_data() {
    QTest::addColumn<QString>("row_name");
    QTest::addColumn<QString>("file_name");
    QTest::newRow("deleted mark") << "?ILE.TXT"
                                  << "_ILE.TXT";
    QTest::newRow("every question mark") << "?A?B.T?T"
                                         << "_A_B.T_T";
    QTest::newRow("plain name") << "KEEP.TXT"
                                << "KEEP.TXT";
    QTest::newRow("slash") << "../?SCAPE.TXT"
                           << "..__SCAPE.TXT";
    QTest::newRow("backslash") << "..\\?SCAPE.TXT"
                               << "..__SCAPE.TXT";
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("NUL") << QString("A") + QChar(0) + "B"
                         << "A_B";
    QTest::newRow("escape sequence") << QString("?\x1b[31mRED.TXT") << "__[31mRED.TXT";
    QTest::newRow("CR, LF and TAB") << QString("?A\rB\nC\tD") << "_A_B_C_D";
    QTest::newRow("DEL") << QString("?A\x7f.TXT") << "_A_.TXT";
    QTest::newRow("characters Windows refuses") << "?A:B*C\"D<E>F|G.TXT"
                                                << "_A_B_C_D_E_F_G.TXT";
    QTest::newRow("leading colon") << ":?ILE.TXT"
                                   << "__ILE.TXT";
    QTest::newRow("Arabic name kept")
        << QString::fromUtf8("?ملف.TXT") << QString::fromUtf8("_ملف.TXT");
    QTest::newRow("C1 CSI and NEL")
        << QString::fromUtf8("?A\u009b31mB\u0085C.TXT") << "_A_31mB_C.TXT";
    QTest::newRow("first C1 and last") << QString::fromUtf8("\u0080X\u009f.TXT") << "_X_.TXT";
    QTest::newRow("NBSP is no control")
        << QString::fromUtf8("A\u00a0B.TXT") << QString::fromUtf8("A\u00a0B.TXT");
    QTest::newRow("trailing dot") << "a."
                                  << "a_";
    QTest::newRow("trailing dots and spaces") << "READ ME. ."
                                              << "READ ME___";
    QTest::newRow("NUL device") << "NUL"
                                << "NUL_";
    QTest::newRow("CON with extension") << "CON.txt"
                                        << "CON_.txt";
    QTest::newRow("aux lower case") << "aux.jpg"
                                    << "aux_.jpg";
    QTest::newRow("COM1") << "COM1"
                          << "COM1_";
    QTest::newRow("LPT1 with extension") << "LPT1.txt"
                                         << "LPT1_.txt";
    QTest::newRow("COM superscript one")
        << QString::fromUtf8("COM\u00b9") << QString::fromUtf8("COM\u00b9_");
    QTest::newRow("nul with two extensions") << "nul.tar.gz"
                                             << "nul_.tar.gz";
    QTest::newRow("CONIN$") << "CONIN$"
                            << "CONIN$_";
    QTest::newRow("con and a space") << "con "
                                     << "con_";
    QTest::newRow("CON, spaces, extension") << "CON  .txt"
                                            << "CON_  .txt";
    QTest::newRow("longer names are no device") << "CONSOLE.TXT"
                                                << "CONSOLE.TXT";
    QTest::newRow("COM10 is no device") << "COM10"
                                        << "COM10";
    QTest::newRow("device name after the dot") << "A.NUL"
                                               << "A.NUL";
}

void DeletedFileRestoreTest::output_name() {
    QFETCH(QString, row_name);
    QFETCH(QString, file_name);
    QCOMPARE(engine::restored_file_name(row_name), file_name);
}

void DeletedFileRestoreTest::free_name_never_touches_what_exists_data() {
    QTest::addColumn<QString>("row_name");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("dangling_links");
    QTest::addColumn<QString>("written");

    const QStringList none;
    QTest::newRow("free") << "?ILE.TXT" << none << none << none << "_ILE.TXT";
    QTest::newRow("taken once") << "?ILE.TXT" << QStringList{"_ILE.TXT"} << none << none
                                << "_ILE_1.TXT";
    QTest::newRow("taken twice") << "?ILE.TXT" << QStringList{"_ILE.TXT", "_ILE_1.TXT"} << none
                                 << none << "_ILE_2.TXT";
    QTest::newRow("gap is used") << "?ILE.TXT" << QStringList{"_ILE.TXT", "_ILE_2.TXT"} << none
                                 << none << "_ILE_1.TXT";
    QTest::newRow("two extensions")
        << "?RCHIVE.TAR.GZ" << QStringList{"_RCHIVE.TAR.GZ"} << none << none << "_RCHIVE.TAR_1.GZ";
    QTest::newRow("no extension") << "?EADME" << QStringList{"_EADME"} << none << none
                                  << "_EADME_1";
    QTest::newRow("leading dot is no extension")
        << ".PROFILE" << QStringList{".PROFILE"} << none << none << ".PROFILE_1";
    QTest::newRow("folder of that name")
        << "?ILE.TXT" << none << QStringList{"_ILE.TXT"} << none << "_ILE_1.TXT";
    QTest::newRow("dangling symlink is not followed")
        << "?ILE.TXT" << none << none << QStringList{"_ILE.TXT"} << "_ILE_1.TXT";
    QTest::newRow("separator cannot leave the folder")
        << "../?SCAPE.TXT" << none << none << none << "..__SCAPE.TXT";
    QTest::newRow("leading colon is no resource path")
        << ":?ILE.TXT" << none << none << none << "__ILE.TXT";
    // Names Windows would refuse or change; the file is there under the name reported.
    QTest::newRow("device name") << "NUL" << none << none << none << "NUL_";
    QTest::newRow("device name with extension, taken")
        << "con.txt" << QStringList{"con_.txt"} << none << none << "con__1.txt";
    QTest::newRow("trailing dot") << "A." << none << none << none << "A_";
    QTest::newRow("trailing space") << "con " << none << none << none << "con_";
}

void DeletedFileRestoreTest::free_name_never_touches_what_exists() {
    QFETCH(QString, row_name);
    QFETCH(QStringList, files);
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, dangling_links);
    QFETCH(QString, written);

    QTemporaryDir tmp;
    const QString folder = tmp.filePath("out");
    QVERIFY(QDir().mkpath(folder));
    for (const QString& f : files) {
        QVERIFY(restore_test::write_file(folder + "/" + f, "keep " + f.toUtf8()));
    }
    for (const QString& d : dirs) {
        QVERIFY(QDir(folder).mkdir(d));
    }
    for (const QString& l : dangling_links) {
        QVERIFY(QFile::link(tmp.filePath("nowhere-" + l), folder + "/" + l));
    }

    MemoryDisk disk = volume_disk();
    const engine::RestoredFile result =
        engine::restore_deleted_entry(disk, meta(20, 5000), row_name, folder);

    QCOMPARE(result.path, folder + "/" + written);
    QVERIFY(result.complete);
    QCOMPARE(restore_test::read_file(result.path), expected_bytes(disk, 20, 5000));
    for (const QString& f : files) {
        QCOMPARE(restore_test::read_file(folder + "/" + f), "keep " + f.toUtf8());
    }
    for (const QString& l : dangling_links) {
        QVERIFY2(!QFileInfo::exists(tmp.filePath("nowhere-" + l)), "wrote through a symlink");
    }
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"out"});
    QCOMPARE(folder_entries(folder).size(), files.size() + dirs.size() + dangling_links.size() + 1);
}

void DeletedFileRestoreTest::same_row_twice() {
    QTemporaryDir tmp;
    MemoryDisk disk = volume_disk();
    const fat32::FatMeta row = meta(5, 10000);
    const engine::RestoredFile first =
        engine::restore_deleted_entry(disk, row, "?ILE.TXT", tmp.path());
    const engine::RestoredFile second =
        engine::restore_deleted_entry(disk, row, "?ILE.TXT", tmp.path());

    QCOMPARE(first.path, tmp.filePath("_ILE.TXT"));
    QCOMPARE(second.path, tmp.filePath("_ILE_1.TXT"));
    QVERIFY(first.complete && second.complete);
    const QByteArray want = expected_bytes(disk, 5, 10000);
    QCOMPARE(restore_test::read_file(first.path), want);
    QCOMPARE(restore_test::read_file(second.path), want);
}

void DeletedFileRestoreTest::empty_entry_gives_empty_complete_file() {
    QTemporaryDir tmp;
    MemoryDisk disk = volume_disk();
    const engine::RestoredFile result =
        engine::restore_deleted_entry(disk, meta(9, 0), "?MPTY.DAT", tmp.path());
    QCOMPARE(result.path, tmp.filePath("_MPTY.DAT"));
    QVERIFY(result.complete);
    QVERIFY(QFileInfo(result.path).isFile());
    QCOMPARE(QFileInfo(result.path).size(), 0);
    QVERIFY(disk.reads.empty());
}

void DeletedFileRestoreTest::refused_row_creates_nothing_data() {
    QTest::addColumn<fat32::FatMeta>("row");
    QTest::addColumn<QString>("text");

    QTest::newRow("cluster 0 with data")
        << meta(0, 4096)
        << QString::fromUtf8("العنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور.");
    QTest::newRow("cluster 1 with data")
        << meta(1, 1)
        << QString::fromUtf8("العنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور.");
    fat32::FatMeta no_size = meta(5, 100);
    no_size.values.erase("size");
    QTest::newRow("missing key") << no_size
                                 << QString::fromUtf8("مفتاح ناقص في بيانات FAT: size");
    fat32::FatMeta huge_cluster = meta(5, 100);
    huge_cluster.values["spc"] = 1 << 20;
    QTest::newRow("cluster size out of range")
        << huge_cluster << QString::fromUtf8("قيمة غير صالحة في بيانات FAT: spc=1048576");
}

void DeletedFileRestoreTest::refused_row_creates_nothing() {
    QFETCH(fat32::FatMeta, row);
    QFETCH(QString, text);

    QTemporaryDir tmp;
    const QString folder = tmp.filePath("not/yet");
    MemoryDisk disk = volume_disk();
    try {
        engine::restore_deleted_entry(disk, row, "?ILE.TXT", folder);
        QFAIL("the row was restored");
    } catch (const platform::Error& e) {
        QCOMPARE(e.text(), text);
    }
    QVERIFY(!QFileInfo::exists(tmp.filePath("not")));
}

void DeletedFileRestoreTest::creates_missing_folders() {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("a/b/c");
    MemoryDisk disk = volume_disk();
    const engine::RestoredFile result =
        engine::restore_deleted_entry(disk, meta(3, 100), "?MG.JPG", folder);
    QCOMPARE(result.path, folder + "/_MG.JPG");
    QCOMPARE(restore_test::read_file(result.path), expected_bytes(disk, 3, 100));

    // A run makes its folder once; one removed behind its back is made again, and the
    // numbers the run took go on.
    engine::RestoreRun run;
    const QString again = tmp.filePath("d/e");
    QCOMPARE(engine::restore_deleted_entry(disk, meta(3, 100), "?MG.JPG", again, &run).path,
             again + "/_MG.JPG");
    QVERIFY(QDir(tmp.filePath("d")).removeRecursively());
    QCOMPARE(engine::restore_deleted_entry(disk, meta(4, 100), "?MG.JPG", again, &run).path,
             again + "/_MG_1.JPG");
    QCOMPARE(restore_test::read_file(again + "/_MG_1.JPG"), expected_bytes(disk, 4, 100));
}

void DeletedFileRestoreTest::folder_that_cannot_be_created() {
    QTemporaryDir tmp;
    QVERIFY(restore_test::write_file(tmp.filePath("file"), "x"));
    MemoryDisk disk = volume_disk();
    try {
        engine::restore_deleted_entry(disk, meta(3, 100), "?MG.JPG", tmp.filePath("file/sub"));
        QFAIL("restored below a file");
    } catch (const platform::Error& e) {
        QCOMPARE(e.text(),
                 QString::fromUtf8("تعذر إنشاء مجلد الاسترجاع: ") + tmp.filePath("file/sub"));
    }
}

void DeletedFileRestoreTest::disk_errors_keep_the_file() {
    QTemporaryDir tmp;
    MemoryDisk disk = volume_disk();
    disk.fail_from = restore_test::cluster_offset(0, kGeometry, 7);
    const engine::RestoredFile restored =
        engine::restore_deleted_entry(disk, meta(5, 20000), "?IDEO.MP4", tmp.path());
    QCOMPARE(restored.path, tmp.filePath("_IDEO.MP4"));
    QVERIFY(restored.complete);
    QCOMPARE(restored.unreadable_bytes, quint64(20000 - 8192));
    QCOMPARE(restore_test::read_file(restored.path),
             expected_bytes(disk, 5, 8192) + QByteArray(20000 - 8192, '\0'));
}

void DeletedFileRestoreTest::write_failure_keeps_partial_file() {
#ifdef Q_OS_UNIX
    // A file size limit makes the write past 6000 bytes fail with EFBIG, as a full disk would.
    struct rlimit saved {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 6000;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);

    QTemporaryDir tmp;
    MemoryDisk disk = volume_disk();
    QString text;
    try {
        engine::restore_deleted_entry(disk, meta(5, 10000), "?ILE.TXT", tmp.path());
    } catch (const platform::Error& e) {
        text = e.text();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    QVERIFY2(text.startsWith(QString::fromUtf8("تعذر الكتابة في الملف: ") +
                             tmp.filePath("_ILE.TXT") + ": "),
             qPrintable(text));
    const QByteArray partial = restore_test::read_file(tmp.filePath("_ILE.TXT"));
    QVERIFY(partial.size() >= 4096 && partial.size() <= 6000);
    QCOMPARE(partial, expected_bytes(disk, 5, partial.size()));
#else
    QSKIP("needs a POSIX file size limit");
#endif
}

void DeletedFileRestoreTest::concurrent_restores_into_one_folder() {
    // Two copies restore the same name into one folder at once; with a test-then-create
    // free name they would pick the same name and one would replace the other's file.
    constexpr int kEach = 60;
    QTemporaryDir tmp;
    std::atomic<int> ready{0};
    QStringList paths[2];
    QString failures[2];
    const auto run = [&](int who) {
        MemoryDisk disk = volume_disk(100 + unsigned(who));
        ready.fetch_add(1);
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        try {
            for (int i = 0; i < kEach; ++i) {
                paths[who] << engine::restore_deleted_entry(disk, meta(2 + i, 4096 + i), "?MG.JPG",
                                                            tmp.path())
                                  .path;
            }
        } catch (const std::exception& e) {
            failures[who] = QString::fromUtf8(e.what());
        }
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    QCOMPARE(failures[0], QString());
    QCOMPARE(failures[1], QString());

    QCOMPARE(folder_entries(tmp.path()).size(), 2 * kEach);
    for (int who = 0; who < 2; ++who) {
        const MemoryDisk disk = volume_disk(100 + unsigned(who));
        QCOMPARE(paths[who].size(), kEach);
        for (int i = 0; i < kEach; ++i) {
            QCOMPARE(restore_test::read_file(paths[who][i]), expected_bytes(disk, 2 + i, 4096 + i));
        }
    }
}

QTEST_GUILESS_MAIN(DeletedFileRestoreTest)
#include "test_deleted_file_restore.moc"
