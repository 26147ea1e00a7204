// The walk: the system's listing order, files before subdirectories, hidden entries,
// links, folders that vanish, stopping, and the paths it reports.
#include <QtTest>

#include <sys/stat.h>

#include "engine/file_walk.h"
#include "tree_fixture.h"

using files_test::write_file;

namespace {

using Walk = void (*)(const QString&, const std::function<bool(const engine::FileEntry&)>&);

// Both walks have the same signature and must give the same results, so one test body checks
// either of them, chosen by the row.
Walk walker(bool portable) {
    return portable ? engine::walk_files_portable : engine::walk_files;
}

// The visitor returns true to go on. It stores the paths in a local list by reference, which
// relies on the walk making its visits before it returns.
QStringList walked_paths(Walk walk, const QString& root) {
    QStringList paths;
    walk(root, [&](const engine::FileEntry& entry) {
        paths << entry.path();
        return true;
    });
    return paths;
}

void add_walker_rows() {
    QTest::addColumn<bool>("portable");
    QTest::newRow("native") << false;
    QTest::newRow("portable") << true;
}

}  // namespace

// Every test but the last gets its walk from the "portable" column; the last loops over both. The
// large tree is built once in initTestCase and only read afterwards, so its two tests can share it
// in either order. Tests that change or need special entries make their own scratch folder.
class FileWalkTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void order_is_the_system_listing_data() { add_walker_rows(); }
    void order_is_the_system_listing();
    void stops_when_visit_says_so_data() { add_walker_rows(); }
    void stops_when_visit_says_so();
    void hidden_entries_and_links_data() { add_walker_rows(); }
    void hidden_entries_and_links();
    void vanishing_folder_and_file_data() { add_walker_rows(); }
    void vanishing_folder_and_file();
    void paths_begin_with_the_root_data();
    void paths_begin_with_the_root();

  private:
    // Owns the folder on disk: the tree lives as long as the test object and is removed with it.
    QTemporaryDir big_;
    QString big_root_;
};

void FileWalkTest::initTestCase() {
    QVERIFY(big_.isValid());
    big_root_ = big_.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(big_root_));
    files_test::make_shuffled_tree(big_root_, 7000, 7);
}

// The walk and the reference list the directories separately. Their orders can be compared because
// nothing changes the tree in between.
void FileWalkTest::order_is_the_system_listing() {
    QFETCH(bool, portable);
    const QStringList expected = files_test::reference_walk(big_root_);
    QCOMPARE(expected.size(), 7000);

    // The fixture is only sharp when the system's order is not the sorted one.
    QStringList root_files;
    // Only the root's own files are compared with a sorted list. The whole walk would differ from
    // it in any case, since files come before subfolders while "d0" sorts before "f00001".
    for (const QString& path : expected) {
        if (QFileInfo(path).path() == big_root_) {
            root_files << path;
        }
    }
    QStringList sorted = root_files;
    sorted.sort();
    // With 7000 files over 79 folders the root gets about 89, so more than 10 is a low bar that
    // still makes an accidentally sorted order very unlikely.
    QVERIFY(root_files.size() > 10);
    QVERIFY(root_files != sorted);

    QCOMPARE(walked_paths(walker(portable), big_root_), expected);
}

void FileWalkTest::stops_when_visit_says_so() {
    QFETCH(bool, portable);
    QStringList paths;
    // The entry is stored before the answer is given, so the 4321st visit makes the size 4321,
    // returns false and must be the last one.
    walker(portable)(big_root_, [&](const engine::FileEntry& entry) {
        paths << entry.path();
        return paths.size() < 4321;
    });
    QCOMPARE(paths, files_test::reference_walk(big_root_).mid(0, 4321));
}

void FileWalkTest::hidden_entries_and_links() {
    QFETCH(bool, portable);
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("stick"));
    const QString outside = scratch.filePath(QStringLiteral("outside"));
    write_file(root + QStringLiteral("/a.txt"), "12345");
    write_file(root + QStringLiteral("/.hidden"), "h");
    write_file(root + QStringLiteral("/.hiddendir/inner.txt"), "i");
    write_file(outside + QStringLiteral("/x.txt"), "x");
    QVERIFY(QFile::link(outside, root + QStringLiteral("/link_dir")));
    QVERIFY(QFile::link(root + QStringLiteral("/a.txt"), root + QStringLiteral("/link_file")));
    QVERIFY(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/dangling")));
    // Opening a pipe for reading waits for a writer, and there is none here. A walk that opened
    // its entries to learn about them would hang.
    QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("/pipe")).constData(), 0600), 0);

    QMap<QString, qint64> sizes;  // -1: no details
    QStringList links;
    walker(portable)(root, [&](const engine::FileEntry& entry) {
        const auto details = entry.details();
        // Cutting off the root and one separator leaves the path inside the tree, such as
        // ".hiddendir/inner.txt".
        sizes[entry.path().mid(root.size() + 1)] = details ? details->size : -1;
        if (entry.is_link()) {
            links << entry.name();
        }
        return true;
    });
    // Links are listed as links: nothing of what they point at is read.
    const QMap<QString, qint64> expected{{QStringLiteral("a.txt"), 5},
                                         {QStringLiteral(".hidden"), 1},
                                         {QStringLiteral(".hiddendir/inner.txt"), 1},
                                         {QStringLiteral("link_file"), 0},
                                         {QStringLiteral("dangling"), 0},
                                         {QStringLiteral("pipe"), 0}};
    // link_file reports 0 and not the 5 bytes of a.txt. link_dir is missing from the map, as is
    // x.txt behind it: a link to a folder is neither reported nor entered. The map sorts by key,
    // so the listing order plays no part.
    QCOMPARE(sizes, expected);
    links.sort();
    QCOMPARE(links, (QStringList{"dangling", "link_file"}));
}

void FileWalkTest::vanishing_folder_and_file() {
    QFETCH(bool, portable);
    QTemporaryDir scratch;
    const QString root = scratch.path();
    write_file(root + QStringLiteral("/one.txt"), "1");
    write_file(root + QStringLiteral("/two.txt"), "22");
    write_file(root + QStringLiteral("/gone/x.txt"), "x");
    write_file(root + QStringLiteral("/gone/deeper/y.txt"), "y");
    write_file(root + QStringLiteral("/kept/z.txt"), "z");

    QStringList seen;
    QStringList without_details;
    bool removed = false;
    walker(portable)(root, [&](const engine::FileEntry& entry) {
        // Files come before subdirectories, so the first visit is one.txt or two.txt, whichever
        // the system lists first, and "gone" has not been entered yet.
        if (seen.isEmpty()) {
            // The root was listed before this visit: its other file and the folder go now.
            const QString other = entry.name() == QLatin1String("one.txt")
                                      ? QStringLiteral("/two.txt")
                                      : QStringLiteral("/one.txt");
            removed = QFile::remove(root + other) &&
                      QDir(root + QStringLiteral("/gone")).removeRecursively();
        }
        seen << entry.path().mid(root.size() + 1);
        if (!entry.details()) {
            without_details << entry.name();
        }
        return true;
    });
    QVERIFY(removed);
    seen.sort();
    // The deleted file is still reported because it was already listed, while the deleted folder
    // yields nothing and does not stop the walk from reaching "kept".
    QCOMPARE(seen, (QStringList{"kept/z.txt", "one.txt", "two.txt"}));
    // The one entry without details is the deleted file, which shows that its details are read
    // after the listing.
    QCOMPARE(without_details.size(), 1);
}

void FileWalkTest::paths_begin_with_the_root_data() {
    QTest::addColumn<QString>("root");  // relative to the scratch folder; "" for none
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << "stick" << QStringList{"stick/DCIM/IMG.JPG"};
    // The separator at the end must not be doubled in the reported paths.
    QTest::newRow("trailing separator") << "stick/" << QStringList{"stick/DCIM/IMG.JPG"};
    QTest::newRow("inner folder") << "stick/DCIM" << QStringList{"stick/DCIM/IMG.JPG"};
    QTest::newRow("missing root") << "nothing" << QStringList{};
    // A root that is a file is not reported as its own single entry.
    QTest::newRow("file as root") << "stick/DCIM/IMG.JPG" << QStringList{};
}

void FileWalkTest::paths_begin_with_the_root() {
    QFETCH(QString, root);
    QFETCH(QStringList, expected);
    QTemporaryDir scratch;
    write_file(scratch.filePath(QStringLiteral("stick/DCIM/IMG.JPG")), "jpeg");
    for (const bool portable : {false, true}) {
        // Absolute root: the paths start with it exactly as given.
        QStringList want;
        for (const QString& path : expected) {
            want << scratch.path() + QLatin1Char('/') + path;
        }
        QCOMPARE(walked_paths(walker(portable), scratch.path() + QLatin1Char('/') + root), want);

        // Relative root: the paths stay relative.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(scratch.path()));
        const QStringList relative = walked_paths(walker(portable), root);
        // The current folder belongs to the whole process. It is put back before the comparison,
        // because a failing QCOMPARE leaves the function at once and later rows would start in a
        // removed folder.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(relative, expected);
    }
    // An empty root means no walk at all, not a walk of the current folder.
    QCOMPARE(walked_paths(engine::walk_files, QString()), QStringList());
}

QTEST_GUILESS_MAIN(FileWalkTest)
#include "test_file_walk.moc"
