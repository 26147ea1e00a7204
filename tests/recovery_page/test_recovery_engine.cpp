// The widget-free bodies behind the Recovery page: the partition lookup with its safety
// test, and the two searches over a real FAT32 image.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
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

Q_DECLARE_METATYPE(std::optional<platform::PsResult>)

namespace {

const QString kRefused = QStringLiteral("تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System.");
const QString kUnreadable = QStringLiteral("تعذر قراءة معلومات القسم.");

engine::DriveRecord drive_record(const QString& drive) {
    engine::DriveRecord record;
    record.json.insert(QStringLiteral("Drive"), drive);
    return record;
}

QString info_json(const QString& bus, bool boot, bool system, const QString& fs = "FAT32") {
    QJsonObject o;
    o.insert("DiskNumber", 1);
    o.insert("Offset", 0);
    o.insert("Size", 285212672.0);
    o.insert("FileSystem", fs);
    o.insert("Model", "Stick");
    if (!bus.isNull()) {
        o.insert("BusType", bus);
    }
    o.insert("IsBoot", boot);
    o.insert("IsSystem", system);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString parser_text(const QByteArray& text) {
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.errorString();
}

}  // namespace

class TestRecoveryEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<RecoveryVolume> volume_;

  private slots:
    void initTestCase() {
        try {
            volume_ = std::make_unique<RecoveryVolume>();
        } catch (const std::exception& e) {
            QSKIP(e.what());
        }
    }

    void partition_raw_info_data() {
        QTest::addColumn<QString>("drive");  // null: no current drive
        QTest::addColumn<std::optional<platform::PsResult>>("lookup");
        QTest::addColumn<QString>("failure");  // empty: the lookup succeeds

        const std::optional<platform::PsResult> none;
        auto answer = [](int code, const QString& out, const QString& err) {
            return std::optional<platform::PsResult>(platform::PsResult{code, out, err});
        };
        QTest::newRow("no current drive") << QString() << none << "اختر USB أولًا.";
        QTest::newRow("empty drive") << "" << none << "لا يوجد حرف قرص.";
        QTest::newRow("colons only") << "::" << none << "لا يوجد حرف قرص.";
        QTest::newRow("script error text is trimmed")
            << "E:" << answer(1, "", "  Get-Partition : No MSFT_Partition objects found\r\n")
            << "Get-Partition : No MSFT_Partition objects found";
        QTest::newRow("script fails without text") << "E:" << answer(1, "", " \n") << kUnreadable;
        QTest::newRow("failure code wins over output")
            << "E:" << answer(1, info_json("USB", false, false), "") << kUnreadable;
        QTest::newRow("blank output") << "E:" << answer(0, " \n ", "warning") << "warning";
        QTest::newRow("blank output, no error") << "E:" << answer(0, "\n", "") << kUnreadable;
        QTest::newRow("invalid JSON")
            << "E:" << answer(0, "{\"DiskNumber\":", "") << parser_text("{\"DiskNumber\":");
        QTest::newRow("SATA disk")
            << "E:" << answer(0, info_json("SATA", false, false), "") << kRefused;
        QTest::newRow("bus type missing")
            << "E:" << answer(0, info_json(QString(), false, false), "") << kRefused;
        QTest::newRow("USB boot disk")
            << "E:" << answer(0, info_json("USB", true, false), "") << kRefused;
        QTest::newRow("USB system disk")
            << "E:" << answer(0, info_json("USB", false, true), "") << kRefused;
        QTest::newRow("USB, trailing colon removed")
            << "E:" << answer(0, info_json("USB", false, false) + "\n", "") << QString();
        QTest::newRow("bus type in lower case")
            << "E::" << answer(0, info_json("usb", false, false), "") << QString();
    }

    void partition_raw_info() {
        QFETCH(QString, drive);
        QFETCH(std::optional<platform::PsResult>, lookup);
        QFETCH(QString, failure);

        CountingBackend backend;  // no disk image: opening one would throw
        if (lookup) {
            backend.partition_results.insert(QStringLiteral("E"), *lookup);
        }
        std::optional<engine::DriveRecord> current;
        if (!drive.isNull()) {
            current = drive_record(drive);
        }
        try {
            const QJsonObject info = engine::partition_raw_info(backend, current);
            QVERIFY2(failure.isEmpty(),
                     qPrintable(QStringLiteral("no failure, expected ") + failure));
            QCOMPARE(info.value("DiskNumber").toInt(), 1);
            QCOMPARE(info.value("FileSystem").toString(), QStringLiteral("FAT32"));
            QCOMPARE(backend.lookup_timeout.load(), 30);
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), failure);
        }
        QCOMPARE(backend.opens.load(), 0);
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
        QVERIFY(f.seek(19));
        f.write(QByteArray(2, '\0'));
        QVERIFY(f.seek(32));
        f.write(QByteArray(4, '\0'));
        QVERIFY(f.seek(36));
        const QByteArray spf = f.read(4);
        f.close();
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

QTEST_GUILESS_MAIN(TestRecoveryEngine)
#include "test_recovery_engine.moc"
