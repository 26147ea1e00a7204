// Size texts under a comma-decimal locale (the C library's number formatting follows the
// user's locale): still a point, and still the rounding of the binary value.
#include <QCoreApplication>
#include <QtTest>
#include <clocale>
#include <cstdio>

#include "engine/size_text.h"

// The locale belongs to the whole process, so it is set once before the rows and put back to "C"
// after them.
class TestSizeTextLocale : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // A null result means the locale is missing and nothing was changed; skipping here skips
        // the rows too.
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
            QSKIP("the de_DE.UTF-8 locale is not installed (scripts/setup.sh test makes it)");
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        QCOMPARE(QByteArray(probe), QByteArray("1,5"));  // the locale really is in force
    }

    void cleanupTestCase() { std::setlocale(LC_ALL, "C"); }

    void sizes_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << QVariant(0) << "0.0 B";
        QTest::newRow("1 KB") << QVariant(1024) << "1.0 KB";
        // 1280 / 1024 is exactly 1.25, a tie, and the even digit 2 wins over 3.
        QTest::newRow("tie to even") << QVariant(1280) << "1.2 KB";
        QTest::newRow("half") << QVariant(1536) << "1.5 KB";
        // 1048575 / 1024 is just under 1024, so the unit stays KB, and one decimal then rounds it
        // up to 1024.0.
        QTest::newRow("unit before rounding") << QVariant(1024 * 1024 - 1) << "1024.0 KB";
        QTest::newRow("1 MB") << QVariant(1024 * 1024) << "1.0 MB";
        QTest::newRow("negative") << QVariant(-5) << "-5.0 B";
        // A number held as text is converted first: 500000 / 1024 = 488.28.
        QTest::newRow("text number") << QVariant(QStringLiteral("500000")) << "488.3 KB";
        QTest::newRow("petabytes")
            << QVariant(1.5 * 1024.0 * 1024 * 1024 * 1024 * 1024) << "1.5 PB";
        // PB is the largest unit, so the number in front of it grows instead.
        QTest::newRow("beyond PB") << QVariant(1e30) << "888178419700125.2 PB";
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << "-";
    }

    void sizes() {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(engine::fmt_size(value), text);
    }
};

QTEST_GUILESS_MAIN(TestSizeTextLocale)
#include "test_size_text_locale.moc"
