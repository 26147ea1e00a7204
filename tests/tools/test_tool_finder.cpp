// Finding TestDisk and PhotoRec by file name in the program's folder tree, then on PATH.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/tool_finder.h"

namespace {

// Creates an empty file, since these lookups go by name and not by content. The parent folders
// come first because QFile::open() makes none: "a/b/c/testdisk.exe" needs three levels.
void touch(const QString& path, bool executable = true) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    if (executable) {
        // On Unix a file on PATH counts as a program only with an execute bit.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
}

}  // namespace

// Lays out empty files in temporary folders and checks which path engine::find_tool returns for a
// list of names in order of preference. The table-driven test looks in the program's folder alone;
// search_path also swaps the process's PATH for the length of three lookups.
class TestToolFinder : public QObject {
    Q_OBJECT

  private slots:
    void preference_data() {
        QTest::addColumn<QStringList>("files");  // relative to the program folder
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");  // relative, or empty for none
        const QStringList testdisk = engine::testdisk_names();
        const QStringList photorec = engine::photorec_names();
        // testdisk.exe lies at the top and testdisk_win.exe two folders down, yet the deeper one
        // is expected: the order of names outranks depth.
        QTest::newRow("earlier name in a subfolder wins")
            << QStringList{"testdisk.exe", "tools/testdisk-7.2/testdisk_win.exe"} << testdisk
            << "tools/testdisk-7.2/testdisk_win.exe";
        QTest::newRow("later name when the first is absent")
            << QStringList{"a/b/c/testdisk.exe"} << testdisk << "a/b/c/testdisk.exe";
        QTest::newRow("qphotorec before photorec")
            << QStringList{"photorec_win.exe", "x/qphotorec.exe"} << photorec << "x/qphotorec.exe";
        // Neither a longer ending nor a prefix may match, so a search by substring fails here.
        QTest::newRow("exact name only")
            << QStringList{"testdisk.exe.bak", "my_testdisk.exe"} << testdisk << "";
        QTest::newRow("none") << QStringList{} << photorec << "";
    }

    void preference() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& f : files) {
            touch(dir.filePath(f));
        }
        // With false, PATH stays out of it, so a TestDisk installed on the test machine cannot
        // change a row's result.
        const auto found = engine::find_tool(names, dir.path(), false);
        if (expected.isEmpty()) {
            QVERIFY(!found.has_value());
        } else {
            QVERIFY(found.has_value());
            QCOMPARE(*found, QDir::toNativeSeparators(dir.filePath(expected)));
        }
    }

    // On PATH only when asked, and a copy in the program's folder still wins.
    void search_path() {
#ifdef Q_OS_WIN
        // Windows starts nothing without its extension.
        const QString photorec = QStringLiteral("photorec.exe");
        const QString qphotorec = QStringLiteral("qphotorec.exe");
#else
        const QString photorec = QStringLiteral("photorec");
        const QString qphotorec = QStringLiteral("qphotorec");
#endif
        QTemporaryDir program;
        QTemporaryDir bin;
        touch(bin.filePath(photorec));
        const QByteArray saved = qgetenv("PATH");
        // PATH is replaced, not extended, so a real qphotorec on the machine cannot win over the
        // file in bin.
        qputenv("PATH", QDir::toNativeSeparators(bin.path()).toUtf8());
        const QStringList names = {qphotorec, photorec};
        const auto without = engine::find_tool(names, program.path(), false);
        const auto with = engine::find_tool(names, program.path(), true);
        // Made only after the first two lookups, which need the program's folder to be empty.
        touch(program.filePath(QStringLiteral("sub/") + photorec));
        const auto shipped = engine::find_tool(names, program.path(), true);
        // Restored before the checks, because a failing QVERIFY or QCOMPARE returns from the
        // function at once and would leave the changed PATH behind.
        qputenv("PATH", saved);
        QVERIFY(!without.has_value());
        QCOMPARE(with.value_or(QString()), QDir::toNativeSeparators(bin.filePath(photorec)));
        QCOMPARE(shipped.value_or(QString()),
                 QDir::toNativeSeparators(program.filePath(QStringLiteral("sub/") + photorec)));
    }
};

QTEST_GUILESS_MAIN(TestToolFinder)
#include "test_tool_finder.moc"
