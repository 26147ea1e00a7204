// Real writes of the Linux quick format, full format and secure erase: loop devices over
// image files this test makes, declared to the backend as USB disks; a further loop device
// that is not declared must keep its bytes through every case.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "platform/linux_backend.h"
#include "platform/linux_format.h"

#ifndef _WIN32
#include <unistd.h>
#endif

// QTest keeps the values of a data table as QVariant, so the enum must be a known metatype before
// addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(platform::FormatMode)

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Both numbers are keys of usb_disks in backend(). The row "undeclared disk" uses 3, so neither of
// them may become 3.
constexpr int kTarget = 7;
constexpr int kReference = 8;

struct Ran {
    // Stays -1 when there is no usable exit code, so a comparison with 0 also catches a tool that
    // never started, crashed or hung.
    int code = -1;
    QString out;
};

// Waits up to two minutes and merges stderr into the output, so a failing check can print what the
// tool complained about. LC_ALL=C keeps that text in the untranslated form the checks search for.
// A program that cannot be started also ends in the branch that returns the default Ran, with code
// -1.
Ran run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // After a crash exitCode() means nothing, so only a normal exit passes its code on.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAll())};
}

// Works on a plain file and on a loop device alike. A path that cannot be opened gives an empty
// array instead of a hash.
QByteArray sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return {};
    }
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// Rewrites the file in place instead of replacing it, so a loop device attached to the image stays
// tied to the same file. It writes whole blocks of 1 MiB: 64 MiB takes 64 writes, and a size that
// is no multiple of 1 MiB would be rounded up.
bool fill(const QString& path, qint64 size, char byte) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray block(kMiB, byte);
    for (qint64 done = 0; done < size; done += kMiB) {
        if (f.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

// Indexes of the 4 KiB blocks of a file that hold any non-zero byte.
QSet<qint64> non_zero_blocks(const QString& path) {
    QSet<qint64> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return out;
    }
    const QByteArray zero(4096, '\0');
    // Block i starts at byte i * 4096, so a 64 MiB image gives indexes 0 to 16383. The loop ends
    // at the first read that returns nothing.
    for (qint64 i = 0;; ++i) {
        const QByteArray b = f.read(4096);
        if (b.isEmpty()) {
            break;
        }
        // The last block may be shorter than 4096 bytes, so the zeros are cut to the length that
        // was read.
        if (b != zero.left(b.size())) {
            out.insert(i);
        }
    }
    return out;
}

// Partition 1's first and last sector from `sgdisk -p`.
std::pair<qint64, qint64> partition_one(const QString& text) {
    // The blank demanded after the 1 keeps partition 10 from matching. A row starting "1  2048
    // 131038  " gives the pair 2048 and 131038.
    static const QRegularExpression row(QStringLiteral(R"(^\s*1\s+(\d+)\s+(\d+)\s)"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = row.match(text);
    // The pair of -1 means there is no row for partition 1; extract_partition tests for it through
    // first < 0.
    return m.hasMatch() ? std::make_pair(m.captured(1).toLongLong(), m.captured(2).toLongLong())
                        : std::make_pair(qint64(-1), qint64(-1));
}

}  // namespace

// The images and loop devices are made once in initTestCase and shared by the tests, so a test
// cannot count on what the one before left on the target: it refills the image or makes a new file
// system first. Requests and formats go through a backend built anew by backend(), while results
// are read back from the image file or the loop device with outside tools. cleanup() runs after
// each test and each data row.
class TestLinuxFormat : public QObject {
    Q_OBJECT

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/zelm-format-XXXXXX")};
    QString target_img_, reference_img_, bystander_img_;
    // Device paths as losetup printed them. They stay empty until attach() succeeds, and both
    // cleanup functions use that to know what there is to undo.
    QString target_, reference_, bystander_;
    // Taken once, before the first format of the run, and compared again in cleanup().
    QByteArray bystander_hash_;
    // Indexes of 4 KiB blocks, comparable with those of the target only because both images are 64
    // MiB and so get the same layout.
    QSet<qint64> reference_blocks_;

    // losetup picks the first free loop device and prints its path with a line end, which is
    // trimmed off. An empty result means that nothing was attached.
    QString attach(const QString& image) {
        const Ran r =
            run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
        return r.code == 0 ? r.out.trimmed() : QString();
    }

    // Reads the device paths at the time of the call, so it is of use only after initTestCase has
    // attached the images.
    platform::LinuxBackend backend() const {
        platform::LinuxBackendSettings s;
        s.usb_disks.insert(kTarget, target_);
        s.usb_disks.insert(kReference, reference_);
        return platform::LinuxBackend(s);
    }

    // The disk as the confirmation names it, pinned by its identity.
    platform::FormatRequest request(int disk, platform::FormatMode mode) {
        platform::LinuxBackend b = backend();
        platform::FormatRequest r;
        const std::optional<platform::DiskRecord> d = b.disk(disk, 20);
        // If the lookup finds no disk, the request still carries the number, with size 0 and empty
        // texts, and the format call has to deal with it.
        r.target = d ? d->identity() : platform::DiskIdentity{disk, {}, {}, 0, {}, {}};
        r.mode = mode;
        r.timeout_seconds = 600;
        return r;
    }

    // The partition of the image as a file of its own, for blkid and fsck.exfat.
    QString extract_partition(const QString& image, const QString& table) {
        const auto [first, last] = partition_one(table);
        QFile in(image);
        const QString out_path = dir_.filePath(QStringLiteral("part.img"));
        QFile out(out_path);
        // A negative first sector means the table had no partition 1. This is tested before the
        // seek, which would otherwise get a negative offset.
        if (first < 0 || !in.open(QIODevice::ReadOnly) ||
            !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !in.seek(first * 512)) {
            return QString();
        }
        // Both sectors belong to the partition, hence the + 1: sectors 2048 to 131038 are 128991
        // sectors, or 66043392 bytes. Reading in pieces of at most 4 MiB keeps the partition out
        // of memory as a whole.
        for (qint64 left = (last - first + 1) * 512; left > 0;) {
            const QByteArray b = in.read(std::min<qint64>(left, 4 * kMiB));
            // The image ended before the partition did, so the table points past the end of the
            // disk.
            if (b.isEmpty()) {
                return QString();
            }
            out.write(b);
            left -= b.size();
        }
        // The output file is closed as the function returns, so its buffered bytes are written
        // before a tool opens the path.
        return out_path;
    }

    // The table is read from the target device but the file system from the image, so the image
    // passed in must be the one behind target_. A failed check returns only from this helper; a
    // caller that goes on afterwards has to ask QTest::currentTestFailed().
    void check_layout(const QString& image) {
        const Ran table = run(QStringLiteral("sgdisk"), {QStringLiteral("-p"), target_});
        QCOMPARE(table.code, 0);
        // Partition 1 must start at sector 2048, which is 1 MiB into the disk with sectors of 512
        // bytes, and show sgdisk's type code 0700.
        QVERIFY2(table.out.contains(
                     QRegularExpression(QStringLiteral(R"(\n\s*1\s+2048\s+\d+\s.*0700)"))),
                 qPrintable(table.out));
        // A row for partition 2 would mean that the disk was not given a single partition.
        QVERIFY2(!table.out.contains(QRegularExpression(QStringLiteral(R"(\n\s*2\s+\d+)"))),
                 qPrintable(table.out));
        const Ran info =
            run(QStringLiteral("sgdisk"), {QStringLiteral("-i"), QStringLiteral("1"), target_});
        // This GUID is the GPT type for Microsoft basic data. It is compared in full because 0700
        // is only sgdisk's own short code for it.
        QVERIFY2(info.out.contains(QLatin1String("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7")),
                 qPrintable(info.out));
        const QString part = extract_partition(image, table.out);
        QVERIFY(!part.isEmpty());
        const Ran blkid =
            run(QStringLiteral("blkid"), {QStringLiteral("-o"), QStringLiteral("export"), part});
        QVERIFY2(blkid.out.contains(QLatin1String("TYPE=exfat")), qPrintable(blkid.out));
        QVERIFY2(blkid.out.contains(QLatin1String("LABEL=ZELM")), qPrintable(blkid.out));
        // With -n the checker only reports and repairs nothing, so a damaged file system cannot
        // pass by being mended here.
        const Ran fsck = run(QStringLiteral("fsck.exfat"), {QStringLiteral("-n"), part});
        QVERIFY2(fsck.code == 0, qPrintable(fsck.out));
    }

  private slots:
    void initTestCase() {
#ifndef _WIN32
        // Attaching loop devices needs root. A skip in initTestCase also skips the tests that
        // follow, so an ordinary user gets no false failures.
        if (::geteuid() != 0) {
            QSKIP("needs root for loop devices; skipped");
        }
#endif
        for (const char* tool :
             {"losetup", "sgdisk", "wipefs", "mkfs.exfat", "fsck.exfat", "blkid"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                QSKIP(qPrintable(
                    QStringLiteral("%1 is not installed; skipped").arg(QLatin1String(tool))));
            }
        }
        QVERIFY(dir_.isValid());
        target_img_ = dir_.filePath(QStringLiteral("target.img"));
        reference_img_ = dir_.filePath(QStringLiteral("reference.img"));
        bystander_img_ = dir_.filePath(QStringLiteral("bystander.img"));
        // Filled with a non-zero byte, so old data left behind can be told from blocks that were
        // wiped to zero.
        QVERIFY(fill(target_img_, 64 * kMiB, 'Z'));
        QVERIFY(fill(bystander_img_, 16 * kMiB, 'B'));
        {
            // Growing an empty file gives zeros throughout, so after a quick format the non-zero
            // blocks are those the format itself wrote.
            QFile f(reference_img_);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(64 * kMiB));
        }
        target_ = attach(target_img_);
        reference_ = attach(reference_img_);
        bystander_ = attach(bystander_img_);
        // Some of the three may be attached already; cleanupTestCase detaches those whose path is
        // not empty.
        if (target_.isEmpty() || reference_.isEmpty() || bystander_.isEmpty()) {
            QSKIP("no free loop device here; skipped");
        }
        // Must come before the first format, or a stray write by that format would become part of
        // the reference.
        bystander_hash_ = sha256(bystander_);
        // Which blocks a quick layout writes on a disk of zeros: the "new structures".
        const platform::DiskOutcome r =
            backend().format_usb_disk(request(kReference, platform::FormatMode::Quick), {});
        QVERIFY2(r.ok(), qPrintable(r.technical));
        reference_blocks_ = non_zero_blocks(reference_img_);
        // An empty set would make the block checks meaningless: any block the new file system
        // wrote would count as old data.
        QVERIFY(!reference_blocks_.isEmpty());
    }

    void cleanup() {
        // A check that stopped half-way may leave the target mounted; no mount outlives it.
        if (!target_.isEmpty()) {
            // lsblk prints one line for the device and one for each partition on it, blank where
            // nothing is mounted; the blank lines are dropped by the split.
            const QString points =
                run(QStringLiteral("lsblk"),
                    {QStringLiteral("-rno"), QStringLiteral("MOUNTPOINT"), target_})
                    .out;
            for (const QString& point : points.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                run(QStringLiteral("umount"), {point});
            }
        }
        // The device no one asked to change.
        QCOMPARE(sha256(bystander_), bystander_hash_);
    }

    void cleanupTestCase() {
        // Runs while dir_ still exists, so the devices let go of the images before the temporary
        // folder is removed.
        for (const QString& dev : {target_, reference_, bystander_}) {
            if (!dev.isEmpty()) {
                run(QStringLiteral("losetup"), {QStringLiteral("-d"), dev});
            }
        }
    }

    void each_mode_leaves_one_exfat_partition_data() {
        QTest::addColumn<platform::FormatMode>("mode");
        QTest::newRow("quick") << platform::FormatMode::Quick;
        QTest::newRow("full") << platform::FormatMode::Full;
        QTest::newRow("secure") << platform::FormatMode::Secure;
    }
    void each_mode_leaves_one_exfat_partition() {
        QFETCH(platform::FormatMode, mode);
        // All 16384 blocks of 4 KiB start out non-zero, so a block that reads as zero later was
        // cleared by the format.
        QVERIFY(fill(target_img_, 64 * kMiB, 'Z'));
        QList<std::pair<qint64, qint64>> steps;
        platform::FormatWatch watch;
        watch.progress = [&steps](qint64 done, qint64 total) { steps.append({done, total}); };
        const platform::DiskOutcome r = backend().format_usb_disk(request(kTarget, mode), watch);
        QVERIFY2(r.ok(), qPrintable(r.technical));
        check_layout(target_img_);
        // A failed check inside check_layout has only left that function. Without this return the
        // block checks would go on with a table already known to be wrong.
        if (QTest::currentTestFailed()) {
            return;
        }
        const QSet<qint64> blocks = non_zero_blocks(target_img_);
        const Ran table = run(QStringLiteral("sgdisk"), {QStringLiteral("-p"), target_});
        const auto [first, last] = partition_one(table.out);
        if (mode == platform::FormatMode::Quick) {
            // A quick format leaves the old data behind, as Windows' does.
            QVERIFY(blocks.size() > reference_blocks_.size());
            QVERIFY(steps.isEmpty());
        } else if (mode == platform::FormatMode::Full) {
            // Inside the partition only the new file system's blocks hold data.
            for (const qint64 b : blocks) {
                // A block of 4 KiB covers 8 sectors, so block 256 starts at sector 2048. Blocks
                // outside the partition are passed over, because a full format is held only to
                // what lies inside it.
                if (b * 8 >= first && b * 8 <= last) {
                    QVERIFY2(reference_blocks_.contains(b), qPrintable(QString::number(b)));
                }
            }
            QCOMPARE(steps.last().first, steps.last().second);
            // The total is twice the byte length of the partition, not of the disk: for sectors
            // 2048 to 131038 it is 132086784.
            QCOMPARE(steps.last().second, 2 * (last - first + 1) * 512);
        } else {
            // Nothing of the old data anywhere on the disk.
            for (const qint64 b : blocks) {
                QVERIFY2(reference_blocks_.contains(b), qPrintable(QString::number(b)));
            }
            // A secure erase counts the whole disk, 67108864 bytes, including the areas before and
            // after the partition.
            QCOMPARE(steps.last().first, 64 * kMiB);
            QCOMPARE(steps.last().second, 64 * kMiB);
        }
        // Progress must rise strictly, so a repeated value fails too. The quick mode has no steps
        // and the loop does not run.
        for (int i = 1; i < steps.size(); ++i) {
            QVERIFY(steps[i].first > steps[i - 1].first);
        }
    }

    void cancelled_erase_stops_and_says_so() {
        QVERIFY(fill(target_img_, 64 * kMiB, 'Z'));
        // Atomic, so the flag can be set from the progress callback whatever thread that is called
        // on.
        std::atomic<bool> cancel{false};
        platform::FormatWatch watch;
        watch.cancel = &cancel;
        watch.progress = [&cancel](qint64 done, qint64) {
            // The erase cancels itself once it reports 8 of 64 MiB, so the test depends on no
            // timer and on no speed of the disk.
            if (done >= 8 * kMiB) {
                cancel = true;
            }
        };
        const platform::DiskOutcome r =
            backend().format_usb_disk(request(kTarget, platform::FormatMode::Secure), watch);
        QCOMPARE(r.error, platform::DiskError::Cancelled);
        // Stopped early: the end of the disk still holds the old bytes, and there is no table.
        QFile f(target_img_);
        // The last MiB is checked because an erase running from the start reaches it last; 'Z'
        // there shows that the run ended early.
        QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(63 * kMiB));
        QCOMPARE(f.read(16), QByteArray(16, 'Z'));
        // With -p blkid probes the device itself and not its cache. No output means it found
        // neither a partition table nor a file system.
        QVERIFY(run(QStringLiteral("blkid"), {QStringLiteral("-p"), target_}).out.isEmpty());
    }

    void changed_or_unsafe_disk_is_refused_unwritten_data() {
        // An empty device leaves the confirmed one in place, and a size change of 0 leaves the
        // size.
        QTest::addColumn<int>("disk");
        QTest::addColumn<QString>("device");
        QTest::addColumn<qint64>("size_change");
        QTest::addColumn<QString>("serial");
        QTest::newRow("other device") << kTarget << "/dev/loop999" << qint64(0) << "";
        QTest::newRow("other size") << kTarget << "" << qint64(512) << "";
        QTest::newRow("other serial") << kTarget << "" << qint64(0) << "4C530001";
        QTest::newRow("undeclared disk") << 3 << "" << qint64(0) << "";
    }
    void changed_or_unsafe_disk_is_refused_unwritten() {
        QFETCH(int, disk);
        QFETCH(QString, device);
        QFETCH(qint64, size_change);
        QFETCH(QString, serial);
        QVERIFY(fill(target_img_, 64 * kMiB, 'Z'));
        const QByteArray before = sha256(target_);
        // Starts from a request that describes the real target, so the refusal can be put down to
        // what the row changes.
        platform::FormatRequest r = request(kTarget, platform::FormatMode::Secure);
        r.target.number = disk;
        if (!device.isEmpty()) {
            r.target.device = device;
        }
        // One sector more is enough to count as another disk: 67109376 bytes instead of 67108864.
        r.target.size += size_change;
        // Unlike the device, the serial is overwritten even by an empty text.
        r.target.serial = serial;
        const platform::DiskOutcome result = backend().format_usb_disk(r, {});
        QCOMPARE(result.error, platform::DiskError::Safety);
        QVERIFY2(result.technical.startsWith(QLatin1String("SAFETY")),
                 qPrintable(result.technical));
        QCOMPARE(sha256(target_), before);
    }

    // The stick is swapped for another between the question and the run: same number,
    // another disk.
    void disk_swapped_after_the_question_is_refused() {
        QVERIFY(fill(target_img_, 64 * kMiB, 'Z'));
        // Taken before the image grows, so it holds the old size of 64 MiB.
        const platform::FormatRequest r = request(kTarget, platform::FormatMode::Quick);
        QVERIFY(QFile::resize(target_img_, 65 * kMiB));
        // The loop driver keeps the size it saw when the image was attached; -c makes it read the
        // size again.
        QCOMPARE(run(QStringLiteral("losetup"), {QStringLiteral("-c"), target_}).code, 0);
        const QByteArray before = sha256(target_);
        const platform::DiskOutcome result = backend().format_usb_disk(r, {});
        const QByteArray after = sha256(target_);
        // The size is put back before the results are compared, because a failed QCOMPARE returns
        // at once and would leave later tests a target of 65 MiB.
        QVERIFY(QFile::resize(target_img_, 64 * kMiB));
        run(QStringLiteral("losetup"), {QStringLiteral("-c"), target_});
        QCOMPARE(result.error, platform::DiskError::Safety);
        QCOMPARE(after, before);
    }

    void mounted_volume_is_unmounted_first() {
        // Inode tables and journal written now, so the mounted file system has no
        // background writes of its own left while the image is compared.
        if (run(QStringLiteral("mkfs.ext4"),
                {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-E"),
                 QStringLiteral("lazy_itable_init=0,lazy_journal_init=0"), target_})
                .code != 0) {
            QSKIP("mkfs.ext4 failed; skipped");
        }
        const QString point = dir_.filePath(QStringLiteral("mnt"));
        QVERIFY(QDir().mkpath(point));
        if (run(QStringLiteral("mount"), {target_, point}).code != 0) {
            QSKIP("this kernel cannot mount ext4 here; skipped");
        }
        // Used for both attempts below, so the only thing that changes between them is the open
        // file.
        const platform::FormatRequest r = request(kTarget, platform::FormatMode::Quick);
        const std::optional<platform::DiskRecord> t = backend().disk(kTarget, 20);
        QVERIFY(t.has_value());
        // The file system sits on the bare device without a partition table, yet it has to be
        // listed as one partition, with the mount point in the place of a drive letter.
        QCOMPARE(t->partitions.size(), 1);
        QCOMPARE(t->partitions.first().letter, point);

        // A busy mount cannot be unmounted: nothing is written.
        QFile busy(point + QStringLiteral("/open.txt"));
        QVERIFY(busy.open(QIODevice::WriteOnly));
        // The new file's own metadata reaches the image before it is taken as the reference.
        QCOMPARE(run(QStringLiteral("sync"), {QStringLiteral("-f"), point}).code, 0);
        const QByteArray before = sha256(target_img_);
        platform::DiskOutcome result = backend().format_usb_disk(r, {});
        QCOMPARE(result.error, platform::DiskError::Busy);
        // The failure must come from the unmount step and name its tool, not from a later write.
        QVERIFY2(result.output.startsWith(QLatin1String("TOOL_EXIT_")) &&
                     result.output.contains(QLatin1String("umount")),
                 qPrintable(result.technical));
        // Closing the file frees the mount, so the same request can go through below.
        busy.close();
        QCOMPARE(sha256(target_img_), before);

        result = backend().format_usb_disk(r, {});
        QVERIFY2(result.ok(), qPrintable(result.technical));
        // The file lived on the old file system. With that unmounted, the path leads into the
        // empty folder beneath.
        QVERIFY(!QFile::exists(point + QStringLiteral("/open.txt")));
        check_layout(target_img_);
    }

    void refusal_reasons_data() {
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("boot");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("serial_now");
        QTest::addColumn<bool>("refused");
        QTest::newRow("safe, same disk") << true << "USB" << false << false << "AA1" << false;
        // Blanks around a serial must not make the same disk look like another one.
        QTest::newRow("serial with blanks") << true << "USB" << false << false << " AA1 " << false;
        QTest::newRow("missing") << false << "USB" << false << false << "AA1" << true;
        QTest::newRow("SATA") << true << "SATA" << false << false << "AA1" << true;
        QTest::newRow("boot") << true << "USB" << true << false << "AA1" << true;
        QTest::newRow("system") << true << "USB" << false << true << "AA1" << true;
        QTest::newRow("other serial") << true << "USB" << false << false << "AA2" << true;
    }
    // Calls the decision alone with made-up facts, so no device is read or written.
    void refusal_reasons() {
        QFETCH(bool, found);
        QFETCH(QString, bus);
        QFETCH(bool, boot);
        QFETCH(bool, system);
        QFETCH(QString, serial_now);
        QFETCH(bool, refused);
        platform::LinuxDiskFacts f;
        f.found = found;
        f.number = 1;
        f.bus_type = bus;
        f.is_boot = boot;
        f.is_system = system;
        // The model differs from the expected one in all rows, so the two accepted rows show that
        // it is not compared.
        f.identity = {1, QString(), serial_now, 8 * kMiB, QString(), QStringLiteral("Cruzer")};
        const platform::DiskIdentity expected{
            1,        QString(), QStringLiteral("AA1"),
            8 * kMiB, QString(), QStringLiteral("other model text")};
        // An empty text means that the disk may be formatted; otherwise the text gives the reason
        // for refusing.
        QCOMPARE(!platform::format_refusal(f, expected).isEmpty(), refused);
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestLinuxFormat)
#include "test_linux_format.moc"
