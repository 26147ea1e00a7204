// zelm-fat32 image and restore over a real loop device: a disk file with a FAT32 partition
// (a deleted photo on it) and a second partition mounted by the kernel or by FUSE
// (exfat-fuse, ntfs-3g). An output on any file system of the disk being read, whether the
// source is named as the loop device or as the file behind it, is refused and the disk keeps
// its bytes; --allow-same-disk lets restore write there. A loop device the test did not
// target keeps its bytes throughout.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString kTool = QStringLiteral(ZELM_FAT32_CLI);

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args, const QString& input_file = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("MTOOLS_SKIP_CHECK", "1");
    p.setProcessEnvironment(env);
    if (!input_file.isEmpty()) {
        p.setStandardInputFile(input_file);
    }
    p.start(program, args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Run shell(const QString& script) {
    return run("bash", {"-euc", script});
}

QByteArray sha256(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result().toHex() : QByteArray();
}

// A file attached to a loop device (with its partitions) for the life of the object.
class Loop {
  public:
    explicit Loop(const QString& file) {
        const Run r = run("losetup", {"-f", "-P", "--show", file});
        if (r.code == 0) {
            device_ = QString::fromLocal8Bit(r.out).trimmed();
        }
        // Where the kernel did not scan the partitions at attach time, partx adds them.
        if (!device_.isEmpty() && !QFile::exists(partition(1))) {
            run("partx", {"-a", device_});
        }
    }
    ~Loop() {
        if (!device_.isEmpty()) {
            run("losetup", {"-d", device_});
        }
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;
    const QString& device() const { return device_; }
    QString partition(int n) const { return device_ + "p" + QString::number(n); }

  private:
    QString device_;
};

// A mount undone at the end of the scope (lazily, should a test leave a file open there).
class Mount {
  public:
    Mount() = default;
    ~Mount() {
        if (!point_.isEmpty()) {
            run("umount", {"-l", point_});
        }
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    // kind: vfat, ext4 (kernel) or exfat-fuse, ntfs-3g (FUSE), over what (a device or a file).
    QString mount(const QString& kind, const QString& what, const QString& point) {
        QDir().mkpath(point);
        Run r;
        if (kind == "exfat-fuse") {
            r = run("mount.exfat-fuse", {what, point});
        } else if (kind == "ntfs-3g") {
            r = run("ntfs-3g", {what, point});
        } else {
            r = run("mount", {"-t", kind, what, point});
        }
        if (r.code != 0) {
            return QString::fromLocal8Bit(r.err).trimmed();
        }
        point_ = point;
        return {};
    }

  private:
    QString point_;
};

// What the machine lacks for these tests, or empty.
QString missing_parts() {
    if (::geteuid() != 0) {
        return "loop devices and mounts need root";
    }
    if (!QFile::exists("/dev/loop-control")) {
        return "no loop devices here";
    }
    for (const char* tool : {"losetup", "sfdisk", "mkfs.fat", "mcopy", "mkfs.ext4", "mkfs.exfat",
                             "mount.exfat-fuse", "mkntfs", "ntfs-3g"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/sbin", "/usr/sbin"}).isEmpty()) {
            return QString("%1 is not installed").arg(tool);
        }
    }
    if (!QFile::exists("/dev/fuse")) {
        return "no /dev/fuse here";
    }
    return {};
}

// A 64 MiB disk file: partition 1 FAT32 at 1 MiB holding the deleted PHOTO.JPG, partition 2
// made with mkfs_second (a command taking the device).
QString make_disk(const QString& work, const QString& mkfs_second) {
    const QString disk = work + "/disk.img";
    const Run r = shell(QString("cd '%1'\n"
                                "truncate -s 64M disk.img\n"
                                "printf 'label: dos\\nstart=2048, size=67584, type=c\\n"
                                "start=69632, type=83\\n' | sfdisk -q disk.img\n"
                                "mkfs.fat -F 32 -s 1 --offset 2048 disk.img 33792 >/dev/null\n"
                                "head -c 200000 /dev/urandom >photo.jpg\n"
                                "mcopy -i disk.img@@1M photo.jpg ::PHOTO.JPG\n"
                                "mdel -i disk.img@@1M ::PHOTO.JPG\n")
                            .arg(work));
    if (r.code != 0) {
        return {};
    }
    if (!mkfs_second.isEmpty()) {
        Loop loop(disk);
        if (loop.device().isEmpty() || shell(mkfs_second + " " + loop.partition(2)).code != 0) {
            return {};
        }
    }
    return disk;
}

QString mkfs_for(const QString& kind) {
    if (kind == "ext4") {
        // No inode tables left for the kernel to zero after the mount.
        return "mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0";
    }
    if (kind == "exfat-fuse") {
        return "mkfs.exfat >/dev/null";
    }
    if (kind == "ntfs-3g") {
        return "mkntfs -F -q -f";
    }
    return {};  // vfat: partition 1 itself
}

}  // namespace

class TestSameDiskOutputs : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void refused_on_its_fat32_volume_data();
    void refused_on_its_fat32_volume();
    void fuse_over_the_image_file();
    void restore_allowed_on_same_disk();
    void cleanupTestCase();

  private:
    QTemporaryDir dir_;
    QString bystander_;
    QByteArray bystander_sha_;
    std::unique_ptr<Loop> bystander_loop_;
};

void TestSameDiskOutputs::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString missing = missing_parts();
    if (!missing.isEmpty()) {
        QSKIP(qPrintable("not tried: " + missing));
    }
    bystander_ = dir_.filePath("bystander.img");
    QCOMPARE(shell("head -c 8388608 /dev/urandom >'" + bystander_ + "'").code, 0);
    bystander_sha_ = sha256(bystander_);
    bystander_loop_ = std::make_unique<Loop>(bystander_);
    QVERIFY(!bystander_loop_->device().isEmpty());
}

void TestSameDiskOutputs::cleanupTestCase() {
    if (bystander_loop_) {
        QCOMPARE(sha256(bystander_loop_->device()), bystander_sha_);
        bystander_loop_.reset();
        QCOMPARE(sha256(bystander_), bystander_sha_);
    }
}

// kind: what is mounted, the FAT32 partition itself (vfat, by the kernel) or the second
// partition; source: the loop device or the file behind it.
static void add_refusal_columns() {
    QTest::addColumn<QString>("command");  // image or restore
    QTest::addColumn<QString>("source");   // device or file
    QTest::addColumn<QString>("kind");
}

void TestSameDiskOutputs::refused_data() {
    add_refusal_columns();
    QTest::newRow("image of the device onto an exfat-fuse partition") << "image"
                                                                      << "device"
                                                                      << "exfat-fuse";
    QTest::newRow("image of the file onto an ntfs-3g partition") << "image"
                                                                 << "file"
                                                                 << "ntfs-3g";
    QTest::newRow("image of the file onto an ext4 partition") << "image"
                                                              << "file"
                                                              << "ext4";
    QTest::newRow("restore from the device into an ext4 partition") << "restore"
                                                                    << "device"
                                                                    << "ext4";
    QTest::newRow("restore from the device into an exfat-fuse partition") << "restore"
                                                                          << "device"
                                                                          << "exfat-fuse";
    QTest::newRow("restore from the file into an ntfs-3g partition") << "restore"
                                                                     << "file"
                                                                     << "ntfs-3g";
}

void TestSameDiskOutputs::refused_on_its_fat32_volume_data() {
    add_refusal_columns();
    QTest::newRow("image of the file onto its own FAT32 volume") << "image"
                                                                 << "file"
                                                                 << "vfat";
    QTest::newRow("image of the device onto its own FAT32 volume") << "image"
                                                                   << "device"
                                                                   << "vfat";
    QTest::newRow("restore from the device into its FAT32 volume") << "restore"
                                                                   << "device"
                                                                   << "vfat";
    QTest::newRow("restore from the file into its FAT32 volume") << "restore"
                                                                 << "file"
                                                                 << "vfat";
}

void TestSameDiskOutputs::refused_on_its_fat32_volume() {
    refused();
}

void TestSameDiskOutputs::refused() {
    QFETCH(QString, command);
    QFETCH(QString, source);
    QFETCH(QString, kind);
    const QString work = dir_.filePath(QString::number(qHash(QTest::currentDataTag())));
    QVERIFY(QDir().mkpath(work));
    const QString disk = make_disk(work, mkfs_for(kind));
    QVERIFY2(!disk.isEmpty(), "the disk file could not be made");
    const Loop loop(disk);
    QVERIFY(!loop.device().isEmpty());
    Mount mount;
    const QString point = work + "/mnt";
    const QString failed = mount.mount(kind, loop.partition(kind == "vfat" ? 1 : 2), point);
    if (!failed.isEmpty()) {
        QSKIP(qPrintable("not tried: " + kind + " cannot mount here: " + failed));
    }
    const QString from = source == "device" ? loop.device() : disk;
    const Run rows = run(kTool, {"scan", from, "--offset", "1048576"});
    QCOMPARE(rows.code, 0);
    QVERIFY2(rows.out.contains("?HOTO.JPG"), rows.out.constData());
    QFile rows_file(work + "/rows.tsv");
    QVERIFY(rows_file.open(QIODevice::WriteOnly));
    rows_file.write(rows.out);
    rows_file.close();
    const QStringList before = QDir(point).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QCOMPARE(run("sync", {}).code, 0);
    const QByteArray disk_sha = sha256(loop.device());

    const Run r = command == "image" ? run(kTool, {"image", from, "--out", point + "/copy.img"})
                                     : run(kTool, {"restore", from, "--out", point + "/out"},
                                           rows_file.fileName());
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(loop.device().mid(5).toUtf8()) || r.err.contains(disk.toUtf8()),
             r.err.constData());
    if (command == "restore") {
        QVERIFY(r.err.contains("--allow-same-disk"));
    }
    QCOMPARE(QDir(point).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(run("sync", {}).code, 0);
    QCOMPARE(sha256(loop.device()), disk_sha);
}

// ntfs-3g run over a file system image itself: the mount's source is the file, and its
// device number is not a block device's.
void TestSameDiskOutputs::fuse_over_the_image_file() {
    const QString work = dir_.filePath("fuse-file");
    QVERIFY(QDir().mkpath(work));
    const QString volume = work + "/volume.img";
    QCOMPARE(shell("truncate -s 16M '" + volume + "' && mkntfs -F -q -f '" + volume +
                   "' >/dev/null 2>&1")
                 .code,
             0);
    Mount mount;
    const QString failed = mount.mount("ntfs-3g", volume, work + "/mnt");
    if (!failed.isEmpty()) {
        QSKIP(qPrintable("not tried: ntfs-3g cannot mount a file here: " + failed));
    }
    const QByteArray sha = sha256(volume);
    const Run r = run(kTool, {"image", volume, "--out", work + "/mnt/copy.img"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(volume.toUtf8()), r.err.constData());
    QVERIFY(!QFile::exists(work + "/mnt/copy.img"));
    QCOMPARE(sha256(volume), sha);
    // Beside the file, on the file system that holds it, the image is made.
    QCOMPARE(run(kTool, {"image", volume, "--out", work + "/copy.img"}).code, 0);
}

// Into another partition of the disk being read, when asked to.
void TestSameDiskOutputs::restore_allowed_on_same_disk() {
    const QString work = dir_.filePath("allowed");
    QVERIFY(QDir().mkpath(work));
    const QString disk = make_disk(work, mkfs_for("ext4"));
    QVERIFY(!disk.isEmpty());
    const Loop loop(disk);
    QVERIFY(!loop.device().isEmpty());
    Mount mount;
    const QString failed = mount.mount("ext4", loop.partition(2), work + "/mnt");
    if (!failed.isEmpty()) {
        QSKIP(qPrintable("not tried: ext4 cannot mount here: " + failed));
    }
    const Run rows = run(kTool, {"scan", loop.device()});
    QCOMPARE(rows.code, 0);
    QFile rows_file(work + "/rows.tsv");
    QVERIFY(rows_file.open(QIODevice::WriteOnly));
    rows_file.write(rows.out);
    rows_file.close();
    const Run r =
        run(kTool, {"restore", loop.device(), "--out", work + "/mnt/out", "--allow-same-disk"},
            rows_file.fileName());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("restored: 1, incomplete: 0, errors: 0"), r.out.constData());
    QFile restored(work + "/mnt/out/_HOTO.JPG");
    QFile photo(work + "/photo.jpg");
    QVERIFY(restored.open(QIODevice::ReadOnly) && photo.open(QIODevice::ReadOnly));
    QCOMPARE(restored.readAll(), photo.readAll());
}

QTEST_GUILESS_MAIN(TestSameDiskOutputs)
#include "test_same_disk_outputs.moc"
