// Work asked to stop ends at the next step of its loop with Cancelled, leaves no half file,
// and is not counted as an error: the copy, the restore from the raw disk, the scan.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/cancel_flag.h"
#include "engine/file_copy.h"
#include "engine/recovery_copy.h"
#include "engine/worker.h"
#include "fat32/deleted_scan.h"
#include "fat32/raw_disk_reader.h"
#include "platform/c_locale_process.h"
#include "tests/recovery_page/recovery_volume.h"
#include "tests/support/fixture_backend.h"

namespace {

// The image's reader, calling on_read before each read; the test stops the work there.
class WatchedDisk : public fat32::RawDiskReader {
  public:
    WatchedDisk(std::unique_ptr<fat32::RawDiskReader> inner,
                std::function<void(std::size_t)> on_read)
        : inner_(std::move(inner)), on_read_(std::move(on_read)) {}
    // The callback runs first, but the read is still carried out. A flag set in the callback
    // therefore does not break this request; the calling loop has to notice it at its next check.
    // The callback must not be empty, since calling an empty std::function throws.
    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        on_read_(count);
        return inner_->read(offset, buf, count);
    }

  private:
    std::unique_ptr<fat32::RawDiskReader> inner_;
    std::function<void(std::size_t)> on_read_;
};

class WatchedBackend : public testing_support::FixtureBackend {
  public:
    std::function<void(std::size_t)> on_read;
    std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) override {
        // The reader gets its own copy of on_read, so the callback must be set before the disk is
        // opened. A later assignment does not reach readers already open.
        return std::make_unique<WatchedDisk>(FixtureBackend::open_physical_disk(disk_number),
                                             on_read);
    }
};

// Hidden entries are listed too, so a leftover with a dot name would also make the comparison with
// an empty list fail.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestStoppingWork : public QObject {
    Q_OBJECT

  private slots:
    void copy_stops_before_the_next_file() {
        QTemporaryDir source;
        QTemporaryDir dest;
        QStringList paths;
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile f(source.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("content");
            paths << f.fileName();
        }
        engine::CancelFlag flag;
        const engine::CancelFlag::Scope scope(flag);
        // The flag is set before the copy starts, so the check has to come before the first file:
        // neither a.txt nor b.txt may appear. copy_files is not handed the flag, which is why the
        // scope must be alive during the call.
        flag.cancel();
        QVERIFY_THROWS_EXCEPTION(engine::Cancelled, engine::copy_files(paths, dest.path()));
        QCOMPARE(entries(dest.path()), QStringList());
    }

    // Stopped while the clusters of a three-cluster file are read (in one request): the
    // unfinished file is removed, the live file after it is not copied, and nothing is
    // recorded as an error.
    void restore_stops_inside_a_file() {
        RecoveryVolume volume;
        auto backend = std::make_shared<WatchedBackend>();
        testing_support::FixtureBackend::Volume v;
        v.root = volume.mirror();
        // The volume keeps the default disk number 1, and the image is stored under that number,
        // so opening disk 1 gives the watched reader.
        backend->add_volume(v, volume.image());
        engine::CancelFlag flag;
        int cluster_reads = 0;
        backend->on_read = [&flag, &cluster_reads](std::size_t count) {
            // The size picks out the read of the file's data: 9.8 KB is a little over two clusters
            // of 4096 bytes, so it takes three, 12288 bytes. Reads of other sizes leave the
            // counter alone, and the flag is set at the first match.
            if (count == 3 * 4096 && ++cluster_reads == 1) {
                flag.cancel();
            }
        };
        const QList<QStringList> rows = {
            {"محذوف", "?ILE.TXT", "TXT", "9.8 KB", "\\?ILE.TXT",
             volume.deleted_source.value(QStringLiteral("?ILE.TXT"))},
            {"موجود", "KEEP.TXT", "TXT", "1 B", volume.live_paths.value(QStringLiteral("KEEP.TXT")),
             "Windows"}};
        QTemporaryDir dest;
        const engine::CancelFlag::Scope scope(flag);
        QVERIFY_THROWS_EXCEPTION(engine::Cancelled,
                                 engine::copy_recovery_rows(*backend, rows, dest.path()));
        // Exactly one such read shows that the stop fell inside the deleted file and that its data
        // was not requested again.
        QCOMPARE(cluster_reads, 1);
        QCOMPARE(entries(dest.path()), QStringList());
    }

    void scan_stops_between_directories() {
        RecoveryVolume volume;
        engine::CancelFlag flag;
        // The flag is set at the very first read, so the scan starts normally and has to stop at a
        // later check.
        WatchedDisk disk(fat32::open_image_file(volume.image().toStdString()),
                         [&flag](std::size_t) { flag.cancel(); });
        const engine::CancelFlag::Scope scope(flag);
        QVERIFY_THROWS_EXCEPTION(engine::Cancelled,
                                 fat32::fat32_deleted_entries(disk, 1, volume.partition_offset()));
    }

    // An outside program (lsblk, clamscan, ...) that is still running is killed at once.
    void program_run_is_killed() {
        QTemporaryDir dir;
        const QString pid_file = dir.filePath(QStringLiteral("child.pid"));
        // Left alone, the child would sleep for 300 seconds, far longer than the 30 seconds the
        // test waits for the worker. A wait that succeeds shows that the run was cut short.
        engine::Worker worker([pid_file]() -> QVariant {
            platform::run_in_c_locale(
                QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("echo $$ > '%1'; exec sleep 300").arg(pid_file)},
                600);
            return QStringLiteral("finished");
        });
        QSignalSpy failed(&worker, &engine::Worker::failed);
        worker.start();
        // The redirection creates the file before echo fills it, so the test waits for content and
        // not just for the file to exist.
        QTRY_VERIFY(QFileInfo(pid_file).size() > 0);
        QFile f(pid_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The line feed from echo must go; with it the path under /proc would not exist and the
        // last check would pass without proving anything.
        const QByteArray pid = f.readAll().trimmed();
        worker.cancel();
        QVERIFY2(worker.wait(30000), "the stopped program is still waited for");
        // wait() does not run the event loop, so a signal queued from the worker's thread may
        // arrive only while this line processes events.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), engine::cancelled_text());
        // A killed process keeps its entry under /proc until its parent collects it, so this
        // checks that it was both ended and waited for.
        QVERIFY2(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)),
                 "the stopped program is still running");
    }

    // Outside a stopped worker the same loops run to their end.
    void unstopped_work_runs_to_the_end() {
        RecoveryVolume volume;
        engine::CancelFlag flag;
        const engine::CancelFlag::Scope scope(flag);
        const auto disk = fat32::open_image_file(volume.image().toStdString());
        // The flag is in place but not set, so the scan must find as many entries as the volume
        // has deleted paths.
        QCOMPARE(fat32::fat32_deleted_entries(*disk, 1, volume.partition_offset()).size(),
                 std::size_t(volume.deleted_paths.size()));
    }
};

QTEST_GUILESS_MAIN(TestStoppingWork)
#include "test_stopping_work.moc"
