// The type of a file name, its stem and extension, and the free names of unique_target.
#include <QtTest>

#include "engine/file_type.h"
#include "engine/free_names.h"
#include "engine/unique_target.h"
#include "tree_fixture.h"

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name without that
// ending once per row, where QFETCH reads the columns by name. The tests of splitting and
// numbering work on plain names. Only unique_target builds a folder, because a free name depends
// on what is already on the disk.
class FileNamesTest : public QObject {
    Q_OBJECT
  private slots:
    void type_and_split_data();
    void type_and_split();
    void unique_target_data();
    void unique_target();
    void numbered_names_data();
    void numbered_names();
};

void FileNamesTest::type_and_split_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");
    // An em dash, given by its code point, is the type of a name without an extension. The split
    // reports the same case as an empty extension, so the two columns differ in those rows.
    const QString none(QChar(0x2014));
    QTest::newRow("upper case") << "PHOTO.JPG"
                                << "PHOTO"
                                << ".JPG"
                                << ".jpg";
    // The type follows what comes after the last dot alone, so a picture-like middle part does not
    // hide a program.
    QTest::newRow("last dot wins") << "photo.jpg.exe"
                                   << "photo.jpg"
                                   << ".exe"
                                   << ".exe";
    QTest::newRow("two extensions") << "archive.tar.gz"
                                    << "archive.tar"
                                    << ".gz"
                                    << ".gz";
    // Dots at the start belong to the stem, however many there are. A name needs a further dot
    // after them to have an extension, as .config.ini does below.
    QTest::newRow("leading dot") << ".profile"
                                 << ".profile"
                                 << "" << none;
    QTest::newRow("leading dots") << "..rc"
                                  << "..rc"
                                  << "" << none;
    QTest::newRow("hidden with extension") << ".config.ini"
                                           << ".config"
                                           << ".ini"
                                           << ".ini";
    QTest::newRow("no dot") << "README"
                            << "README"
                            << "" << none;
    // The lone dot is kept as the extension, so stem plus extension still gives back the whole
    // name, and the type is "." and not the dash.
    QTest::newRow("trailing dot") << "a."
                                  << "a"
                                  << "."
                                  << ".";
    QTest::newRow("deleted short name") << "?ILE.TXT"
                                        << "?ILE"
                                        << ".TXT"
                                        << ".txt";
    // Lower-casing the type must reach letters outside ASCII: Ä becomes ä, while the split keeps
    // the extension as written.
    QTest::newRow("non-ASCII") << QString::fromUtf8("صورة.ÄBC") << QString::fromUtf8("صورة")
                               << QString::fromUtf8(".ÄBC") << QString::fromUtf8(".äbc");
    QTest::newRow("empty") << ""
                           << ""
                           << "" << none;
}

void FileNamesTest::type_and_split() {
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QFETCH(QString, extension);
    QFETCH(QString, type);
    const engine::StemExtension parts = engine::split_stem_extension(name);
    QCOMPARE(parts.stem, stem);
    QCOMPARE(parts.extension, extension);
    QCOMPARE(engine::file_type(name), type);
}

void FileNamesTest::unique_target_data() {
    QTest::addColumn<QStringList>("present");  // "name", "name/" a folder, "name@" a dangling link
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{"other.txt"} << "a.txt"
                          << "a.txt";
    QTest::newRow("README") << QStringList{"README"} << "README"
                            << "README_1";
    // The number goes in before the last extension, at the same place where split_stem_extension
    // cuts.
    QTest::newRow("archive.tar.gz") << QStringList{"archive.tar.gz"} << "archive.tar.gz"
                                    << "archive.tar_1.gz";
    QTest::newRow(".profile") << QStringList{".profile"} << ".profile"
                              << ".profile_1";
    QTest::newRow("_1 taken") << QStringList{"a.txt", "a_1.txt"} << "a.txt"
                              << "a_2.txt";
    // The lowest free number is taken, not one past the highest: _1 is free although _2 is in use.
    QTest::newRow("first gap") << QStringList{"a.txt", "a_2.txt"} << "a.txt"
                               << "a_1.txt";
    QTest::newRow("folder of that name") << QStringList{"a.txt/"} << "a.txt"
                                         << "a_1.txt";
    // A check that follows links would find no target and call the name free, yet the link itself
    // occupies it.
    QTest::newRow("dangling link") << QStringList{"a.txt@"} << "a.txt"
                                   << "a_1.txt";
    QTest::newRow("many taken") << QStringList{"x",   "x_1", "x_2", "x_3", "x_4", "x_5",
                                               "x_6", "x_7", "x_8", "x_9", "x_10"}
                                << "x"
                                << "x_11";
}

void FileNamesTest::unique_target() {
    QFETCH(QStringList, present);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir scratch;
    QDir dir(scratch.path());
    for (const QString& entry : present) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(dir.mkdir(entry.chopped(1)));
        } else if (entry.endsWith(QLatin1Char('@'))) {
            // No row creates "nowhere", so the link has no target.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")),
                                dir.filePath(entry.chopped(1))));
        } else {
            files_test::write_file(dir.filePath(entry), "x");
        }
    }
    QCOMPARE(engine::unique_target(dir.filePath(name)), dir.filePath(expected));
    // Nothing is created on the way.
    QCOMPARE(files_test::folder_entries(scratch.path()).size(), present.size());
}

// Names in the system's own bytes; every result must fit 255 bytes and keep the number.
void FileNamesTest::numbered_names_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QByteArray>("expected");
    // With ".txt" this makes 254 bytes, one below the limit, so any number forces the stem to
    // shrink.
    const QByteArray x250(250, 'x');
    QTest::newRow("short") << QByteArray("IMG.JPG") << 3 << QByteArray("IMG_3.JPG");
    QTest::newRow("itself") << QByteArray("IMG.JPG") << 0 << QByteArray("IMG.JPG");
    QTest::newRow("not UTF-8 kept as bytes")
        << QByteArray("caf\xe9.txt") << 1 << QByteArray("caf\xe9_1.txt");
    QTest::newRow("fits exactly") << x250 + ".txt" << 0 << x250 + ".txt";
    // "_12.txt" takes 7 bytes, which leaves 255 - 7 = 248 for the stem.
    QTest::newRow("stem shortened") << x250 + ".txt" << 12 << QByteArray(248, 'x') + "_12.txt";
    QTest::newRow("too long unnumbered") << QByteArray(300, 'y') << 0 << QByteArray(255, 'y');
    // The 125 letters take 2 bytes each. "_1.jpg" needs 6, leaving 249, and an odd count would
    // split a letter: 124 letters make 248 bytes, 254 in all.
    QTest::newRow("UTF-8 sequence not cut") << QByteArray("\xc3\xa9").repeated(125) + ".jpg" << 1
                                            << QByteArray("\xc3\xa9").repeated(124) + "_1.jpg";
    // The extension alone is over the limit, so the name is cut as one piece: 255 less 2 for "_7"
    // is 253, which is "a." and 251 letters, with the number at the very end.
    QTest::newRow("extension too long to keep")
        << "a." + QByteArray(260, 'e') << 7 << "a." + QByteArray(251, 'e') + "_7";
}

void FileNamesTest::numbered_names() {
    QFETCH(QByteArray, name);
    QFETCH(int, n);
    QFETCH(QByteArray, expected);
    const QByteArray got = engine::numbered_native_name(name, n);
    QCOMPARE(got, expected);
    QVERIFY(got.size() <= 255);
    // The text form gives the same name for UTF-8 names where the system counts a name's
    // bytes. Windows counts UTF-16 units: there the limit holds in those.
    if (QString::fromUtf8(name).toUtf8() == name) {
#ifdef Q_OS_WIN
        const QString text = engine::numbered_name(QString::fromUtf8(name), n);
        QVERIFY(text.size() <= 255);
        // Shortening must take from the stem and never from the number, or two numbered names
        // could become equal.
        QVERIFY(n == 0 || text.contains(QLatin1Char('_') + QString::number(n)));
#else
        QCOMPARE(engine::numbered_name(QString::fromUtf8(name), n).toUtf8(), expected);
#endif
    }
}

QTEST_GUILESS_MAIN(FileNamesTest)
#include "test_file_names.moc"
