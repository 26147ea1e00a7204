// The Tools page's capacity tests over the fixture machine, whose disks are image files this
// test made: the question names the stick, the quick probe runs on the selected volume's disk
// only and leaves every byte of it, and of the other disk, as it was; the full test writes
// the stick only after the typed word and shows its map, speed and time left; the speed test
// reads only; Stop before the first write leaves the stick as it was.
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "platform/capacity_probe.h"
#include "tests/probe/image_files.h"
#include "tests/support/window_harness.h"

using testing_support::FixtureBackend;

using probe_images::random_file;
using probe_images::sha256;

namespace {

// The fixture's disks name their image as the device to open.
// With gate set, the worker's own look at the disk (right before the first write) waits
// until the test opens the gate.
class ImageDiskBackend : public FixtureBackend {
  public:
    // Disk number to image path. disk() puts the path into the record's device field, so the
    // program opens a file where it would otherwise open a disk. A number missing from the map
    // yields an empty device.
    QMap<int, QString> images;
    // A plain bool with no locking: the test sets it before the click that starts the worker, so
    // the worker reads a settled value.
    bool gate = false;
    // Gains a permit when a worker arrives in disk(); the test takes it to learn that the worker
    // is held there.
    QSemaphore at_gate;
    // Each permit lets one held look at the disk go on.
    QSemaphore open_gate;
    // Called from the window's thread as well as from workers. Only the device field is replaced;
    // the rest of the record is the fixture's, and an unknown disk stays nullopt.
    std::optional<platform::DiskRecord> disk(int number, int timeout_seconds) override {
        // The window's thread must pass without waiting, because it is also the thread that opens
        // the gate; if it blocked here, nobody could release open_gate.
        if (gate && QThread::currentThread() != qApp->thread()) {
            // The arrival is announced before the wait. In the other order the test would wait for
            // a permit that the held worker could never give.
            at_gate.release();
            open_gate.acquire();
        }
        std::optional<platform::DiskRecord> d = FixtureBackend::disk(number, timeout_seconds);
        if (d) {
            d->device = images.value(number);
        }
        return d;
    }
};

// Two image disks, the first selected; the caller keeps the harness.
struct Sticks {
    // Owns the folder with both images and the two mount folders; all of it is deleted when the
    // struct goes, so a test keeps the struct for as long as the window uses the images.
    QTemporaryDir dir;
    QString stick;
    QString other;
    // Hashes taken before the window opens, for comparison with the files after the run.
    QByteArray stick_before;
    QByteArray other_before;
};
// Fills the struct and registers both volumes with the backend. It is called before h.open(), so
// the window finds the disks at its first look. On false, nothing has been added to the backend
// and the test must stop.
bool make_sticks(Sticks& s, testing_support::WindowHarness<ImageDiskBackend>& h) {
    s.stick = s.dir.filePath(QStringLiteral("stick.img"));
    s.other = s.dir.filePath(QStringLiteral("other.img"));
    // 32 * 1024 * 1024 is 33,554,432 bytes, which the window words as 33.6 MB in decimal units.
    // The tests look for exactly that text, so changing this size means changing the expected
    // strings too.
    if (!random_file(s.stick, 32 * 1024 * 1024, 7) || !random_file(s.other, 8 * 1024 * 1024, 11) ||
        !QDir().mkpath(s.dir.filePath(QStringLiteral("a"))) ||
        !QDir().mkpath(s.dir.filePath(QStringLiteral("b")))) {
        return false;
    }
    s.stick_before = sha256(s.stick);
    s.other_before = sha256(s.other);
    // The first volume keeps the fixture's default model, which the question must show as "Fixture
    // Stick".
    FixtureBackend::Volume a;
    a.root = s.dir.filePath(QStringLiteral("a"));
    a.disk_number = 1;
    // The claimed size equals the image's real length, so a full test can find every block good.
    a.size = 32 * 1024 * 1024;
    FixtureBackend::Volume b;
    b.root = s.dir.filePath(QStringLiteral("b"));
    b.disk_number = 2;
    b.size = 8 * 1024 * 1024;
    // A model of its own lets the check on the question text tell the two disks apart.
    b.model = QStringLiteral("Other Stick");
    h.backend->add_volume(a, s.stick);
    h.backend->add_volume(b, s.other);
    // The keys must match the disk_number of the volumes above, or disk() would hand out a record
    // with an empty device.
    h.backend->images = {{1, s.stick}, {2, s.other}};
    return true;
}

}  // namespace

class TestCapacityProbeWindow : public QObject {
    Q_OBJECT

    QTemporaryDir data_;

  private slots:
    void initTestCase() {
        // The journal goes to this run's own data folder.
        qunsetenv("PKEXEC_UID");
        qunsetenv("SUDO_UID");
        qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    }

    // The verdict is the label's whole text. A refused question leaves the label empty, so that
    // row expects an empty string and not a cancellation message.
    void probe_of_the_selected_stick_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("confirmed")
            << true << QStringLiteral("هذه الذاكرة تتسع فعلًا لـ 33.6 MB التي تعلنها.");
        QTest::newRow("not confirmed") << false << QString();
    }
    // Answers the question, lets the probe run to its end, then compares question, verdict and
    // both images with what the row expects. The hashes must match in both rows, whether or not
    // the probe ran.
    void probe_of_the_selected_stick() {
        QFETCH(bool, yes);
        QFETCH(QString, verdict);
        QTemporaryDir dir;
        const QString stick = dir.filePath(QStringLiteral("stick.img"));
        const QString other = dir.filePath(QStringLiteral("other.img"));
        QVERIFY(random_file(stick, 32 * 1024 * 1024, 7));
        QVERIFY(random_file(other, 8 * 1024 * 1024, 11));
        const QByteArray stick_before = sha256(stick);
        const QByteArray other_before = sha256(other);
        // Declared after dir and therefore destroyed before it, so the images still exist while
        // the window and its backend go away.
        testing_support::WindowHarness<ImageDiskBackend> h;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("b"))));
        FixtureBackend::Volume a;
        a.root = dir.filePath(QStringLiteral("a"));
        a.disk_number = 1;
        a.size = 32 * 1024 * 1024;
        FixtureBackend::Volume b;
        b.root = dir.filePath(QStringLiteral("b"));
        b.disk_number = 2;
        b.size = 8 * 1024 * 1024;
        b.model = QStringLiteral("Other Stick");
        h.backend->add_volume(a, stick);
        h.backend->add_volume(b, other);
        h.backend->images = {{1, stick}, {2, other}};
        ui::ClassicFull& w = h.open();
        // The rest of the test rests on the first volume being the selected one; with disk 2
        // selected, the hash checks would say nothing about choosing the right disk.
        QVERIFY(w.current && w.current->disk_number() == 1);
        // Queued ahead of the click, because click() runs the button's handler before it returns
        // and the question may be asked within that call.
        h.dialogs->question_answers.enqueue(yes);
        auto* start = w.findChild<QPushButton*>(QStringLiteral("tools_capacity_probe"));
        QVERIFY(start != nullptr);
        start->click();
        // Runs the event loop until no worker is left, for up to 60 seconds. After a refusal the
        // list may be empty already, and the test goes straight on.
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
        const QStringList asked = h.dialogs->texts(QStringLiteral("question"));
        // The question comes once in both rows; the answer decides only what follows it.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("Fixture Stick")) &&
                     asked.first().contains(QStringLiteral("33.6 MB")),
                 qPrintable(asked.first()));
        QVERIFY(h.dialogs->texts(QStringLiteral("warning")).isEmpty());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("tools_capacity_verdict"))->text(), verdict);
        // The button must be usable again after a finished run and after a refusal alike.
        QVERIFY(start->isEnabled());
        QCOMPARE(sha256(stick), stick_before);
        QCOMPARE(sha256(other), other_before);
    }

    void full_and_speed_tests_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("typed");  // empty: the typed word is cancelled
        QTest::addColumn<QString>("verdict_starts");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("stick_written");
        const QString full = QStringLiteral("tools_capacity_full");
        // The word is typed in lower case with a space on either side and still counts, so this
        // row also pins down that case and outer spaces are ignored.
        QTest::newRow("full test, ZELM typed")
            << full << true << QStringLiteral(" zelm ")
            << QStringLiteral("احتفظت كل كتل الـ 33.6 MB بما كُتب فيها. سرعة الكتابة ")
            << QStringLiteral("0 B – 33.6 MB: سليم") << QString() << true;
        // One letter off the word: the test must end with the cancelled warning and an untouched
        // stick.
        QTest::newRow("full test, another word typed")
            << full << true << QStringLiteral("ZELN") << QString() << QString()
            << QStringLiteral("تم إلغاء الفحص الكامل.") << false;
        QTest::newRow("full test, typed word cancelled")
            << full << true << QString() << QString() << QString()
            << QStringLiteral("تم إلغاء الفحص الكامل.") << false;
        // A refusal at the first question is silent: no typed word is asked for, and neither a
        // warning nor a verdict appears.
        QTest::newRow("full test, not confirmed")
            << full << false << QString() << QString() << QString() << QString() << false;
        // The yes is queued but not used, as the speed test asks no question. Its verdict is
        // matched by its opening words, and the map stays empty.
        QTest::newRow("speed test")
            << QStringLiteral("tools_capacity_speed") << true << QString()
            << QStringLiteral("القراءة المتتابعة: ") << QString() << QString() << false;
    }
    void full_and_speed_tests() {
        QFETCH(QString, button);
        QFETCH(bool, yes);
        QFETCH(QString, typed);
        QFETCH(QString, verdict_starts);
        QFETCH(QString, map);
        QFETCH(QString, warning);
        QFETCH(bool, stick_written);
        testing_support::WindowHarness<ImageDiskBackend> h;
        Sticks s;
        // The disks must be registered before open(), which gives the window its first selected
        // volume.
        QVERIFY(make_sticks(s, h));
        ui::ClassicFull& w = h.open();
        QVERIFY(w.current && w.current->disk_number() == 1);
        h.dialogs->question_answers.enqueue(yes);
        // With nothing queued, the harness has no text to give, which is how a row stands for a
        // cancelled box.
        if (!typed.isEmpty()) {
            h.dialogs->text_answers.enqueue(typed);
        }
        auto* start = w.findChild<QPushButton*>(button);
        QVERIFY(start != nullptr);
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
        const bool full = button == QLatin1String("tools_capacity_full");
        const QStringList asked = h.dialogs->texts(QStringLiteral("question"));
        // Only the full test writes for good, so only it has to ask; a question from the speed
        // test would fail here.
        QCOMPARE(asked.size(), full ? 1 : 0);
        if (full) {
            // The box names model, claimed size and volumes, with the warning icon.
            QVERIFY2(asked.first().contains(QStringLiteral("Fixture Stick")) &&
                         asked.first().contains(QStringLiteral("33.6 MB")) &&
                         asked.first().contains(QStringLiteral("الأقسام: ")),
                     qPrintable(asked.first()));
            QVERIFY(h.dialogs->shown.first().warning_icon);
            // The typed word is asked for only after a yes, so the refused row must show no text
            // box at all.
            QCOMPARE(h.dialogs->texts(QStringLiteral("text")).size(), yes ? 1 : 0);
        }
        const QStringList warnings = h.dialogs->texts(QStringLiteral("warning"));
        // Compares the whole list, so a second warning or a missing one fails just as a
        // differently worded one does.
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        const QString verdict =
            w.findChild<QLabel*>(QStringLiteral("tools_capacity_verdict"))->text();
        // Only the start is compared, because the measured speeds that follow differ from run to
        // run. An empty expectation demands an empty label; startsWith("") alone would accept any
        // text.
        QVERIFY2(verdict_starts.isEmpty() ? verdict.isEmpty() : verdict.startsWith(verdict_starts),
                 qPrintable(verdict));
        auto* map_view = w.findChild<QPlainTextEdit*>(QStringLiteral("tools_capacity_map"));
        QCOMPARE(map_view->toPlainText(), map);
        // isHidden() reports the widget's own hidden flag and not whether its page is on screen,
        // so the check holds whichever page is showing.
        QCOMPARE(map_view->isHidden(), map.isEmpty());
        // Of the rows, only the accepted full test reaches the end of a write.
        if (full && stick_written) {
            // The last progress the window heard: speed and no time left.
            const QString rate =
                w.findChild<QLabel*>(QStringLiteral("tools_capacity_rate"))->text();
            QVERIFY2(rate.contains(QStringLiteral("/s، المتبقي 0:00")), qPrintable(rate));
        }
        QVERIFY(start->isEnabled());
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("tools_capacity_stop"))->isHidden());
        // Compares two bools: the hash must differ when the row expects writing and be equal when
        // it does not.
        QCOMPARE(sha256(s.stick) != s.stick_before, stick_written);
        QCOMPARE(sha256(s.other), s.other_before);
    }

    // Stop pressed while the worker is about to write: the full test ends stopped and nothing
    // was written; the quick probe the same, with its journal gone.
    void stop_before_the_first_write_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("verdict");
        // Both buttons share the Stop button and the verdict label, but each has its own wording
        // for a stopped run.
        QTest::newRow("full test")
            << QStringLiteral("tools_capacity_full") << QStringLiteral("تم إيقاف الفحص الكامل.");
        QTest::newRow("quick probe")
            << QStringLiteral("tools_capacity_probe") << QStringLiteral("تم إيقاف الفحص.");
    }
    void stop_before_the_first_write() {
        QFETCH(QString, button);
        QFETCH(QString, verdict);
        testing_support::WindowHarness<ImageDiskBackend> h;
        Sticks s;
        QVERIFY(make_sticks(s, h));
        ui::ClassicFull& w = h.open();
        // Set once the window is open, so a look at the disk made by a worker during opening is
        // not held.
        h.backend->gate = true;
        h.dialogs->question_answers.enqueue(true);
        // Needed by the full test row, which asks for the word.
        h.dialogs->text_answers.enqueue(QStringLiteral("ZELM"));
        w.findChild<QPushButton*>(button)->click();
        // The worker never stays at the gate, whatever fails here.
        const auto open = qScopeGuard([&h]() { h.backend->open_gate.release(); });
        // Blocks the window's thread for up to 30 seconds without running its event loop, so the
        // worker has to reach the gate unaided. From here on it is known to be held just before
        // its first write.
        QVERIFY(h.backend->at_gate.tryAcquire(1, 30000));
        auto* stop = w.findChild<QPushButton*>(QStringLiteral("tools_capacity_stop"));
        QVERIFY(!stop->isHidden() && stop->isEnabled());
        // Pressed while the worker is held, so the stop request is in place before the worker can
        // go on; without the gate this would be a race.
        stop->click();
        // One press is enough, and the button shows that it was taken.
        QVERIFY(!stop->isEnabled());
        // One permit lets one look through. A worker that read the disk a second time would wait
        // again and run into the time limit below.
        h.backend->open_gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("tools_capacity_verdict"))->text(), verdict);
        // A stop asked for by the user is told in the verdict label and not in a warning box.
        QVERIFY(h.dialogs->texts(QStringLiteral("warning")).isEmpty());
        QCOMPARE(sha256(s.stick), s.stick_before);
        QCOMPARE(sha256(s.other), s.other_before);
        // The journal folder must be empty after both kinds of test; a file left there would mean
        // that the stopped run still has an open record.
        QVERIFY(QDir(platform::probe_journal_folder())
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
    }
};

// The window needs a full widget application; disk() also relies on its thread to tell workers
// apart from the window.
QTEST_MAIN(TestCapacityProbeWindow)
#include "test_capacity_probe_window.moc"
