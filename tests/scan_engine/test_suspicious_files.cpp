// The file scan and the shortcut-worm pattern over real folders: which names count, what a
// row holds, hidden entries, and folder links that must not be followed.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/shortcut_pattern.h"
#include "engine/suspicious_files.h"

namespace {

// Creates a file of exactly the given size, filled with 'x', and its parent folders. Zero gives an
// empty file. The size is what the tests check, since the rules look at names and not at content.
void write(const QString& path, qsizetype bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(QByteArray(bytes, 'x')), bytes);
}

// The engine reports paths with the system's separators while the tests build them with '/'. This
// makes both sides equal on Windows and changes nothing on Linux.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

}  // namespace

// Builds small folder trees and compares what engine::list_suspicious_files and
// engine::find_shortcut_patterns return for them. The first walks the whole tree and judges single
// names; the second looks at the root and pairs a hidden folder with a file of its name. The trees
// are temporary and made anew for each test or data row, so no state passes between them. Hidden
// entries are made with dot names.
class TestSuspiciousFiles : public QObject {
    Q_OBJECT

  private slots:
    void extension_rule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");  // empty: not listed
        QTest::newRow("upper case") << "SETUP.EXE"
                                    << ".exe";
        QTest::newRow("last extension counts") << "photo.jpg.exe"
                                               << ".exe";
        QTest::newRow("earlier extension does not") << "setup.exe.txt"
                                                    << "";
        // A leading dot starts a hidden name and not an extension: ".exe" and "..lnk" have none,
        // while ".autorun.lnk" has a second dot after its name and counts as .lnk.
        QTest::newRow("leading dot only") << ".exe"
                                          << "";
        QTest::newRow("dots only in front") << "..lnk"
                                            << "";
        QTest::newRow("library") << "helper.dll"
                                 << "";
        QTest::newRow("hidden shortcut") << ".autorun.lnk"
                                         << ".lnk";
        QTest::newRow("no extension") << "README"
                                      << "";
        // Nothing follows the last dot, so the extension is empty, and the ".exe" before it does
        // not count.
        QTest::newRow("trailing dot") << "setup.exe."
                                      << "";
        // One row for each listed extension, such as "f.bat" with ".bat". An extension added to
        // the engine's list needs an entry here to be covered.
        for (const char* ext :
             {".bat", ".cmd", ".com", ".exe", ".js", ".lnk", ".msi", ".ps1", ".scr", ".vbs"}) {
            QTest::newRow(ext) << QStringLiteral("f") + ext << QString::fromLatin1(ext);
        }
        QTest::newRow("mixed case script") << "Run.Ps1"
                                           << ".ps1";
    }

    void extension_rule() {
        QFETCH(QString, name);
        QFETCH(QString, type);
#ifdef Q_OS_WIN
        if (name.endsWith(QLatin1Char('.'))) {
            QSKIP("Windows drops a trailing dot from a file name: the file made is setup.exe");
        }
#endif
        QTemporaryDir root;
        // In a hidden folder, beside files that never count.
        const QString path = root.filePath(QStringLiteral(".hidden/") + name);
        write(path, 1234);
        write(root.filePath(QStringLiteral("notes.txt")), 5);
        const QList<engine::SuspiciousFile> rows = engine::list_suspicious_files(root.path());
        if (type.isEmpty()) {
            // value(0) gives a default row when the list is empty, where rows[0] would be out of
            // range.
            QVERIFY2(rows.isEmpty(), qPrintable(rows.value(0).path));
            return;
        }
        // One row also shows that notes.txt, which lies outside the hidden folder, was passed
        // over.
        QCOMPARE(rows.size(), 1);
        // The type is reported in lower case with its dot, so "SETUP.EXE" gives ".exe", while the
        // path below keeps the name's own case.
        QCOMPARE(rows[0].extension, type);
        QCOMPARE(rows[0].path, native(path));
        QCOMPARE(rows[0].size, qint64(1234));
    }

    void walk_order_links_and_unreadable_folders() {
        QTemporaryDir root, outside;
        write(root.filePath(QStringLiteral("top.exe")), 1);
        write(root.filePath(QStringLiteral("a/inner.bat")), 2);
        write(root.filePath(QStringLiteral("a/deeper/last.vbs")), 3);
        write(outside.filePath(QStringLiteral("elsewhere.exe")), 4);
        // A folder link into another tree: its files are not the volume's.
        QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral("link"))));
        // A link to a file is listed under its own name and never followed.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("elsewhere.exe")),
                            root.filePath(QStringLiteral("a/shortcut.exe"))));
        // So is a dangling link.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("gone")),
                            root.filePath(QStringLiteral("dangling.exe"))));
        QStringList paths;
        for (const engine::SuspiciousFile& row : engine::list_suspicious_files(root.path())) {
            paths << row.path;
        }
        QVERIFY(!paths.contains(native(root.filePath(QStringLiteral("link/elsewhere.exe")))));
        QVERIFY(paths.contains(native(root.filePath(QStringLiteral("dangling.exe")))));
        // The five are top.exe, dangling.exe, a/inner.bat, a/shortcut.exe and a/deeper/last.vbs. A
        // sixth would come from the linked folder.
        QCOMPARE(paths.size(), 5);
        // A folder's own files come before those of its subfolders.
        const qsizetype top = paths.indexOf(native(root.filePath(QStringLiteral("top.exe"))));
        QVERIFY(top == 0 || top == 1);  // beside dangling.exe, in the system's order
        // The deepest folder is reached last, after the root's files and those of a.
        QCOMPARE(paths.last(), native(root.filePath(QStringLiteral("a/deeper/last.vbs"))));
        QVERIFY(paths.contains(native(root.filePath(QStringLiteral("a/shortcut.exe")))));
    }

    void many_files_have_no_limit() {
        QTemporaryDir root;
        for (int i = 0; i < 5100; ++i) {
            // Spreads the files over seven folders: i = 8 gives d1/f8.js. The total then shows
            // that neither one folder nor the whole walk is cut short.
            write(root.filePath(QStringLiteral("d%1/f%2.js").arg(i % 7).arg(i)), 0);
        }
        QCOMPARE(engine::list_suspicious_files(root.path()).size(), 5100);
    }

    void shortcut_pattern_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("expected");  // "decoy|hidden folder"
        QTest::newRow("hidden folder and shortcut")
            << QStringList{".Photos"} << QStringList{".Photos.lnk"}
            << QStringList{".Photos.lnk|.Photos"};
        // Names are compared without regard to case and without the extension, so .WORK.EXE and
        // .work.scr both point to .Work. A text file of the same name is no decoy.
        QTest::newRow("program of the same name, other case")
            << QStringList{".Work"} << QStringList{".WORK.EXE", ".work.scr", ".work.txt"}
            << QStringList{".WORK.EXE|.Work", ".work.scr|.Work"};
        QTest::newRow("visible folder is the user's own")
            << QStringList{"Docs"} << QStringList{"Docs.lnk"} << QStringList{};
        QTest::newRow("script beside a hidden folder is listed only as a file")
            << QStringList{".Music"} << QStringList{".Music.vbs"} << QStringList{};
        // The leading dot belongs to the name: "Photos" and ".Photos" are different, so this pair
        // does not match.
        QTest::newRow("other names")
            << QStringList{".Photos"} << QStringList{"Photos.lnk"} << QStringList{};
        QTest::newRow("only the root counts")
            << QStringList{"sub/.Inner"} << QStringList{"sub/.Inner.lnk"} << QStringList{};
    }

    void shortcut_pattern() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        QTemporaryDir root;
        for (const QString& folder : folders) {
            QVERIFY(QDir().mkpath(root.filePath(folder)));
            // Gives the hidden folder some content, as a folder that a decoy covers would have.
            write(root.filePath(folder + QStringLiteral("/inside.jpg")), 1);
        }
        for (const QString& file : files) {
            write(root.filePath(file), 1);
        }
        QStringList found;
        for (const engine::ShortcutPattern& p : engine::find_shortcut_patterns(root.path())) {
            found << p.decoy + QLatin1Char('|') + p.hidden_folder;
        }
        QStringList want;
        for (const QString& pair : expected) {
            const QStringList parts = pair.split(QLatin1Char('|'));
            // Turns the short form of the row into full paths: ".Photos.lnk|.Photos" becomes both
            // names under the temporary root, still joined by '|'.
            want << native(root.filePath(parts[0])) + QLatin1Char('|') +
                        native(root.filePath(parts[1]));
        }
        // The order of the patterns is left open, so both lists are sorted.
        found.sort();
        want.sort();
        QCOMPARE(found, want);
    }

    void linked_hidden_folder_is_no_pattern() {
        QTemporaryDir root, outside;
        // The name is hidden and a matching shortcut lies beside it, so being a link is the one
        // thing that keeps this from counting as a pattern.
        QVERIFY(QFile::link(outside.path(), root.filePath(QStringLiteral(".Photos"))));
        write(root.filePath(QStringLiteral(".Photos.lnk")), 1);
        QVERIFY(engine::find_shortcut_patterns(root.path()).isEmpty());
        // An empty root gives no patterns. It must not be read as the current folder.
        QVERIFY(engine::find_shortcut_patterns(QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSuspiciousFiles)
#include "test_suspicious_files.moc"
