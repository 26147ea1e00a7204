// The size text and the reading of the enumeration's output.
#include <QtTest>

#include "engine/size_text.h"
#include "engine/usb_enumeration.h"
#include "tests/support/fixture_backend.h"

class TestEnumeration : public QObject {
    Q_OBJECT

  private slots:
    void size_text_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << QVariant(0) << "0.0 B";
        QTest::newRow("1 KiB") << QVariant(1024) << "1.0 KB";
        QTest::newRow("tie to even") << QVariant(1280) << "1.2 KB";
        QTest::newRow("one and a half") << QVariant(1536) << "1.5 KB";
        QTest::newRow("unit before rounding") << QVariant(1024 * 1024 - 1) << "1024.0 KB";
        QTest::newRow("1 MiB") << QVariant(1024 * 1024) << "1.0 MB";
        QTest::newRow("negative stays bytes") << QVariant(-5) << "-5.0 B";
        QTest::newRow("TB") << QVariant(qint64(3) << 40) << "3.0 TB";
        QTest::newRow("past TB") << QVariant(double(qint64(5) << 50)) << "5.0 PB";
        QTest::newRow("number as text") << QVariant(QStringLiteral("2048")) << "2.0 KB";
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << "-";
        QTest::newRow("no value") << QVariant() << "-";
    }

    void size_text() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(engine::fmt_size(value), text);
    }

    void output_reading_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("drives");
        const QString one = QStringLiteral(
            R"({"Drive":"E:","Label":"STICK","FileSystem":"FAT32","Size":100,"Free":50,)"
            R"("Health":"Healthy","DiskNumber":1,"FriendlyName":"SanDisk Cruzer","BusType":"USB"})");
        QTest::newRow("one object is a list of one") << 0 << one << QStringList{"E:"};
        QTest::newRow("array") << 0
                               << QStringLiteral(
                                      R"([{"Drive":"E:"},{"Drive":"F:"},{"Drive":"G:"}])")
                               << QStringList{"E:", "F:", "G:"};
        QTest::newRow("nothing") << 0 << QString() << QStringList{};
        QTest::newRow("white space only") << 0 << QStringLiteral("  \n") << QStringList{};
        QTest::newRow("invalid JSON") << 0 << QStringLiteral("{\"Drive\":") << QStringList{};
        QTest::newRow("non-zero exit") << 1 << one << QStringList{};
    }

    void output_reading() {
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QStringList, drives);
        const engine::DriveList list = engine::parse_drive_list({exit_code, out, QString()});
        QStringList got;
        for (const engine::DriveRecord& r : list) {
            got << r.drive();
        }
        QCOMPARE(got, drives);
    }

    void record_fields() {
        const auto list = engine::parse_drive_list(
            {0,
             QStringLiteral(R"({"Drive":"E:","Label":null,"FileSystem":null,"Size":123,)"
                            R"("Free":null,"Health":"","DiskNumber":null,)"
                            R"("FriendlyName":"Removable USB","BusType":"Removable"})"),
             QString()});
        QCOMPARE(list.size(), 1);
        const engine::DriveRecord& r = list.first();
        QCOMPARE(r.file_system(), QString());
        QCOMPARE(r.size().toLongLong(), 123);
        QCOMPARE(r.free().toLongLong(), 0);
        QVERIFY(!r.disk_number().has_value());
        QCOMPARE(r.friendly_name(), QStringLiteral("Removable USB"));
    }

    // A time-out of the enumeration is an empty list, never an error.
    void failure_is_empty_list() {
        testing_support::FixtureBackend backend;
        backend.add_volume({QStringLiteral("/media/a")});
        QCOMPARE(engine::get_usb_drives(backend).size(), 1);
        backend.enumeration_times_out = true;
        QVERIFY(engine::get_usb_drives(backend).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEnumeration)
#include "test_enumeration.moc"
