// A recovery folder on the stick being recovered from, or on another volume of its disk:
// the copy asks first, No is the default, and No writes nothing at all. And the copy of
// existing files whose names are not UTF-8.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/recovery_destination.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;

namespace {

// Lists what lies below root, hidden entries included, as paths relative to it. Sorting makes two
// snapshots comparable with a plain equality test, whatever order the directory returns. Links are
// listed but not entered, since the iterator is not told to follow them, so to_stick adds one
// entry rather than a second copy of the stick.
QStringList tree(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << it.next().mid(root.size());
    }
    entries.sort();
    return entries;
}

}  // namespace

// Qt Test runs each slot, feeding asks_before_writing_there the rows of its _data twin. Two tests
// drive the window from listing to copy; disks_the_rows_read_from calls the engine function on
// handmade rows.
class RecoveryDestinationTest : public QObject {
    Q_OBJECT
  private slots:
    void asks_before_writing_there_data();
    void asks_before_writing_there();
    void disks_the_rows_read_from();
    void odd_names_copied_by_their_bytes();
};

void RecoveryDestinationTest::asks_before_writing_there_data() {
    QTest::addColumn<QString>("dest");  // under the scratch folder
    // Replies queued for the question dialog, in order; an empty list queues none, and the rows
    // that are asked anyway expect the copy not to happen.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("asked");  // "", "volume" or "disk"
    QTest::addColumn<bool>("copied");
    QTest::newRow("on the stick: No by default")
        << "stick/RECOVERED" << QList<bool>{} << "volume" << false;
    QTest::newRow("on the stick: Yes")
        << "stick/RECOVERED" << QList<bool>{true} << "volume" << true;
    QTest::newRow("the stick's root") << "stick" << QList<bool>{false} << "volume" << false;
    // Only to_stick exists here; deeper/RECOVERED does not, so the stick must be recognised
    // through a link above folders still to be made.
    QTest::newRow("through a link to the stick")
        << "to_stick/deeper/RECOVERED" << QList<bool>{} << "volume" << false;
    QTest::newRow("another volume of the same disk")
        << "second/RECOVERED" << QList<bool>{} << "disk" << false;
    QTest::newRow("another disk") << "other_disk/RECOVERED" << QList<bool>{} << "" << true;
    QTest::newRow("a folder of this computer")
        << "computer/RECOVERED" << QList<bool>{} << "" << true;
    // The path begins with the same letters as the stick's, so comparing roots as plain text
    // prefixes would ask here by mistake.
    QTest::newRow("beside the stick, not on it")
        << "stick_copy/RECOVERED" << QList<bool>{} << "" << true;
}

void RecoveryDestinationTest::asks_before_writing_there() {
    QFETCH(QString, dest);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, asked);
    QFETCH(bool, copied);
    QTemporaryDir scratch;
    const QString stick = scratch.filePath(QStringLiteral("stick"));
    for (const char* folder : {"stick/DCIM", "second", "other_disk", "computer", "stick_copy"}) {
        QVERIFY(QDir().mkpath(scratch.filePath(QString::fromLatin1(folder))));
    }
    QFile keep(stick + QStringLiteral("/DCIM/KEEP.TXT"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep me");
    keep.close();
    QVERIFY(QFile::link(stick, scratch.filePath(QStringLiteral("to_stick"))));

    testing_support::WindowHarness<> h;
    const auto volume = [&](const char* folder, int disk, qint64 offset) {
        FixtureBackend::Volume v;
        v.root = scratch.filePath(QString::fromLatin1(folder));
        v.disk_number = disk;
        v.offset = offset;
        h.backend->add_volume(v);
    };
    // stick and second share disk 1 under different roots and offsets, the case behind the "disk"
    // question; other_disk sits on disk 2 and raises none.
    volume("stick", 1, 1048576);
    volume("second", 1, 512 * 1048576);
    volume("other_disk", 2, 1048576);
    h.dialogs->question_answers = QQueue<bool>();
    for (const bool answer : answers) {
        h.dialogs->question_answers.enqueue(answer);
    }
    ui::ClassicFull& w = h.open();
    QTRY_VERIFY(w.current.has_value());
    QCOMPARE(w.root_path(), stick);
    testing_support::find_button(&w, QStringLiteral("عرض الموجود"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 30000);
    QCOMPARE(rec_table(w)->rowCount(), 1);
    // Taken after the listing has finished and before the copy starts, so a difference found later
    // points to the copy.
    const QStringList before = tree(scratch.path());

    const QString folder = scratch.filePath(dest);
    rec_dest(w)->setText(QDir::toNativeSeparators(folder));
    testing_support::find_button(&w, QStringLiteral("نسخ / استرجاع الكل"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 30000);

    const QStringList questions = h.dialogs->texts(QStringLiteral("question"));
    if (asked.isEmpty()) {
        QCOMPARE(questions, QStringList());
    } else {
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions[0],
                 engine::recovery_destination_question(asked == QLatin1String("volume")
                                                           ? engine::DestinationPlace::SourceVolume
                                                           : engine::DestinationPlace::SourceDisk));
    }
    // The copy lands directly in the destination without its DCIM folder, so for the stick's root
    // this looks for stick/KEEP.TXT, not the original in stick/DCIM.
    QCOMPARE(QFile::exists(folder + QStringLiteral("/KEEP.TXT")), copied);
    QCOMPARE(h.dialogs->texts(QStringLiteral("information")).size(), copied ? 1 : 0);
    if (!copied) {
        // Not even the folder was made.
        QCOMPARE(tree(scratch.path()), before);
    }
}

// Existing files come from the selected volume's disk; each deleted entry names its own.
void RecoveryDestinationTest::disks_the_rows_read_from() {
    const QString meta = QStringLiteral(
        "FAT32 metadata|disk=%1|offset=0|cluster=5|size=10|bps=512|spc=8|reserved=32|nfats=2|"
        "spf=100");
    // The last cell names the disk: the first row says Windows and so takes the disk passed as the
    // second argument, ?D.TXT has a disk that is not a number and adds none, the exFAT row counts
    // like the FAT32 ones, and the two-cell row adds nothing.
    const QList<QStringList> rows{
        {"موجود", "A.TXT", ".txt", "1 B", "/stick/A.TXT", "Windows"},
        {"محذوف — مرشح", "?B.TXT", ".txt", "1 B", "\\?B.TXT", meta.arg(3)},
        {"محذوف — مرشح", "?C.TXT", ".txt", "1 B", "\\?C.TXT", meta.arg(4)},
        {"محذوف — مرشح", "?D.TXT", ".txt", "1 B", "\\?D.TXT", meta.arg("x")},
        {"محذوف — مرشح", "e.txt", ".txt", "1 B", "\\e.txt",
         "FAT32 metadata|disk=6|offset=0|cluster=5|size=10|bps=512|spc=8|fs=exfat|heap=4096|"
         "clusters=7680|serial=1|nofat=1|valid=10"},
        {"?", "short row"}};
    QCOMPARE(engine::recovery_source_disks(rows, 1), (QSet<int>{1, 3, 4, 6}));
    // With no selected disk the existing row adds nothing, which drops 1 from the set.
    QCOMPARE(engine::recovery_source_disks(rows, std::nullopt), (QSet<int>{3, 4, 6}));
}

// A stick written under another code page: the Recovery copy of its existing files opens
// them by the bytes the listing found, which the table's text cannot spell.
void RecoveryDestinationTest::odd_names_copied_by_their_bytes() {
    QTemporaryDir scratch;
    const QByteArray stick = QFile::encodeName(scratch.filePath(QStringLiteral("stick")));
    // The byte 0xE9 followed by these characters is not valid UTF-8, so folder and file are made
    // with POSIX calls on raw bytes; a path passed through QString could come back changed.
    const QByteArray folder = stick + "/Fotos \xe9t\xe9";
    QCOMPARE(::mkdir(stick.constData(), 0755), 0);
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/caf\xe9.jpg";
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "jpeg", 4), ssize_t(4));
    ::close(fd);

    testing_support::WindowHarness<> h;
    FixtureBackend::Volume v;
    v.root = QFile::decodeName(stick);
    h.backend->add_volume(v);
    ui::ClassicFull& w = h.open();
    QTRY_VERIFY(w.current.has_value());
    testing_support::find_button(&w, QStringLiteral("عرض الموجود"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 30000);
    QCOMPARE(rec_table(w)->rowCount(), 1);
    const QString out = scratch.filePath(QStringLiteral("out"));
    rec_dest(w)->setText(out);
    testing_support::find_button(&w, QStringLiteral("نسخ / استرجاع الكل"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 30000);

    QVERIFY2(rec_action_status(w)->text().startsWith(QStringLiteral("موجود تم نسخه: 1 |")),
             qPrintable(rec_action_status(w)->text()));
    const QByteArray copied = QFile::encodeName(out) + "/caf\xe9.jpg";
    QCOMPARE(::access(copied.constData(), R_OK), 0);
    // QTemporaryDir cannot remove what Qt cannot spell.
    QCOMPARE(::unlink(copied.constData()), 0);
    // The file goes first because rmdir accepts only an empty folder; stick itself has a plain
    // name and is left to QTemporaryDir.
    QCOMPARE(::unlink(file.constData()), 0);
    QCOMPARE(::rmdir(folder.constData()), 0);
}

QTEST_MAIN(RecoveryDestinationTest)
#include "test_recovery_destination.moc"
