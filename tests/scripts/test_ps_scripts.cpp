/*
 * Pins the text that the PowerShell script builders return, so a change in spacing, quoting or
 * argument order fails a comparison. Most tests compare a whole string, while the last one looks
 * for fragments inside longer scripts. Nothing is executed: the builders are called and their
 * strings examined, so no disk is touched.
 */
#include <QtTest>

#include "platform/powershell_scripts.h"
#include "platform/repair_scripts.h"

namespace s = platform::scripts;

// Qt Test runs the private slots and pairs them by name: a slot ending in _data fills a table, and
// its partner runs once per row. Rename both together.
class TestPsScripts : public QObject {
    Q_OBJECT

  private slots:
    // The rule in these rows: wrap the value in ASCII apostrophes, double every single-quote
    // character by repeating that same character, and leave the rest alone.
    void ps_quote_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("SanDisk Ultra")
                               << QStringLiteral("'SanDisk Ultra'");
        QTest::newRow("empty") << QString() << QStringLiteral("''");
        QTest::newRow("apostrophe") << QStringLiteral("Bob's") << QStringLiteral("'Bob''s'");
        // Two apostrophes become four, and the enclosing pair makes six.
        QTest::newRow("only apostrophes") << QStringLiteral("''") << QStringLiteral("''''''");
        QTest::newRow("U+2018") << QStringLiteral("a\u2018b") << QStringLiteral("'a\u2018\u2018b'");
        QTest::newRow("U+2019") << QStringLiteral("a\u2019b") << QStringLiteral("'a\u2019\u2019b'");
        QTest::newRow("U+201A") << QStringLiteral("a\u201Ab") << QStringLiteral("'a\u201A\u201Ab'");
        QTest::newRow("U+201B") << QStringLiteral("a\u201Bb") << QStringLiteral("'a\u201B\u201Bb'");
        // Each kind is doubled as itself, not turned into an ASCII apostrophe: three characters
        // give six, plus the enclosing two.
        QTest::newRow("mixed quotes")
            << QStringLiteral("\u2019'\u2018") << QStringLiteral("'\u2019\u2019''\u2018\u2018'");
        // Nothing else is special inside single quotes.
        QTest::newRow("code and double quotes")
            << QStringLiteral("$(Remove-Item C:\\) `n \"x\" \u201Cy\u201D; a")
            << QStringLiteral("'$(Remove-Item C:\\) `n \"x\" \u201Cy\u201D; a'");
        // The line end stays a raw CR LF inside the literal, not an escape sequence.
        QTest::newRow("arabic and line end")
            << QStringLiteral("فلاشة\r\nزيلم") << QStringLiteral("'فلاشة\r\nزيلم'");
    }
    void ps_quote() {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(s::ps_quote(value), quoted);
    }

    void disk_list_command() {
        QCOMPARE(s::disk_list_command(),
                 QStringLiteral("Get-Disk | Format-Table "
                                "Number,FriendlyName,BusType,OperationalStatus,PartitionStyle,"
                                "Size -AutoSize"));
    }

    void start_process_elevated_command_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("command");
        QTest::newRow("plain") << QStringLiteral("C:\\Zelm\\tools\\testdisk_win.exe")
                               << QStringLiteral("C:\\Zelm\\tools")
                               << QStringLiteral(
                                      "Start-Process -FilePath 'C:\\Zelm\\tools\\testdisk_win.exe' "
                                      "-WorkingDirectory 'C:\\Zelm\\tools' -Verb RunAs");
        // The apostrophe occurs in both arguments, so both literals must show O''Neil; quoting
        // only one of them fails this row.
        QTest::newRow("apostrophe") << QStringLiteral("C:\\Users\\O'Neil\\photorec_win.exe")
                                    << QStringLiteral("C:\\Users\\O'Neil")
                                    << QStringLiteral(
                                           "Start-Process -FilePath "
                                           "'C:\\Users\\O''Neil\\photorec_win.exe' "
                                           "-WorkingDirectory 'C:\\Users\\O''Neil' -Verb RunAs");
        QTest::newRow("typographic quote")
            << QStringLiteral("D:\\Ali\u2019s\\testdisk.exe") << QStringLiteral("D:\\Ali\u2019s")
            << QStringLiteral(
                   "Start-Process -FilePath 'D:\\Ali\u2019\u2019s\\testdisk.exe' "
                   "-WorkingDirectory 'D:\\Ali\u2019\u2019s' -Verb RunAs");
    }
    void start_process_elevated_command() {
        QFETCH(QString, exe);
        QFETCH(QString, folder);
        QFETCH(QString, command);
        QCOMPARE(s::start_process_elevated_command(exe, folder), command);
    }

    // Placeholders in a value are not expanded a second time.
    void values_with_placeholders_stay_literal() {
        // If a builder filled its template with chained arg() calls, a later call would replace
        // the %1 that came in with the value.
        const QString value = QStringLiteral("%1 %2");
        platform::DiskIdentity id;
        id.number = 2;
        id.serial = value;
        QVERIFY(s::set_disk_script(id, s::DiskAttribute::Offline)
                    .contains(QStringLiteral("\"Serial\":\"%1 %2\"")));
        // The search text includes the enclosing quotes, so only complete literals count. The two
        // matches agree with the two values ps_script_dump.cpp lists for this builder.
        QCOMPARE(s::partition_lookup_script(value).count(QStringLiteral("'%1 %2'")), 2);
    }
};

// Supplies main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPsScripts)
#include "test_ps_scripts.moc"
