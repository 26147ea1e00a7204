// The widget-free bodies behind the Recovery page: the partition lookup with its safety
// test, and the two searches over a real FAT32 image.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <memory>
#include <optional>

#include "engine/file_categories.h"
#include "engine/partition_info.h"
#include "engine/recovery_search.h"
#include "platform/error.h"
#include "tests/recovery_page/counting_backend.h"
#include "tests/recovery_page/recovery_volume.h"

using testing_support::FixtureBackend;

// Lets the optional lookup result be stored in a QVariant, which is how Qt Test keeps the columns
// of a data row.
Q_DECLARE_METATYPE(std::optional<platform::PartitionLookupResult>)

namespace {

const QString kRefused = QStringLiteral("تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System.");
// The whole message on Windows when the failure brings no text of its own; on Linux it is the
// first line, with the details below.
const QString kUnreadable = QStringLiteral("تعذر قراءة معلومات القسم.");

engine::DriveRecord drive_record(const QString& drive) {
    engine::DriveRecord record;
    record.volume.drive = drive;
    return record;
}

using platform::PartitionLookupError;
using platform::PartitionLookupResult;

// A successful lookup on disk 1 whose size, 285212672 bytes, is 272 MiB. Success here only means
// that the partition was found: the safety test still judges the bus and the two flags, which is
// why they are the parameters.
PartitionLookupResult found(platform::BusType bus, bool boot, bool system) {
    platform::PartitionInfo info;
    info.disk_number = 1;
    info.size = 285212672;
    info.file_system = QStringLiteral("FAT32");
    info.model = QStringLiteral("Stick");
    info.bus_type = bus;
    info.is_boot = boot;
    info.is_system = system;
    return PartitionLookupResult::found(info);
}

}  // namespace

// One RecoveryVolume is built before the first test and shared by those that need files or a disk,
// so a test must leave its image and mirror unchanged; the one that edits a boot sector works on a
// copy. The tests go from the lookup alone, through refusals and failures of the deleted half, to
// the notes and row order of a successful search.
class TestRecoveryEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<RecoveryVolume> volume_;

  private slots:
    void initTestCase() {
        try {
            volume_ = std::make_unique<RecoveryVolume>();
        } catch (const std::exception& e) {
            // A skip raised in initTestCase skips the whole class, so a machine where the volume
            // cannot be built reports skipped tests, not failures, and no test sees a null
            // volume_.
            QSKIP(e.what());
        }
    }

    // The lookup's answer as the user reads it, on each system: the script's own words on
    // Windows, the Linux backend's own on Linux, the refusal of an unsafe disk on both.
    void partition_raw_info_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("drive");  // null: no current drive
        QTest::addColumn<std::optional<PartitionLookupResult>>("lookup");
        QTest::addColumn<QString>("failure");  // empty: the lookup succeeds

        const std::optional<PartitionLookupResult> none;
        // detail names what the failure is about (a path, a device, a tool or the parser's
        // reason), while code and output are what the tool itself returned.
        auto failed = [](PartitionLookupError kind, const QString& detail, int code = 0,
                         const QString& output = QString()) {
            return std::optional(PartitionLookupResult::failed(kind, detail, code, output));
        };
        auto info = [](platform::BusType bus, bool boot = false, bool system = false) {
            return std::optional(found(bus, boot, system));
        };
        using platform::BusType;
        // These rows give the same text on both systems, so the loop adds them twice with the
        // system's name in front, which keeps row names distinct.
        for (const char* system : {"windows", "linux"}) {
            const QByteArray n(system);
            const QString s = QString::fromLatin1(system);
            QTest::newRow(n + ": no current drive") << s << QString() << none << "اختر USB أولًا.";
            // An empty drive is a record without a letter and differs from the null QString above,
            // which means no record at all; "::" ends up here too once its colons are removed.
            QTest::newRow(n + ": empty drive") << s << "" << none << "لا يوجد حرف قرص.";
            QTest::newRow(n + ": colons only") << s << "::" << none << "لا يوجد حرف قرص.";
            QTest::newRow(n + ": SATA disk") << s << "E:" << info(BusType::Sata) << kRefused;
            QTest::newRow(n + ": bus unknown") << s << "E:" << info(BusType::Unknown) << kRefused;
            QTest::newRow(n + ": USB boot disk")
                << s << "E:" << info(BusType::Usb, true) << kRefused;
            QTest::newRow(n + ": USB system disk")
                << s << "E:" << info(BusType::Usb, false, true) << kRefused;
            QTest::newRow(n + ": USB, trailing colons removed")
                << s << "E::" << info(BusType::Usb) << QString();
        }
        // On Windows a ToolFailed shows the script's output and an Unreadable shows the detail,
        // word for word; either falls back to kUnreadable when its text is empty.
        QTest::newRow("windows: the script's error text")
            << "windows"
            << "E:"
            << failed(PartitionLookupError::ToolFailed, {}, 1,
                      "Get-Partition : No MSFT_Partition objects found")
            << "Get-Partition : No MSFT_Partition objects found";
        QTest::newRow("windows: the script fails without text")
            << "windows"
            << "E:" << failed(PartitionLookupError::ToolFailed, {}, 1) << kUnreadable;
        QTest::newRow("windows: the parser's reason")
            << "windows"
            << "E:" << failed(PartitionLookupError::Unreadable, "unterminated object")
            << "unterminated object";
        QTest::newRow("windows: unreadable without a reason")
            << "windows"
            << "E:" << failed(PartitionLookupError::Unreadable, {}) << kUnreadable;
        QTest::newRow("linux: nothing mounted there")
            << "linux"
            << "/media/u/GONE" << failed(PartitionLookupError::NotFound, "/media/u/GONE")
            << "لا يوجد قسم مركب في /media/u/GONE.\nNo partition is mounted at /media/u/GONE.";
        QTest::newRow("linux: no disk number")
            << "linux"
            << "/media/u/SD" << failed(PartitionLookupError::NoDiskNumber, "/dev/mmcblk0")
            << "القرص /dev/mmcblk0 ليس له رقم (تُرقّم أقراص SCSI فقط: sda, sdb, ...).\n"
               "The disk /dev/mmcblk0 has no disk number (only SCSI disks sda, sdb, ... are "
               "numbered).";
        // Linux keeps more: the general line, then the tool with its exit code, then the tool's
        // output, joined by newlines.
        QTest::newRow("linux: lsblk fails")
            << "linux"
            << "/media/u/X"
            << failed(PartitionLookupError::ToolFailed, "lsblk", 32,
                      "lsblk: failed to access sysfs directory: /sys/dev/block")
            << kUnreadable +
                   "\nlsblk ended with exit code 32.\n"
                   "lsblk: failed to access sysfs directory: /sys/dev/block";
        QTest::newRow("linux: unreadable, with why")
            << "linux"
            << "/media/u/X"
            << failed(PartitionLookupError::Unreadable, "/sys/class/block/sdc1/start")
            << kUnreadable + "\n/sys/class/block/sdc1/start";
    }

    // Plays one row through a backend holding at most one canned lookup answer, then accepts
    // either a result when failure is empty or a platform::Error whose text equals failure.
    void partition_raw_info() {
        QFETCH(QString, system);
        QFETCH(QString, drive);
        QFETCH(std::optional<PartitionLookupResult>, lookup);
        QFETCH(QString, failure);

        CountingBackend backend;  // no disk image: opening one would throw
        backend.backend_name = system;
        QString letter = drive;
        // The canned answer must lie under the key that will be asked for, so the colons are cut
        // here as well: E:: becomes E.
        while (letter.endsWith(':')) {
            letter.chop(1);
        }
        if (lookup) {
            backend.partition_results.insert(letter, *lookup);
        }
        std::optional<engine::DriveRecord> current;
        if (!drive.isNull()) {
            current = drive_record(drive);
        }
        try {
            const platform::PartitionInfo info = engine::partition_raw_info(backend, current);
            QVERIFY2(failure.isEmpty(),
                     qPrintable(QStringLiteral("no failure, expected ") + failure));
            QCOMPARE(info.disk_number, 1);
            QCOMPARE(info.file_system, QStringLiteral("FAT32"));
            QCOMPARE(backend.lookup_timeout.load(), 30);
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), failure);
        }
        // Holds for accepted disks too: the lookup decides from the partition's data and opens
        // nothing.
        QCOMPARE(backend.opens.load(), 0);
    }

    // No failure of the lookup on Linux names Windows or its tools.
    void linux_texts_name_no_windows_tool_data() {
        QTest::addColumn<int>("kind");
        for (const PartitionLookupError kind :
             {PartitionLookupError::NotFound, PartitionLookupError::NotUsb,
              PartitionLookupError::BootOrSystemDisk, PartitionLookupError::NoDiskNumber,
              PartitionLookupError::ToolFailed, PartitionLookupError::Unreadable}) {
            QTest::newRow(QByteArray::number(static_cast<int>(kind))) << static_cast<int>(kind);
        }
    }
    // Asks for the text directly, without a backend. The detail is a plain mount path holding none
    // of the forbidden words, so a match can come only from the wording itself, and the comparison
    // ignores case.
    void linux_texts_name_no_windows_tool() {
        QFETCH(int, kind);
        platform::PartitionLookupFailure failure;
        failure.kind = static_cast<PartitionLookupError>(kind);
        failure.detail = QStringLiteral("/media/u/X");
        failure.exit_code = 1;
        const QString text = engine::partition_lookup_failure_text(failure, "linux");
        QVERIFY(!text.isEmpty());
        for (const char* word :
             {"Windows", "Explorer", "Device Manager", "PowerShell", "MSFT_", "Get-"}) {
            QVERIFY2(!text.contains(QLatin1String(word), Qt::CaseInsensitive), qPrintable(text));
        }
    }

    // A disk that fails the safety test is never opened, by either search.
    void refused_disks_are_never_opened_data() {
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("boot");
        QTest::addColumn<bool>("system");
        QTest::newRow("SATA") << "SATA" << false << false;
        QTest::newRow("boot") << "USB" << true << false;
        QTest::newRow("system") << "USB" << false << true;
    }

    // The volume's image is attached behind each refused disk, so a search that tried to open it
    // would show in the opens counter. The quick search has to throw, while the combined one
    // returns normally with the refusal added to its note and the live rows intact.
    void refused_disks_are_never_opened() {
        QFETCH(QString, bus);
        QFETCH(bool, boot);
        QFETCH(bool, system);
        CountingBackend backend;
        FixtureBackend::Volume v;
        v.root = volume_->mirror();
        v.bus_type = bus;
        v.is_boot = boot;
        v.is_system = system;
        backend.add_volume(v, volume_->image());
        const auto current = std::optional(drive_record(v.root));

        try {
            engine::quick_deleted_search(backend, current);
            QFAIL("the quick search did not refuse the disk");
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), kRefused);
        }
        const engine::RecoverySearchResult combined =
            engine::combined_recovery_search(backend, current, v.root, std::nullopt, true);
        QCOMPARE(combined.note,
                 QStringLiteral("تم عرض الموجود. تعذر البحث السريع عن المحذوف: ") + kRefused);
        QCOMPARE(combined.rows.size(), volume_->live_paths.size());
        QCOMPARE(backend.opens.load(), 0);
    }

    // The deleted part fails in many ways; each leaves the existing rows and says why.
    void combined_deleted_part_failures_data() {
        QTest::addColumn<QString>("disk");  // "image", "zeros" or "missing"
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk not attached") << "missing"
                                           << "Disk 1 is not attached.";
        QTest::newRow("not a FAT32 boot sector") << "zeros"
                                                 << "بنية FAT32 غير صالحة للبحث السريع.";
    }

    // With "missing" the image path stays empty; with "zeros" the disk opens but its 1 MiB of zero
    // bytes holds no boot sector. Both searches meet the same failure: the combined one puts the
    // reason into its note and keeps the live rows, the quick one throws it.
    void combined_deleted_part_failures() {
        QFETCH(QString, disk);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        CountingBackend backend;
        FixtureBackend::Volume v;
        v.root = volume_->mirror();
        QString image;
        if (disk == "zeros") {
            image = tmp.filePath("zeros.img");
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1 << 20, '\0'));
        }
        backend.add_volume(v, image);
        const auto current = std::optional(drive_record(v.root));

        const auto combined =
            engine::combined_recovery_search(backend, current, v.root, std::nullopt, true);
        QCOMPARE(combined.note,
                 QStringLiteral("تم عرض الموجود. تعذر البحث السريع عن المحذوف: ") + reason);
        QCOMPARE(combined.rows.size(), volume_->live_paths.size());
        try {
            engine::quick_deleted_search(backend, current);
            QFAIL("the quick search did not fail");
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), reason);
        }
    }

    // What the raw scan left out or assumed is added to the note of both searches: here a
    // boot sector whose total-sector fields were zeroed, so chains are bounded by the FAT.
    void scan_notes_reach_the_search_note() {
        QTemporaryDir tmp;
        const QString image = tmp.filePath("no-size.img");
        QVERIFY(QFile::copy(volume_->image(), image));
        QFile f(image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The volume starts at byte 0 of this image, so file offsets are boot-sector offsets: the
        // 16-bit sector total is at 19, the 32-bit one at 32, and the 32-bit count of sectors per
        // FAT at 36. Both totals are cleared, because either one alone could still supply a size.
        QVERIFY(f.seek(19));
        f.write(QByteArray(2, '\0'));
        QVERIFY(f.seek(32));
        f.write(QByteArray(4, '\0'));
        QVERIFY(f.seek(36));
        const QByteArray spf = f.read(4);
        f.close();
        // A FAT32 entry takes 4 bytes, so each 512-byte sector holds 128. With 544 sectors, for
        // example, there would be 69632 entries, numbered from 0, and the note would name 69631 as
        // the last cluster.
        const quint32 fat_entries =
            qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(spf.constData())) * 512 / 4;
        const QString told =
            QString::fromUtf8(
                " عدد قطاعات وحدة التخزين في Boot Sector غير صالح (0)؛ حُدّت السلاسل "
                "بحجم FAT (آخر عنقود %1).")
                .arg(fat_entries - 1);
        CountingBackend backend;
        FixtureBackend::Volume v;
        v.root = volume_->mirror();
        backend.add_volume(v, image);
        const auto current = std::optional(drive_record(v.root));

        const auto quick = engine::quick_deleted_search(backend, current);
        QCOMPARE(quick.note,
                 QStringLiteral("تم البحث مباشرة في إدخالات FAT32 المحذوفة قبل PhotoRec.") + told);
        // Losing the size changes the note but not the number of rows: as many deleted files are
        // found as on the untouched image.
        QCOMPARE(quick.rows.size(), volume_->deleted_paths.size());
        const auto combined =
            engine::combined_recovery_search(backend, current, v.root, std::nullopt, true);
        QCOMPARE(combined.note, QStringLiteral("تم دمج الموجود مع سجلات FAT32 المحذوفة.") + told);
        QCOMPARE(combined.rows.size(), volume_->live_paths.size() + volume_->deleted_paths.size());
    }

    // At most 10000 existing files, and the deleted rows still follow them.
    void combined_limits_existing_rows_only() {
        QTemporaryDir tmp;
        const QString root = tmp.filePath("USB");
        // 12 folders of 1000 files make 12000, which is 2000 more than the limit lets through.
        // They replace the mirror as the live side, while the deleted side still reads the shared
        // image.
        for (int d = 0; d < 12; ++d) {
            const QString sub = root + QStringLiteral("/D%1").arg(d);
            QVERIFY(QDir().mkpath(sub));
            for (int i = 0; i < 1000; ++i) {
                QFile f(sub + QStringLiteral("/F%1.TXT").arg(i));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("x");
            }
        }
        CountingBackend backend;
        FixtureBackend::Volume v;
        v.root = root;
        backend.add_volume(v, volume_->image());
        const auto current = std::optional(drive_record(root));

        const auto combined =
            engine::combined_recovery_search(backend, current, root, std::nullopt, true);
        QCOMPARE(combined.note, QStringLiteral("تم دمج الموجود مع سجلات FAT32 المحذوفة."));
        QCOMPARE(combined.rows.size(), 10000 + volume_->deleted_paths.size());
        // Rows 0 to 9999 must be existing files, marked Windows in their source, and the deleted
        // ones start at index 10000 in scan order; a limit applied to the merged list would leave
        // none of them.
        for (int i = 0; i < 10000; ++i) {
            QCOMPARE(combined.rows[i].source, QStringLiteral("Windows"));
        }
        QStringList deleted;
        for (int i = 10000; i < combined.rows.size(); ++i) {
            deleted << combined.rows[i].path;
        }
        QCOMPARE(deleted, volume_->deleted_paths);
    }
};

// No widget is created, so this main sets up a plain QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestRecoveryEngine)
#include "test_recovery_engine.moc"
