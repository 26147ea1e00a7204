// The size text, and the enumeration's failures as an empty list. Reading the scripts'
// output: tests/windows_backend; the Linux records: tests/linux_backend.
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
        // 1280 / 1024 is exactly 1.25, and the tie goes to the even digit: 1.2, not 1.3.
        QTest::newRow("tie to even") << QVariant(1280) << "1.2 KB";
        QTest::newRow("one and a half") << QVariant(1536) << "1.5 KB";
        // 1048575 / 1024 is 1023.999, so the unit is settled as KB before rounding gives 1024.0.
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

    // A time-out of the enumeration is an empty list, never an error.
    void failure_is_empty_list() {
        testing_support::FixtureBackend backend;
        backend.add_volume({QStringLiteral("/media/a")});
        // One drive is listed first, so the empty list below comes from the time-out.
        QCOMPARE(engine::get_usb_drives(backend).size(), 1);
        backend.enumeration_times_out = true;
        QVERIFY(engine::get_usb_drives(backend).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEnumeration)
#include "test_enumeration.moc"
