// The Files page's listing and the Recovery page's existing-file rows: categories by
// position, the row fields, links listed as links and never copied, names that are not
// UTF-8 reached by their own bytes, and the row limits in walk order.
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "engine/existing_files_listing.h"
#include "engine/explorer_listing.h"
#include "engine/file_categories.h"
#include "engine/file_copy.h"
#include "engine/file_type.h"
#include "platform/error.h"
#include "tree_fixture.h"

using files_test::write_file;

namespace {

// The names probe how a type is chosen: upper-case extensions, a double extension that counts by
// its last part (photo.jpg.exe is an executable, not a picture), and names such as README and
// .profile that appear only when no category filters. x.wmv and data.csv separate the two pages,
// which disagree about them.
const QStringList kNames{"PHOTO.JPG", "photo.jpg.exe", ".profile",   "archive.tar.gz", "README",
                         "x.wmv",     "song.mp3",      "track.FLAC", "data.csv",       "notes.txt",
                         "clip.mp4",  "run.ps1",       "pic.webp"};

// Sorted, so that a comparison ignores walk order. paths_of keeps the order, because the limit
// tests check exactly that.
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
        // The comparison is case-sensitive, so this filter agrees with the picture category only
        // as long as the generated trees spell their picture names with ".JPG".
        if (path.endsWith(QLatin1String(".JPG"))) {
            pictures << path;
        }
    }
    return pictures;
}

}  // namespace

// The large trees and the "kinds" folder are built once in initTestCase and only listed by the
// tests that share them. Tests that need particular files, links or names build their own
// temporary folder.
class FileListingsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void categories_by_position_data();
    void categories_by_position();
    void row_fields();
    void links_listed_as_links();
    void names_that_are_not_utf8();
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
        // The files lie one folder below "kinds", so a listing of the root finds them only by
        // descending.
        write_file(scratch_.filePath(QStringLiteral("kinds/sub/") + name), "data");
    }
}

// The same position means different things on the two pages: 4 is archives for files but audio for
// recovery, where archives moves to 5. Positions outside the list, such as 6 or -1, give the
// unfiltered listing, the same as 0.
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
    // setFileTime works on an open file only. The content is already written by then, so no later
    // write moves the time again.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 2024-05-01 11:07:33 UTC, 14:07 in the test's zone.
    QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1714561653, Qt::UTC),
                             QFileDevice::FileModificationTime));
    file.close();

    // std::nullopt stands for no extension filter, so every file is listed.
    const QList<engine::ExplorerRow> explorer = engine::list_explorer_rows(root, std::nullopt);
    QCOMPARE(explorer.size(), 1);
    QCOMPARE(explorer[0].name, QStringLiteral("IMG_0001.JPG"));
    // The type is the extension in lower case with its dot, while the name keeps its own spelling.
    QCOMPARE(explorer[0].type, QStringLiteral(".jpg"));
    QCOMPARE(explorer[0].size, qint64(1234));
    // The time is local and stops at the minute: 11:07:33 UTC becomes 14:07 and the seconds are
    // dropped.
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

void FileListingsTest::links_listed_as_links() {
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("stick"));
    const QString secret = scratch.filePath(QStringLiteral("home/secret.jpg"));
    write_file(root + QStringLiteral("/real.txt"), "x");
    write_file(secret, "not on the stick");
    // Two kinds of link are tested: one with no target, and one whose target exists but lies
    // outside the listed folder.
    QVERIFY(
        QFile::link(root + QStringLiteral("/nowhere.txt"), root + QStringLiteral("/dangling.txt")));
    QVERIFY(QFile::link(secret, root + QStringLiteral("/holiday.jpg")));

    const QList<engine::ExplorerRow> rows = engine::list_explorer_rows(root, std::nullopt);
    QCOMPARE(names_of(rows), (QStringList{"dangling.txt", "holiday.jpg", "real.txt"}));
    QStringList paths;
    for (const engine::ExplorerRow& row : rows) {
        const bool link = row.name != QLatin1String("real.txt");
        QCOMPARE(row.type, link ? engine::link_file_type() : QStringLiteral(".txt"));
        // A link has size 0 even when its target has content: secret.jpg holds 16 bytes, and none
        // of them are counted.
        QCOMPARE(row.size, link ? 0 : 1);
        paths << row.path;
    }
    const QList<engine::RecoveryTableRow> existing =
        engine::list_existing_recovery_rows(root, std::nullopt);
    QCOMPARE(names_of(existing), names_of(rows));
    // A link is chosen by its name's type, and still shown as a link.
    const QList<engine::ExplorerRow> pictures =
        engine::list_explorer_rows(root, engine::explorer_extensions(1));
    // Only holiday.jpg qualifies, as dangling.txt has a text name. Its type is still the link type
    // and not ".jpg".
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].type, engine::link_file_type());

    // Copying them writes only the real file: nothing of this computer leaves through a link.
    const QString dest = scratch.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dest));
    const engine::CopyResult copy = engine::copy_files(paths, dest);
    QCOMPARE(copy.copied, 1);
    // One error for each of the two links, while real.txt is copied in the same run.
    QCOMPARE(copy.errors.size(), 2);
    for (const QString& entry : copy.errors) {
        QVERIFY2(entry.endsWith(QStringLiteral(": ") + engine::link_not_copied_text()),
                 qPrintable(entry));
    }
    QCOMPARE(files_test::folder_entries(dest), QStringList{"real.txt"});
    // The portable copy refuses them the same way.
    for (const QString& path : paths) {
        if (path.endsWith(QLatin1String("real.txt"))) {
            continue;
        }
        // Starts empty, so a call that copied the link without throwing would fail the comparison
        // below.
        QString refusal;
        try {
            engine::copy_file_into_portable(path, dest);
        } catch (const platform::Error& e) {
            refusal = e.text();
        }
        QCOMPARE(refusal, engine::link_not_copied_text());
    }
    QCOMPARE(files_test::folder_entries(dest), QStringList{"real.txt"});
}

void FileListingsTest::names_that_are_not_utf8() {
    QTemporaryDir scratch;
    const QByteArray root = QFile::encodeName(scratch.filePath(QStringLiteral("stick")));
    // Latin-1 bytes, as a stick written under another code page holds them.
    const QByteArray folder = root + "/Fotos \xe9t\xe9";
    const QByteArray inner = folder + "/caf\xe9.txt";
    const QByteArray top = root + "/\xff.bin";
    const QByteArray plain = root + "/plain.txt";
    QCOMPARE(::mkdir(root.constData(), 0755), 0);
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    // The files are made with system calls on raw bytes, because a QString path cannot carry these
    // names unchanged. O_EXCL makes a name that already exists an error.
    const auto make = [](const QByteArray& path, const QByteArray& content) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    };
    make(inner, "inside the folder");
    make(top, "at the top");
    make(plain, "plain");

    const QList<engine::ExplorerRow> rows =
        engine::list_explorer_rows(QFile::decodeName(root), std::nullopt);
    QCOMPARE(rows.size(), 3);
    QList<engine::SourcePath> sources;
    QSet<QByteArray> natives;
    for (const engine::ExplorerRow& row : rows) {
        // native_path is filled exactly where the text form cannot reproduce the name. For
        // plain.txt it stays empty and the encoded path is used instead.
        QCOMPARE(row.native_path.isEmpty(), row.name == QLatin1String("plain.txt"));
        sources << engine::SourcePath(row.path, row.native_path);
        natives << sources.last().native_or_encoded();
    }
    // Compared as sets, since the order of the walk does not matter here. Three rows and three
    // distinct paths also mean that none was listed twice.
    QCOMPARE(natives, (QSet<QByteArray>{inner, top, plain}));
    const QList<engine::RecoveryTableRow> existing =
        engine::list_existing_recovery_rows(QFile::decodeName(root), std::nullopt);
    QSet<QByteArray> existing_natives;
    for (const engine::RecoveryTableRow& row : existing) {
        existing_natives << engine::SourcePath(row.path, row.native_path).native_or_encoded();
    }
    QCOMPARE(existing_natives, natives);

    // The copy lands each under its own bytes.
    const QString dest = scratch.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dest));
    const engine::CopyResult copy = engine::copy_files(sources, dest);
    QCOMPARE(copy.errors, QStringList());
    QCOMPARE(copy.copied, 3);
    const QByteArray out = QFile::encodeName(dest);
    // The copy is flat, so the file from the inner folder is expected directly under the
    // destination. It is opened by its exact bytes, which fails if the name was re-encoded on the
    // way.
    for (const auto& [name, content] :
         {std::pair<QByteArray, QByteArray>{"/caf\xe9.txt", "inside the folder"},
          {"/\xff.bin", "at the top"},
          {"/plain.txt", "plain"}}) {
        const int fd = ::open((out + name).constData(), O_RDONLY);
        QVERIFY2(fd >= 0, name.constData());
        // The longest content is 17 bytes, so one read into 64 bytes takes in the whole file.
        char buffer[64] = {};
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        QCOMPARE(QByteArray(buffer, int(got)), content);
        QCOMPARE(::unlink((out + name).constData()), 0);  // QTemporaryDir cannot spell it
    }
    // The source names need the same removal by raw bytes, and the inner file has to go before its
    // folder, because rmdir accepts only an empty one.
    QCOMPARE(::unlink(inner.constData()), 0);
    QCOMPARE(::unlink(top.constData()), 0);
    QCOMPARE(::rmdir(folder.constData()), 0);
}

void FileListingsTest::limits_in_walk_order_data() {
    QTest::addColumn<bool>("recovery");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("limit");  // 0: the default
    QTest::addColumn<int>("expected_rows");
    QTest::newRow("files: 7000 files give the first 5000") << false << "t7000" << 0 << 0 << 5000;
    QTest::newRow("files: 3500 pictures, all") << false << "t7000" << 1 << 0 << 3500;
    // Tells a limit on listed rows from one on visited files: half of this tree is pictures, so
    // stopping after 1000 visited files would generally leave fewer than 1000 rows. The unlimited
    // picture rows make the same point, as 3500 and 6000 stay below the defaults of 5000 and 10000
    // although the trees are larger.
    QTest::newRow("files: the limit counts listed rows") << false << "t7000" << 1 << 1000 << 1000;
    QTest::newRow("recovery: 12000 files give the first 10000")
        << true << "t12000" << 0 << 0 << 10000;
    QTest::newRow("recovery: 6000 pictures, all") << true << "t12000" << 1 << 0 << 6000;
    // A negative limit is passed on as it is and must give an empty listing. It cannot be written
    // as 0, which this table uses for the default.
    QTest::newRow("no rows below 1") << false << "t7000" << 0 << -1 << 0;
}

void FileListingsTest::limits_in_walk_order() {
    QFETCH(bool, recovery);
    QFETCH(QString, tree);
    QFETCH(int, position);
    QFETCH(int, limit);
    QFETCH(int, expected_rows);
    const QString root = scratch_.filePath(tree);
    // The expected list comes from a separate reference walk and keeps its order, so the test
    // checks which rows survive the limit and not just how many.
    QStringList expected = files_test::reference_walk(root);
    if (position == 1) {
        expected = pictures_only(expected);
    }
    // The cut comes after the picture filter, matching a limit that counts listed rows. With 0
    // expected rows the list becomes empty.
    expected = expected.mid(0, expected_rows);

    QStringList paths;
    if (recovery) {
        const auto extensions = engine::recovery_extensions(position);
        // For 0 the argument is left out, so the function's own default limit is what gets tested.
        paths = paths_of(limit == 0 ? engine::list_existing_recovery_rows(root, extensions)
                                    : engine::list_existing_recovery_rows(root, extensions, limit));
    } else {
        const auto extensions = engine::explorer_extensions(position);
        paths = paths_of(limit == 0 ? engine::list_explorer_rows(root, extensions)
                                    : engine::list_explorer_rows(root, extensions, limit));
    }
    // The counts are compared first, so a wrong limit is reported as two numbers before the lists
    // are compared.
    QCOMPARE(paths.size(), expected_rows);
    QCOMPARE(paths, expected);
}

QTEST_GUILESS_MAIN(FileListingsTest)
#include "test_file_listings.moc"
