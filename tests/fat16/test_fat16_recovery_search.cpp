// The window's searches and copy on FAT16 and FAT12 sticks: a volume the system names "FAT"
// (as Windows names both) or by its width is read by the FAT reader, the note names the
// width the boot sector gave, and the copy restores the rows' bytes. The sticks are
// mkfs.fat + mtools images served by the fixture machine.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/drive_record.h"
#include "engine/image_recovery.h"
#include "engine/recovery_copy.h"
#include "engine/recovery_search.h"
#include "tests/support/fixture_backend.h"
#include "tests/support/mtools_volume.h"

class TestFat16RecoverySearch : public QObject {
    Q_OBJECT

  private slots:
    void searches_read_the_width_data();
    void searches_read_the_width();
};

void TestFat16RecoverySearch::searches_read_the_width_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("mib");
    QTest::addColumn<QString>("named");  // the file system the system reports
    QTest::addColumn<QString>("width");  // in the note
    QTest::newRow("FAT16 named FAT") << 16 << 32 << "FAT"
                                     << "FAT16";
    QTest::newRow("FAT12 named FAT") << 12 << 4 << "FAT"
                                     << "FAT12";
    QTest::newRow("FAT16 named FAT16") << 16 << 32 << "FAT16"
                                       << "FAT16";
    // The name is only a hint: the boot sector's cluster count decides.
    QTest::newRow("FAT12 named FAT16") << 12 << 4 << "FAT16"
                                       << "FAT12";
}

void TestFat16RecoverySearch::searches_read_the_width() {
    QFETCH(int, bits);
    QFETCH(int, mib);
    QFETCH(QString, named);
    QFETCH(QString, width);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("stick.img");
    std::unique_ptr<MtoolsVolume> volume;
    try {
        volume = std::make_unique<MtoolsVolume>(image, MtoolsVolume::Options{512, 2, mib, 0, bits});
    } catch (const std::exception& e) {
        QSKIP(e.what());
    }
    const QByteArray photo(5000, 'p');
    const QByteArray notes(700, 'n');
    volume->make_dir("/DCIM");
    volume->put(photo, "/DCIM/HOLIDAY.JPG");
    volume->put(notes, "/NOTES.TXT");
    volume->put(QByteArray(10, 'k'), "/KEEP.TXT");
    volume->delete_files({"/DCIM/HOLIDAY.JPG", "/NOTES.TXT"});

    const QString root = dir.filePath("USB");
    QVERIFY(QDir().mkpath(root));
    QFile live(root + "/KEEP.TXT");
    QVERIFY(live.open(QIODevice::WriteOnly) && live.write("kkkkkkkkkk") == 10);
    live.close();
    testing_support::FixtureBackend backend;
    testing_support::FixtureBackend::Volume v;
    v.root = root;
    v.file_system = named;
    backend.add_volume(v, image);
    engine::DriveRecord record;
    record.volume.drive = root;
    const std::optional<engine::DriveRecord> current(record);

    const engine::RecoverySearchResult quick = engine::quick_deleted_search(backend, current);
    QCOMPARE(quick.note, QStringLiteral("تم البحث مباشرة في إدخالات ") + width +
                             QStringLiteral(" المحذوفة قبل PhotoRec."));
    QCOMPARE(quick.rows.size(), 2);
    QCOMPARE(quick.rows[0].path, QStringLiteral("\\DCIM\\?OLIDAY.JPG"));
    QCOMPARE(quick.rows[1].path, QStringLiteral("\\?OTES.TXT"));
    for (const engine::RecoveryTableRow& row : quick.rows) {
        QVERIFY2(row.source.endsWith("|root=512|fs=" + width.toLower()), qPrintable(row.source));
        QCOMPARE(row.estimate, fat32::RecoveryEstimate::intact);
    }

    const engine::RecoverySearchResult combined =
        engine::combined_recovery_search(backend, current, root, std::nullopt, true);
    QCOMPARE(combined.note,
             QStringLiteral("تم دمج الموجود مع سجلات ") + width + QStringLiteral(" المحذوفة."));
    QCOMPARE(combined.rows.size(), 3);

    const engine::RecoverySearchResult from_image = engine::quick_deleted_search_image(image);
    QVERIFY2(from_image.note.startsWith(QStringLiteral("تم البحث مباشرة في إدخالات ") + width),
             qPrintable(from_image.note));
    QCOMPARE(from_image.rows.size(), 2);

    // The copy reads the rows back from the table's cells and restores their bytes.
    const QString out = dir.filePath("restored");
    const engine::RecoveryCopyResult copied =
        engine::copy_recovery_rows(backend, engine::recovery_table_cells(quick.rows), out);
    QCOMPARE(copied.restored, 2);
    QCOMPARE(copied.needs_checking, 0);
    QVERIFY2(copied.errors.isEmpty(), qPrintable(copied.errors.join('\n')));
    QFile restored_photo(out + "/_OLIDAY.JPG");
    QVERIFY(restored_photo.open(QIODevice::ReadOnly));
    QCOMPARE(restored_photo.readAll(), photo);
    QFile restored_notes(out + "/_OTES.TXT");
    QVERIFY(restored_notes.open(QIODevice::ReadOnly));
    QCOMPARE(restored_notes.readAll(), notes);
}

QTEST_GUILESS_MAIN(TestFat16RecoverySearch)
#include "test_fat16_recovery_search.moc"
