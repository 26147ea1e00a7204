/*
 * Runs the probe and the speed test on a real loop device, with a second loop device beside it as
 * a bystander. Images are filled with a fixed pattern, attached with losetup and hashed; after the
 * probe both devices must hash as before. The speed test then reads the target through a read-only
 * handle. Where losetup or a loop device is not to be had, the test skips instead of failing.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/block_device.h"
#include "platform/capacity_probe.h"
#include "platform/disk_speed_test.h"

// The probe through the kernel's block layer (O_DIRECT|O_SYNC on a loop device over a file
// this test made): an honest device passes and keeps every byte; one it did not target too.
// The speed test reads the same device through a handle that cannot write.
class CapacityProbeLoopTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Loop devices outlive the process, so attach() records each one here and cleanupTestCase(),
    // which QtTest also runs after a failure or a skip, detaches them before dir_ deletes the
    // images.
    QStringList attached_;

    static QByteArray sha256(const QString& path) {
        QFile f(path);
        QCryptographicHash h(QCryptographicHash::Sha256);
        return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
    }

    // Returns the device name losetup prints, without its newline, or an empty string if losetup
    // does not start, fails or takes over 20 seconds. The caller skips on that, since attaching
    // usually needs root.
    QString attach(const QString& image) {
        QProcess p;
        p.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            return QString();
        }
        const QString dev = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        attached_ << dev;
        return dev;
    }

    // Writes whole 1 MiB chunks, so a size of 1.5 MiB would give a 2 MiB file. The state starts
    // from the same value on each call, which makes the images repeatable; it must not be 0, as
    // xorshift would then give only zeros.
    static bool random_file(const QString& path, qint64 size) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        QByteArray chunk(1024 * 1024, '\0');
        quint64 x = 88172645463325252ULL;
        for (qint64 done = 0; done < size; done += chunk.size()) {
            for (char& c : chunk) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                c = static_cast<char>(x);
            }
            f.write(chunk);
        }
        return true;
    }

  private slots:
    void cleanupTestCase() {
        for (const QString& dev : attached_) {
            QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), dev});
        }
    }

    void honest_loop_device_passes_and_keeps_every_byte() {
        if (QStandardPaths::findExecutable(QStringLiteral("losetup")).isEmpty()) {
            QSKIP("losetup is not installed; skipped");
        }
        const QString target_img = dir_.filePath(QStringLiteral("target.img"));
        const QString bystander_img = dir_.filePath(QStringLiteral("bystander.img"));
        QVERIFY(random_file(target_img, 96 * 1024 * 1024));
        QVERIFY(random_file(bystander_img, 8 * 1024 * 1024));
        const QString target = attach(target_img);
        const QString bystander = attach(bystander_img);
        // If only one of the two was attached, it is already in attached_ and still gets detached.
        if (target.isEmpty() || bystander.isEmpty()) {
            QSKIP("no loop device can be attached here; skipped");
        }
        const QByteArray target_before = sha256(target);
        const QByteArray bystander_before = sha256(bystander);
        QString error;
        const auto device = platform::open_block_device(target, &error);
        QVERIFY2(device, qPrintable(error));
        QCOMPARE(device->size(), qint64(96 * 1024 * 1024));
        platform::CapacityProbeRequest request;
        request.journal_path = dir_.filePath(QStringLiteral("journal/probe.journal"));
        request.device = target;
        request.tag = QByteArray("loop-device-tag!");
        const platform::CapacityProbeResult r = platform::run_capacity_probe(*device, request, {});
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.end, platform::ProbeBlock::Good);
        QCOMPARE(r.usable, qint64(96 * 1024 * 1024));
        QVERIFY(r.blocks_written > 0);
        QVERIFY(!QFile::exists(request.journal_path));
        QCOMPARE(sha256(target), target_before);
        // The image file is the device's backing store, so its hash must equal the one taken
        // through the device: the blocks put back have reached the file.
        QCOMPARE(sha256(target_img), target_before);
        QCOMPARE(sha256(bystander), bystander_before);

        // The speed test opens the device for reading only.
        const auto reader = platform::open_block_device(target, &error, true);
        QVERIFY2(reader, qPrintable(error));
        unsigned char* block = nullptr;
        // Direct I/O needs an aligned buffer. With 4096-byte alignment and length, the refusal
        // expected below is not owed to a misaligned request. Memory from posix_memalign is
        // released with free, which keep also does when a failing check returns early.
        QCOMPARE(::posix_memalign(reinterpret_cast<void**>(&block), 4096, 4096), 0);
        std::unique_ptr<unsigned char, decltype(&std::free)> keep(block, &std::free);
        std::memset(block, 0x5a, 4096);
        // A non-empty string is an error, so the write must be refused. Had it gone through, the
        // 0x5a bytes would change the last hash of the image.
        QVERIFY(!reader->write(0, block, 4096).isEmpty());
        platform::DiskSpeedRequest speed;
        speed.sequential_bytes = 16 * 1024 * 1024;
        speed.random_reads = 300;
        const platform::DiskSpeedResult s = platform::run_disk_speed_test(*reader, speed, {});
        QVERIFY2(s.ok, qPrintable(s.error));
        QCOMPARE(s.sequential_read, speed.sequential_bytes);
        QCOMPARE(s.random_done, 300);
        QVERIFY(s.sequential_bytes_per_second > 0 && s.random_reads_per_second > 0);
        QCOMPARE(sha256(target_img), target_before);
    }
};

QTEST_GUILESS_MAIN(CapacityProbeLoopTest)
#include "test_capacity_probe_loop.moc"
