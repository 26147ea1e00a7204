// The Files page's listing and the Recovery page's existing-file rows: categories by
// position, the row fields, files without details, and the row limits in walk order.
#include <QtTest>

#include <time.h>

#include "engine/existing_files_listing.h"
#include "engine/explorer_listing.h"
#include "engine/file_categories.h"
#include "tree_fixture.h"

using files_test::write_file;

namespace {

const QStringList kNames{"PHOTO.JPG", "photo.jpg.exe", ".profile",   "archive.tar.gz", "README",
                         "x.wmv",     "song.mp3",      "track.FLAC", "data.csv",       "notes.txt",
                         "clip.mp4",  "run.ps1",       "pic.webp"};

template <typename Row>
QStringList names_of(const QList<Row>& rows) {
    QStringList names;
    for (const Row& row : rows) {
        names << row.name;
    }
    names.sort();
    return names;
}

template <typename Row>
QStringList paths_of(const QList<Row>& rows) {
    QStringList paths;
    for (const Row& row : rows) {
        paths << row.path;
    }
    return paths;
}

QStringList pictures_only(const QStringList& paths) {
    QStringList pictures;
    for (const QString& path : paths) {
        if (path.endsWith(QLatin1String(".JPG"))) {
            pictures << path;
        }
    }
    return pictures;
}

}  // namespace

class FileListingsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void categories_by_position_data();
    void categories_by_position();
    void row_fields();
    void files_without_details_are_left_out();
    void limits_in_walk_order_data();
    void limits_in_walk_order();

  private:
    QTemporaryDir scratch_;
};

void FileListingsTest::initTestCase() {
    // A zone away from UTC, so that a time shown in UTC instead of local time shows.
    qputenv("TZ", "<+03>-3");
    tzset();
    QVERIFY(scratch_.isValid());
    files_test::make_shuffled_tree(scratch_.filePath(QStringLiteral("t7000")), 7000, 3);
    files_test::make_shuffled_tree(scratch_.filePath(QStringLiteral("t12000")), 12000, 5);
    for (const QString& name : kNames) {
        write_file(scratch_.filePath(QStringLiteral("kinds/sub/") + name), "data");
    }
}

void FileListingsTest::categories_by_position_data() {
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected");
    QStringList all = kNames;
    all.sort();
    QTest::newRow("files: all") << false << 0 << all;
    QTest::newRow("files: pictures") << false << 1 << QStringList{"PHOTO.JPG", "pic.webp"};
    QTest::newRow("files: video, no .wmv") << false << 2 << QStringList{"clip.mp4"};
    QTest::newRow("files: documents, no .csv") << false << 3 << QStringList{"notes.txt"};
    QTest::newRow("files: archives") << false << 4 << QStringList{"archive.tar.gz"};
    QTest::newRow("files: executables") << false << 5 << QStringList{"photo.jpg.exe", "run.ps1"};
    QTest::newRow("files: no such position") << false << 6 << all;
    QTest::newRow("recovery: all") << true << 0 << all;
    QTest::newRow("recovery: pictures") << true << 1 << QStringList{"PHOTO.JPG", "pic.webp"};
    QTest::newRow("recovery: video with .wmv") << true << 2 << QStringList{"clip.mp4", "x.wmv"};
    QTest::newRow("recovery: documents with .csv")
        << true << 3 << QStringList{"data.csv", "notes.txt"};
    QTest::newRow("recovery: audio") << true << 4 << QStringList{"song.mp3", "track.FLAC"};
    QTest::newRow("recovery: archives") << true << 5 << QStringList{"archive.tar.gz"};
    QTest::newRow("recovery: no such position") << true << -1 << all;
}

void FileListingsTest::categories_by_position() {
    QFETCH(bool, recovery);
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    const QString root = scratch_.filePath(QStringLiteral("kinds"));
    if (recovery) {
        QCOMPARE(names_of(engine::list_existing_recovery_rows(
                     root, engine::recovery_extensions(position))),
                 expected);
    } else {
        QCOMPARE(names_of(engine::list_explorer_rows(root, engine::explorer_extensions(position))),
                 expected);
    }
}

void FileListingsTest::row_fields() {
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("stick"));
    const QString path = root + QStringLiteral("/DCIM/IMG_0001.JPG");
    write_file(path, QByteArray(1234, 'j'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 2024-05-01 11:07:33 UTC, 14:07 in the test's zone.
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1714561653, Qt::UTC),
                             QFileDevice::FileModificationTime));
    file.close();

    const QList<engine::ExplorerRow> explorer = engine::list_explorer_rows(root, std::nullopt);
    QCOMPARE(explorer.size(), 1);
    QCOMPARE(explorer[0].name, QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(explorer[0].type, QStringLiteral(".jpg"));
    QCOMPARE(explorer[0].size, qint64(1234));
    QCOMPARE(explorer[0].modified, QStringLiteral("2024-05-01 14:07"));
    QCOMPARE(explorer[0].path, path);

    const QList<engine::RecoveryTableRow> existing =
        engine::list_existing_recovery_rows(root, std::nullopt);
    QCOMPARE(existing.size(), 1);
    QCOMPARE(existing[0].state, QStringLiteral("موجود"));
    QCOMPARE(existing[0].name, QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(existing[0].type, QStringLiteral(".jpg"));
    QCOMPARE(existing[0].size, qint64(1234));
    QCOMPARE(existing[0].path, path);
    QCOMPARE(existing[0].source, QStringLiteral("Windows"));
}

void FileListingsTest::files_without_details_are_left_out() {
    QTemporaryDir scratch;
    write_file(scratch.filePath(QStringLiteral("real.txt")), "x");
    QVERIFY(QFile::link(scratch.filePath(QStringLiteral("nowhere.txt")),
                        scratch.filePath(QStringLiteral("dangling.txt"))));
    QCOMPARE(names_of(engine::list_explorer_rows(scratch.path(), std::nullopt)),
             QStringList{"real.txt"});
    QCOMPARE(names_of(engine::list_existing_recovery_rows(scratch.path(), std::nullopt)),
             QStringList{"real.txt"});
}

void FileListingsTest::limits_in_walk_order_data() {
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("limit");  // 0: the default
    QTest::addColumn<int>("expected_rows");
    QTest::newRow("files: 7000 files give the first 5000") << false << "t7000" << 0 << 0 << 5000;
    QTest::newRow("files: 3500 pictures, all") << false << "t7000" << 1 << 0 << 3500;
    QTest::newRow("files: the limit counts listed rows") << false << "t7000" << 1 << 1000 << 1000;
    QTest::newRow("recovery: 12000 files give the first 10000")
        << true << "t12000" << 0 << 0 << 10000;
    QTest::newRow("recovery: 6000 pictures, all") << true << "t12000" << 1 << 0 << 6000;
    QTest::newRow("no rows below 1") << false << "t7000" << 0 << -1 << 0;
}

void FileListingsTest::limits_in_walk_order() {
    QFETCH(bool, recovery);
    QFETCH(QString, tree);
    QFETCH(int, position);
    QFETCH(int, limit);
    QFETCH(int, expected_rows);
    const QString root = scratch_.filePath(tree);
    QStringList expected = files_test::reference_walk(root);
    if (position == 1) {
        expected = pictures_only(expected);
    }
    expected = expected.mid(0, expected_rows);

    QStringList paths;
    if (recovery) {
        const auto extensions = engine::recovery_extensions(position);
        paths = paths_of(limit == 0 ? engine::list_existing_recovery_rows(root, extensions)
                                    : engine::list_existing_recovery_rows(root, extensions, limit));
    } else {
        const auto extensions = engine::explorer_extensions(position);
        paths = paths_of(limit == 0 ? engine::list_explorer_rows(root, extensions)
                                    : engine::list_explorer_rows(root, extensions, limit));
    }
    QCOMPARE(paths.size(), expected_rows);
    QCOMPARE(paths, expected);
}

QTEST_GUILESS_MAIN(FileListingsTest)
#include "test_file_listings.moc"
