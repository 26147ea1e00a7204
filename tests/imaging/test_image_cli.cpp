// zelm-fat32 image as a real process: a FAT32 stick image copied, scanned and restored from
// the copy as from the original; the refusals (taken names, the source's own disk).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/mtools_volume.h"

namespace {

const QString kTool = QStringLiteral(ZELM_FAT32_CLI);

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run run_tool(const QStringList& args, const QString& input_file = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    p.setProcessEnvironment(env);
    if (!input_file.isEmpty()) {
        p.setStandardInputFile(input_file);
    }
    p.start(kTool, args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file of a folder, by name.
QMap<QString, QByteArray> folder_files(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        files.insert(name, file_bytes(folder + "/" + name));
    }
    return files;
}

// The rows of a scan without their source column's disk number, which the copy need not
// share.
QByteArray without_disk(QByteArray rows) {
    return rows.replace("|disk=0|", "|");
}

}  // namespace

class TestImageCli : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void usage_data();
    void usage();
    void scan_and_restore_from_the_copy_data();
    void scan_and_restore_from_the_copy();
    void taken_names();
    void resume_from_another_source();
    void not_regular_outputs_data();
    void not_regular_outputs();
    void refuses_the_source_disk();

  private:
    QTemporaryDir dir_;
};

void TestImageCli::initTestCase() {
    QVERIFY(dir_.isValid());
}

void TestImageCli::usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output") << QStringList{"image", "disk.img"};
    QTest::newRow("no device") << QStringList{"image", "--out", "x.img"};
    QTest::newRow("empty map name") << QStringList{"image", "d", "--out", "x", "--map", ""};
    QTest::newRow("unknown option") << QStringList{"image", "d", "--out", "x", "--fast"};
    QTest::newRow("two devices") << QStringList{"image", "d", "e", "--out", "x"};
}

void TestImageCli::usage() {
    QFETCH(QStringList, args);
    const Run r = run_tool(args);
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains("usage: zelm-fat32 image DEVICE --out FILE [--map FILE]"));
}

void TestImageCli::scan_and_restore_from_the_copy_data() {
    QTest::addColumn<qulonglong>("offset");
    QTest::newRow("no partition table") << 0ull;
    QTest::newRow("partition at 1 MiB") << 1048576ull;
}

void TestImageCli::scan_and_restore_from_the_copy() {
    QFETCH(qulonglong, offset);
    const QString work = dir_.filePath(QString::number(offset));
    QVERIFY(QDir().mkpath(work));
    MtoolsVolume::Options options;
    options.partition_offset = offset;
    MtoolsVolume stick(work + "/stick.img", options);
    stick.make_dir("DCIM");
    QByteArray photo(20000, '\0');
    for (int i = 0; i < photo.size(); ++i) {
        photo[i] = static_cast<char>(i * 37 % 251);
    }
    stick.put(photo, "DCIM/PHOTO.JPG");
    stick.put("notes\n", "NOTES.TXT");
    stick.delete_files({"DCIM/PHOTO.JPG", "NOTES.TXT"});

    const QString copy = work + "/copy.img";
    const Run imaged = run_tool({"image", stick.image(), "--out", copy});
    QCOMPARE(imaged.code, 0);
    QVERIFY(imaged.out.contains("unreadable: 0 bytes in 0 ranges"));
    QVERIFY(imaged.err.contains("(100%)"));
    QCOMPARE(file_bytes(copy), file_bytes(stick.image()));
    QVERIFY(QFile::exists(copy + ".map"));

    // The copy is scanned without being told where the volume starts.
    const Run on_stick = run_tool({"scan", stick.image(), "--offset", QString::number(offset)});
    const Run on_copy = run_tool({"scan", copy});
    QCOMPARE(on_stick.code, 0);
    QCOMPARE(on_copy.code, 0);
    QCOMPARE(on_copy.out.count('\n'), 2);
    QCOMPARE(without_disk(on_copy.out), without_disk(on_stick.out));

    QFile rows(work + "/rows.tsv");
    QVERIFY(rows.open(QIODevice::WriteOnly));
    rows.write(on_copy.out);
    rows.close();
    const Run from_stick =
        run_tool({"restore", stick.image(), "--out", work + "/a"}, rows.fileName());
    const Run from_copy = run_tool({"restore", copy, "--out", work + "/b"}, rows.fileName());
    QCOMPARE(from_stick.code, 0);
    QCOMPARE(from_copy.code, 0);
    const QMap<QString, QByteArray> a = folder_files(work + "/a");
    QCOMPARE(a.size(), 2);
    QCOMPARE(a.value("_HOTO.JPG"), photo);
    QCOMPARE(folder_files(work + "/b"), a);
}

void TestImageCli::taken_names() {
    const QString work = dir_.filePath("taken");
    QVERIFY(QDir().mkpath(work));
    const QString source = work + "/source.img";
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(65536, 'x'));
    }
    const QString taken = work + "/taken.img";
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    Run r = run_tool({"image", source, "--out", taken});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("taken.img"));
    QCOMPARE(file_bytes(taken), QByteArray("mine"));
    QVERIFY(!QFile::exists(taken + ".map"));
    // A map name that is taken stops the run before an image is made.
    r = run_tool({"image", source, "--out", work + "/new.img", "--map", taken});
    QCOMPARE(r.code, 1);
    QVERIFY(!QFile::exists(work + "/new.img"));
    QCOMPARE(file_bytes(taken), QByteArray("mine"));
    // The source itself, even with a map beside it.
    QFile map(source + ".map");
    QVERIFY(map.open(QIODevice::WriteOnly));
    map.close();
    r = run_tool({"image", source, "--out", source});
    QCOMPARE(r.code, 1);
    QCOMPARE(file_bytes(source), QByteArray(65536, 'x'));
}

// Another file of the same size under the same output names: its bytes would be laid over
// the first one's image, so the run is refused and the image kept.
void TestImageCli::resume_from_another_source() {
    const QString work = dir_.filePath("other-source");
    QVERIFY(QDir().mkpath(work));
    for (const char* name : {"a.img", "b.img"}) {
        QFile f(work + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1 << 20, name[0]));
    }
    const QString out = work + "/copy.img";
    Run r = run_tool({"image", work + "/a.img", "--out", out});
    QCOMPARE(r.code, 0);
    QVERIFY(file_bytes(out + ".map").contains("# identity: file="));
    r = run_tool({"image", work + "/a.img", "--out", out});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("read: 0 bytes (resumed)"), r.out.constData());
    r = run_tool({"image", work + "/b.img", "--out", out});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("لمصدر آخر"), r.err.constData());
    QCOMPARE(file_bytes(out), QByteArray(1 << 20, 'a'));
}

// Names that exist but are no regular file: refused at once, never opened to wait on a
// reader or writer. A resumable map or image beside them makes the run get that far.
void TestImageCli::not_regular_outputs_data() {
    QTest::addColumn<QString>("fifo");  // image, map or both; "null": the image is /dev/null
    QTest::addColumn<bool>("resumable");
    QTest::newRow("image is a FIFO") << "image" << false;
    QTest::newRow("image is a FIFO, its map resumable") << "image" << true;
    QTest::newRow("map is a FIFO beside a half image") << "map" << true;
    QTest::newRow("map named by --map is a FIFO") << "map" << false;
    QTest::newRow("both are FIFOs") << "both" << false;
    QTest::newRow("image is /dev/null") << "null" << false;
}

void TestImageCli::not_regular_outputs() {
    QFETCH(QString, fifo);
    QFETCH(bool, resumable);
    const QString work = dir_.filePath("fifo-" + QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(work));
    const QString source = work + "/source.img";
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1 << 20, 'x'));
    }
    QString image = work + "/out.img";
    const QString map = work + "/out.map";
    if (resumable) {
        QCOMPARE(run_tool({"image", source, "--out", image, "--map", map}).code, 0);
    }
    if (fifo == "image" || fifo == "both") {
        QFile::remove(image);
        QCOMPARE(::mkfifo(image.toLocal8Bit().constData(), 0600), 0);
    }
    if (fifo == "map" || fifo == "both") {
        QFile::remove(map);
        QCOMPARE(::mkfifo(map.toLocal8Bit().constData(), 0600), 0);
    }
    if (fifo == "null") {
        image = "/dev/null";
    }
    const Run r = run_tool({"image", source, "--out", image, "--map", map});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("ليس ملفًا عاديًا"), r.err.constData());
    if (fifo == "image" || fifo == "both") {
        QVERIFY(QFileInfo(image).isFile() == false && QFileInfo::exists(image));
    }
}

void TestImageCli::refuses_the_source_disk() {
    if (::geteuid() != 0) {
        QSKIP("not tried: a loop device and a mount need root");
    }
    const QString work = dir_.filePath("same");
    QVERIFY(QDir().mkpath(work + "/mnt"));
    const QString backing = work + "/disk.img";
    QVERIFY(QProcess::execute("truncate", {"-s", "32M", backing}) == 0);
    QVERIFY(QProcess::execute("mkfs.ext4", {"-q", "-F", backing}) == 0);
    QProcess losetup;
    losetup.start("losetup", {"-f", "--show", backing});
    if (!losetup.waitForFinished(20000) || losetup.exitCode() != 0) {
        QSKIP("not tried: losetup failed here");
    }
    const QString device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    auto detach = qScopeGuard([&]() { QProcess::execute("losetup", {"-d", device}); });
    if (QProcess::execute("mount", {"-t", "ext4", device, work + "/mnt"}) != 0) {
        QSKIP("not tried: this kernel cannot mount the ext4 loop device");
    }
    auto unmount = qScopeGuard([&]() { QProcess::execute("umount", {work + "/mnt"}); });

    Run r = run_tool({"image", device, "--out", work + "/mnt/stick.img"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("stick.img"), r.err.constData());
    QVERIFY(!QFile::exists(work + "/mnt/stick.img"));
    // Only the map on the source disk is refused just the same.
    r = run_tool({"image", device, "--out", work + "/stick.img", "--map", work + "/mnt/s.map"});
    QCOMPARE(r.code, 1);
    QVERIFY(!QFile::exists(work + "/stick.img"));
    QVERIFY(!QFile::exists(work + "/mnt/s.map"));
    unmount.dismiss();
    QCOMPARE(QProcess::execute("umount", {work + "/mnt"}), 0);
    // Beside the disk the image is made, and it is the disk.
    r = run_tool({"image", device, "--out", work + "/stick.img"});
    QCOMPARE(r.code, 0);
    QCOMPARE(file_bytes(work + "/stick.img"), file_bytes(backing));
}

QTEST_GUILESS_MAIN(TestImageCli)
#include "test_image_cli.moc"
