// The three format buttons through the window, on the fixture machine: what is asked, what
// each answer does, the busy flag and the buttons, the messages of a failed run, the
// progress of a run that reports it, and the confirmation that names the disk.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "platform/error.h"
#include "platform/windows_disk_records.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::find_button;
using testing_support::FixtureBackend;
using testing_support::ScriptedDialogs;

namespace {

const QString kBusy = QStringLiteral("هناك عملية تهيئة أو مسح تعمل الآن. انتظر حتى تنتهي.");
const QString kSafety = QStringLiteral("تم إيقاف العملية لحماية قرص النظام.");
const QString kAccess =
    QStringLiteral("رفض Windows الوصول إلى القرص. أعد تشغيل التطبيق كمسؤول ثم جرّب مرة أخرى.");
const QString kProtected =
    QStringLiteral("الفلاش محمي من الكتابة. جرّب «إزالة Read Only» ثم أعد المحاولة.");

// Records, at each box, whether the three buttons were enabled.
class BoxWatchingDialogs : public ScriptedDialogs {
  public:
    // Assigned by open() once the window exists. While it is empty, note() records nothing.
    std::function<bool()> buttons_enabled;
    // Gains one entry for each warning or information box; question() adds none. Tests read the
    // last entry for the box that closes a run.
    QList<bool> enabled_at_box;
    std::function<void()> at_question;  // what happens while the person reads the question
    bool question(QWidget* p, const QString& title, const QString& text, bool yes) override {
        // Runs before the scripted answer is taken, so a test can change the machine between the
        // moment the question is put and the moment it is answered.
        if (at_question) {
            at_question();
        }
        return ScriptedDialogs::question(p, title, text, yes);
    }
    void warning(QWidget* p, const QString& title, const QString& text) override {
        // The buttons are sampled before the base class handles the box, which gives their state
        // at the moment the box appears.
        note();
        ScriptedDialogs::warning(p, title, text);
    }
    void information(QWidget* p, const QString& title, const QString& text) override {
        note();
        ScriptedDialogs::information(p, title, text);
    }

  private:
    void note() {
        if (buttons_enabled) {
            enabled_at_box << buttons_enabled();
        }
    }
};

// What the tests expect of one mode. title and op are separate because the confirmation box and
// the status line word the operation differently.
struct Mode {
    QString button;
    platform::FormatMode code;
    QString title;  // confirmation box
    QString op;     // operation title
    int timeout;
};

// Any code other than "full" or "secure" yields the quick mode, so a misspelt code in a data row
// would quietly test quick.
Mode mode_of(const QString& code) {
    if (code == QLatin1String("full")) {
        return {QStringLiteral("تهيئة كاملة"), platform::FormatMode::Full,
                QStringLiteral("تهيئة كاملة"), QStringLiteral("التهيئة الكاملة"), 14400};
    }
    if (code == QLatin1String("secure")) {
        // Only the box title and the button carry "USB" here; the status line and the result box
        // use the shorter op.
        return {QStringLiteral("مسح آمن USB"), platform::FormatMode::Secure,
                QStringLiteral("المسح الآمن USB"), QStringLiteral("المسح الآمن"), 18000};
    }
    return {QStringLiteral("تهيئة سريعة"), platform::FormatMode::Quick,
            QStringLiteral("تهيئة سريعة"), QStringLiteral("التهيئة السريعة"), 600};
}

}  // namespace

class TestFormatWindow : public QObject {
    Q_OBJECT

    QTemporaryDir stick_;
    // Root of the second volume. It is either there from the start, through open(true), or added
    // later to show that the list was read again.
    QTemporaryDir other_;
    // Built anew by open() and dropped by cleanup(), so no window or backend state passes from one
    // row to the next.
    std::unique_ptr<testing_support::WindowHarness<>> h_;
    // Shared with the harness, so a test can queue answers and read the shown boxes while the
    // window uses the same object.
    std::shared_ptr<BoxWatchingDialogs> dialogs_;
    // Synchronises the test with the formatting run, in either direction: the busy test holds the
    // run back until it releases, while the progress test waits for the run to release. Each test
    // expects it to start at zero.
    QSemaphore gate_;

    // Dialogs and volumes are set before h_->open(), so the window starts with them. A volume
    // added to the backend afterwards shows up only when the window refreshes its list.
    ui::ClassicFull& open(bool second_stick = false, bool boot = false) {
        h_ = std::make_unique<testing_support::WindowHarness<>>();
        dialogs_ = std::make_shared<BoxWatchingDialogs>();
        h_->dialogs = dialogs_;
        FixtureBackend::Volume v;
        v.root = stick_.path();
        v.model = QStringLiteral("SanDisk Cruzer Blade");
        // The fixture's serial follows this number: disk 2 is expected to report FIXTURE-2, and
        // disk 3 FIXTURE-3.
        v.disk_number = 2;
        // In bytes; divided by 1024 three times it is about 14.91, which the confirmation shows as
        // 14.9 GB.
        v.size = 16008609792;
        v.is_boot = boot;
        h_->backend->add_volume(v);
        if (second_stick) {
            // Copied from the first volume, so model, size and the boot flag are equal and only
            // the path and the disk number tell the two apart.
            FixtureBackend::Volume w = v;
            w.root = other_.path();
            w.disk_number = 3;  // a second stick of the same model and size
            h_->backend->add_volume(w);
        }
        ui::ClassicFull& w = h_->open();
        // Set after the window is open, because all_enabled() searches that window for its
        // buttons.
        dialogs_->buttons_enabled = [this]() { return all_enabled(); };
        return w;
    }

    // Valid only between open() and cleanup(), since it dereferences the harness's window.
    ui::ClassicFull& window() { return *h_->window; }
    // The log as the person reads it, without the isolates around each line.
    QString log_text() {
        // These invisible direction marks would otherwise sit at the end of a line and defeat the
        // endsWith checks on the log.
        return testing_support::log_text(window()).remove(
            QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
    }
    QList<QPushButton*> buttons() {
        return {quick_format_btn(window()), full_format_btn(window()), secure_erase_btn(window())};
    }
    // Not the opposite of none_enabled(): with one button enabled and two disabled, both return
    // false. A missing button makes both fail, so it can't pass as either state.
    bool all_enabled() {
        for (QPushButton* b : buttons()) {
            if (b == nullptr || !b->isEnabled()) {
                return false;
            }
        }
        return true;
    }
    bool none_enabled() {
        for (QPushButton* b : buttons()) {
            if (b == nullptr || b->isEnabled()) {
                return false;
            }
        }
        return true;
    }
    // The click is handled before it returns: the scripted boxes are answered and, if agreed, the
    // run is started. Answers therefore have to be queued before this call, and the busy flag can
    // be checked straight after it.
    void press(const QString& code) {
        QPushButton* b = find_button(&window(), mode_of(code).button);
        QVERIFY2(b != nullptr, qPrintable(mode_of(code).button));
        b->click();
    }
    // Answers Yes, and for the erase the typed word.
    void agree(const QString& code) {
        // The erase asks twice, first the question and then the typed word, and the two kinds of
        // answer wait in separate queues.
        dialogs_->question_answers.enqueue(true);
        if (code == QLatin1String("secure")) {
            dialogs_->text_answers.enqueue(QStringLiteral("ZELM"));
        }
    }
    void wait_idle() {
        // Both conditions are needed: the flag tells that the window is done with the run, the
        // empty list that no worker is left. The macro keeps the event loop turning, so results
        // from the worker can be delivered meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(!window()._format_busy && window().workers.isEmpty(), 20000);
    }

  private slots:
    // Qt Test calls this after each test function and data row, also when a check failed halfway.
    void cleanup() {
        // Frees a run still blocked on the gate after an early failure; without this, wait_idle()
        // would wait in vain.
        gate_.release(100);
        // A test may have failed before open() produced a window.
        if (h_ && h_->window) {
            wait_idle();
        }
        h_.reset();
        // Takes back the permits left over from the release above, so the next run is blocked
        // again as expected. It comes after the harness is gone, when no run needs them any more.
        gate_.acquire(gate_.available());
    }

    void declined_confirmation_changes_nothing_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("closed");
        // Three modes times two ways of declining give six rows.
        for (const char* code : {"quick", "full", "secure"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, No").arg(QLatin1String(code))))
                << QString::fromLatin1(code) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, closed").arg(QLatin1String(code))))
                << QString::fromLatin1(code) << true;
        }
    }
    void declined_confirmation_changes_nothing() {
        QFETCH(QString, code);
        QFETCH(bool, closed);
        open();
        // Read before the press, to show at the end that declining left the status line untouched.
        const QString status = window().status_message->text();
        if (!closed) {
            dialogs_->question_answers.enqueue(false);
        }  // else the box is closed: the default button, No
        press(code);
        // One box in total: after a No the erase must not go on to the typed word, and no mode
        // adds a notice of its own.
        QCOMPARE(dialogs_->shown.size(), 1);
        QCOMPARE(dialogs_->shown.first().kind, QStringLiteral("question"));
        // Wiping a disk is asked in a warning box, not a plain question.
        QVERIFY(dialogs_->shown.first().warning_icon);
        QCOMPARE(dialogs_->shown.first().title, mode_of(code).title);
        QVERIFY(h_->backend->format_requests().isEmpty());
        QVERIFY(!window()._format_busy);
        QVERIFY(all_enabled());
        QCOMPARE(window().status_message->text(), status);
    }

    void typed_word_data() {
        // An optional, because a cancelled prompt (no value) and an accepted empty one are
        // different answers. Both must stop the erase.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("runs");
        // Surrounding blanks and letter case are forgiven: " zelm " counts as ZELM.
        QTest::newRow("lower case with blanks")
            << std::optional<QString>(QStringLiteral(" zelm ")) << true;
        QTest::newRow("ZELM") << std::optional<QString>(QStringLiteral("ZELM")) << true;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("other word") << std::optional<QString>(QStringLiteral("other")) << false;
        QTest::newRow("Cancel") << std::optional<QString>() << false;
    }
    void typed_word() {
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, runs);
        open();
        // The question has to be accepted first, or the prompt for the word would not appear.
        dialogs_->question_answers.enqueue(true);
        dialogs_->text_answers.enqueue(typed);
        press(QStringLiteral("secure"));
        wait_idle();
        const QStringList texts = dialogs_->texts(QStringLiteral("text"));
        // A wrong word ends the attempt; the prompt is not shown a second time.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(h_->backend->format_requests().size(), runs ? 1 : 0);
        // The cancellation warning and the run exclude each other: it appears exactly when nothing
        // was started.
        QCOMPARE(dialogs_->texts(QStringLiteral("warning"))
                     .contains(QStringLiteral("تم إلغاء المسح الآمن.")),
                 !runs);
        QVERIFY(all_enabled());
    }

    void request_carries_mode_and_confirmed_disk_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("quick") << "quick";
        QTest::newRow("full") << "full";
        QTest::newRow("secure") << "secure";
    }
    void request_carries_mode_and_confirmed_disk() {
        QFETCH(QString, code);
        open();
        agree(code);
        press(code);
        wait_idle();
        const QList<platform::FormatRequest> runs = h_->backend->format_requests();
        QCOMPARE(runs.size(), 1);
        // Number, model, size and serial all travel with the request. The serial is what lets the
        // run notice a swapped stick of the same model and size.
        QCOMPARE(runs.first().target.number, 2);
        QCOMPARE(runs.first().mode, mode_of(code).code);
        QCOMPARE(runs.first().timeout_seconds, mode_of(code).timeout);
        QCOMPARE(runs.first().target.model, QStringLiteral("SanDisk Cruzer Blade"));
        QCOMPARE(runs.first().target.size, qint64(16008609792));
        QCOMPARE(runs.first().target.serial, QStringLiteral("FIXTURE-2"));
        // Success: status, box, and the list refreshed only after the box.
        QCOMPARE(window().status_message->text(),
                 QStringLiteral("اكتملت ") + mode_of(code).op + QStringLiteral("."));
        QCOMPARE(dialogs_->shown.last().kind, QStringLiteral("information"));
        QCOMPARE(dialogs_->shown.last().title, mode_of(code).op);
        QCOMPARE(dialogs_->shown.last().text, QStringLiteral("تمت العملية بنجاح."));
        // Added only now, after the success box, so that it can turn up in the window only through
        // a refresh that comes later than the box.
        FixtureBackend::Volume fresh;
        fresh.root = other_.path();
        fresh.disk_number = 3;
        h_->backend->add_volume(fresh);
        // Still one: changing the backend does not touch the window's list by itself.
        QCOMPARE(window().drives.size(), 1);
        // The wait runs the event loop, which lets the pending refresh happen and find the second
        // stick.
        QTRY_COMPARE_WITH_TIMEOUT(window().drives.size(), 2, 10000);
    }

    void busy_flag_and_buttons_data() {
        // "failure" is a run that returns a failed outcome; "worker failure" is one that throws
        // instead. The two reach the person by different paths.
        QTest::addColumn<QString>("outcome");
        QTest::newRow("success") << "success";
        QTest::newRow("failure") << "failure";
        QTest::newRow("worker failure") << "worker failure";
    }
    void busy_flag_and_buttons() {
        QFETCH(QString, outcome);
        open();
        h_->backend->format_run = [this, outcome](const platform::FormatRequest&,
                                                  const platform::FormatWatch&) {
            // Holds the run here until the test has looked at the busy state; otherwise it could
            // be over before the first check.
            gate_.acquire();
            if (outcome == QLatin1String("worker failure")) {
                throw platform::Error(
                    QStringLiteral("PowerShell command timed out after 600 seconds."));
            }
            return outcome == QLatin1String("success")
                       ? platform::DiskOutcome::success(QStringLiteral("ok"))
                       : platform::windows_disk_outcome(platform::PsResult{
                             1, QString(),
                             QStringLiteral("DISKPART_EXIT_1\nThe media is write protected.")});
        };
        agree(QStringLiteral("quick"));
        press(QStringLiteral("quick"));
        // The run is blocked on the gate, so these three checks see a format that is surely
        // unfinished.
        QVERIFY(window()._format_busy);
        QVERIFY(none_enabled());
        QCOMPARE(window().status_message->text(), QStringLiteral("جاري تنفيذ التهيئة السريعة..."));
        // A request that still arrives while one runs.
        window().full_format_usb();
        // The slot was called directly, since a click on a disabled button would do nothing. Its
        // only effect may be this warning: no question is asked and no answer was queued for one.
        QCOMPARE(dialogs_->texts(QStringLiteral("warning")), QStringList{kBusy});
        gate_.release();
        wait_idle();
        QVERIFY(all_enabled());
        // Still one request, so the refused call was not kept and started later.
        QCOMPARE(h_->backend->format_requests().size(), 1);
        // The last entry is read because the busy warning put an earlier one in the list, taken
        // while the buttons were disabled. A thrown error is left out of this check on the order.
        if (outcome != QLatin1String("worker failure")) {
            // The completion enabled the buttons again before its box was shown.
            QCOMPARE(dialogs_->enabled_at_box.last(), true);
        }
        if (outcome == QLatin1String("worker failure")) {
            // The text of the thrown error is shown unchanged, with a general status line; a
            // returned failure is turned into a message about its cause.
            QCOMPARE(dialogs_->shown.last().text,
                     QStringLiteral("PowerShell command timed out after 600 seconds."));
            QCOMPARE(window().status_message->text(), QStringLiteral("حدث خطأ"));
        } else if (outcome == QLatin1String("failure")) {
            QCOMPARE(dialogs_->shown.last().text, kProtected);
        }
    }

    void failure_messages_data() {
        // The two streams are separate columns, to show which of them the message is drawn from.
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("message");
        const QString other = QStringLiteral(
            "تعذرت التهيئة السريعة. تم حفظ التفاصيل في السجل. افتح «السجل» لمعرفة رسالة "
            "Windows الدقيقة.");
        QTest::newRow("SAFETY") << ""
                                << "SAFETY" << kSafety;
        QTest::newRow("access beside write protected")
            << ""
            << "DISKPART_ERROR\nThe media is write protected.\nAccess is denied." << kAccess;
        // With the error stream empty, the cause has to be found in the standard output.
        QTest::newRow("write protected, output only") << "DiskPart: The media is write protected."
                                                      << "" << kProtected;
        QTest::newRow("i/o") << ""
                             << "DISKPART_EXIT_1\nThe request could not be performed "
                                "because of an I/O device error."
                             << QStringLiteral(
                                    "حدث خطأ قراءة/كتابة من الفلاش نفسه. قد يكون هناك عطل مادي.");
        QTest::newRow("no media") << ""
                                  << "DISKPART_ERROR\nThere is no media in the device."
                                  << QStringLiteral(
                                         "Windows يرى جهاز USB لكن لا يرى وسيط تخزين صالحًا داخله.");
        QTest::newRow("none of these") << ""
                                       << "DISKPART_EXIT_2\nSomething else." << other;
        // Even a silent failure must end in a message.
        QTest::newRow("nothing at all") << ""
                                        << "" << other;
    }
    void failure_messages() {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, message);
        open();
        // The texts are captured by value, so the run does not depend on this function's
        // variables.
        h_->backend->format_run = [out, err](const platform::FormatRequest&,
                                             const platform::FormatWatch&) {
            return platform::windows_disk_outcome(platform::PsResult{1, out, err});
        };
        agree(QStringLiteral("quick"));
        press(QStringLiteral("quick"));
        wait_idle();
        QCOMPARE(dialogs_->shown.last().kind, QStringLiteral("warning"));
        QCOMPARE(dialogs_->shown.last().text, message);
        QCOMPARE(window().status_message->text(), QStringLiteral("تعذرت التهيئة السريعة."));
        // The log takes the error stream, or the output when that is empty, without surrounding
        // blanks. For the silent row this is empty and the line ends right after the colon and
        // space.
        const QString technical = (err.isEmpty() ? out : err).trimmed();
        // Compared from the closing bracket on, so whatever the line has inside the brackets does
        // not matter.
        QVERIFY(log_text().endsWith(QStringLiteral("] التهيئة السريعة: ") + technical));
    }

    void log_keeps_the_first_2000_characters() {
        open();
        // The first line with its break is 16 characters, making 3016 in all. The log keeps 2000
        // of them: those 16 and 1984 of the x's.
        const QString text = QStringLiteral("DISKPART_EXIT_1\n") + QString(3000, QLatin1Char('x'));
        h_->backend->format_run = [text](const platform::FormatRequest&,
                                         const platform::FormatWatch&) {
            return platform::windows_disk_outcome(platform::PsResult{1, QString(), text});
        };
        agree(QStringLiteral("full"));
        press(QStringLiteral("full"));
        wait_idle();
        // The match is tied to the operation name in front, so a log that kept more or fewer
        // characters would fail as well.
        QVERIFY(log_text().endsWith(QStringLiteral("] التهيئة الكاملة: ") + text.left(2000)));
    }

    // Two sticks of one model: the selected volume's stick is named and wiped, never the
    // first one listed.
    void the_selected_volume_names_the_disk_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("quick") << "quick";
        QTest::newRow("full") << "full";
        QTest::newRow("secure") << "secure";
    }
    void the_selected_volume_names_the_disk() {
        QFETCH(QString, code);
        open(true);
        QCOMPARE(window().drive_combo->count(), 2);
        // The entry is found by its path, as the model and size are the same for both sticks.
        window().drive_combo->setCurrentIndex(
            window().drive_combo->findText(other_.path(), Qt::MatchContains));
        // Makes sure the choice took effect before anything is pressed; otherwise the checks below
        // would concern the wrong stick.
        QVERIFY(window().current && window().current->disk_number() == 3);
        agree(code);
        press(code);
        wait_idle();
        const QString asked = dialogs_->texts(QStringLiteral("question")).first();
        // The blank after the number keeps "Disk 30" from passing for disk 3.
        QVERIFY2(asked.contains(QStringLiteral("Disk 3 ")), qPrintable(asked));
        QVERIFY(asked.contains(QStringLiteral("SanDisk Cruzer Blade")));
        QVERIFY(asked.contains(QStringLiteral("14.9 GB")));
        QVERIFY(asked.contains(QStringLiteral("FIXTURE-3")));
        QVERIFY(asked.contains(other_.path()));
        // The other stick's path must be absent, so the question can't be read as covering both.
        QVERIFY(!asked.contains(stick_.path()));
        const QList<platform::FormatRequest> runs = h_->backend->format_requests();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().target.number, 3);
        QCOMPARE(runs.first().target.serial, QStringLiteral("FIXTURE-3"));
        // The refresh after the format keeps the stick that was formatted chosen.
        QTRY_COMPARE_WITH_TIMEOUT(window().status_message->text(), QStringLiteral("جاهز"), 5000);
        // Looked at once the status reports ready, because the refresh rebuilds the list and could
        // have fallen back to the first stick.
        QVERIFY(window().current && window().current->disk_number() == 3);
        QCOMPARE(window().current->drive(), other_.path());
    }

    // The stick is swapped for another of the model while the question is open: the run
    // refuses it, and nothing reaches the disk.
    void a_stick_swapped_under_the_question_is_refused() {
        open();
        bool wrote = false;
        // Captures a local by reference, so the run has to end before this function returns;
        // wait_idle() below sees to that.
        h_->backend->format_run = [&wrote](const platform::FormatRequest&,
                                           const platform::FormatWatch&) {
            wrote = true;
            return platform::DiskOutcome::success();
        };
        // Only the serial changes, while number, model and size stay the same. The request was
        // confirmed for FIXTURE-2 and the disk list now says ANOTHER, so the serial alone can give
        // the swap away.
        dialogs_->at_question = [this]() {
            platform::DiskList now = h_->backend->disk_list();
            now.first().serial = QStringLiteral("ANOTHER");
            h_->backend->disks_override = now;
        };
        agree(QStringLiteral("quick"));
        press(QStringLiteral("quick"));
        wait_idle();
        QCOMPARE(dialogs_->texts(QStringLiteral("warning")), QStringList{kSafety});
        // The refusal has to come before the run's own work, not after it.
        QVERIFY(!wrote);
    }

    void no_safe_disk_asks_nothing_data() {
        QTest::addColumn<bool>("boot");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("warning");
        // A volume is chosen here but lies on the boot disk, which gives the safety message; with
        // no volume at all, the person is told that no suitable disk was found.
        QTest::newRow("the selected volume's disk is the boot disk") << true << true << kSafety;
        QTest::newRow("no volume selected")
            << false << false << QStringLiteral("تعذر تحديد قرص USB آمن للعملية.");
    }
    void no_safe_disk_asks_nothing() {
        QFETCH(bool, boot);
        QFETCH(bool, selected);
        QFETCH(QString, warning);
        open(false, boot);
        if (!selected) {
            // Clears the choice after opening, when the fixture's volume would otherwise be the
            // current one.
            window().current.reset();
        }
        press(QStringLiteral("secure"));
        // A single warning and nothing else: the disk is judged before the question, so the person
        // is never asked to confirm a wipe that can't go ahead.
        QCOMPARE(dialogs_->shown.size(), 1);
        QCOMPARE(dialogs_->shown.first().kind, QStringLiteral("warning"));
        QCOMPARE(dialogs_->shown.first().text, warning);
        QVERIFY(!window()._format_busy);
    }

    void progress_and_stop() {
        open();
        h_->backend->format_progress = true;
        h_->backend->format_run = [this](const platform::FormatRequest&,
                                         const platform::FormatWatch& watch) {
            // 256 MB of 1024 MB is a quarter, which the bar shows as 250, that is, in thousandths.
            // The products are computed as int: 1024 * 1024 * 1024 still fits, while a total twice
            // as large would overflow.
            watch.progress(256 * 1024 * 1024, 1024 * 1024 * 1024);
            gate_.release();  // the window may look now
            // Runs until the watch reports the stop, so reaching idle below shows that the click
            // got through to the run.
            while (!watch.cancelled()) {
                QThread::msleep(10);
            }
            return platform::DiskOutcome::failure(platform::DiskError::Cancelled,
                                                  QStringLiteral("CANCELLED"));
        };
        agree(QStringLiteral("secure"));
        press(QStringLiteral("secure"));
        // Blocks without turning the event loop. The reported amount may therefore not have
        // reached the widgets yet, which is why the value and the status text are waited for,
        // while the bar's presence is checked at once.
        QVERIFY(gate_.tryAcquire(1, 10000));
        QProgressBar* bar = format_progress(window());
        // isHidden() asks about the widget's own state, so the result does not depend on whether
        // its parents are on screen.
        QVERIFY(bar != nullptr && !bar->isHidden());
        QVERIFY(bar->maximum() > 0);  // a bar that fills, not a busy bar
        QTRY_COMPARE(bar->value(), 250);
        QTRY_VERIFY(window().status_message->text().contains(QStringLiteral("256.0 MB")));
        QPushButton* stop = testing_support::named<QPushButton>(window(), "format_cancel_btn");
        QVERIFY(stop != nullptr && !stop->isHidden());
        stop->click();
        wait_idle();
        QVERIFY(bar->isHidden() && stop->isHidden());
        QVERIFY(all_enabled());
        // A stopped erase leaves the stick unusable until it is formatted again, and the closing
        // message has to say that it has no file system.
        QVERIFY2(dialogs_->shown.last().text.contains(QStringLiteral("بلا نظام ملفات")),
                 qPrintable(dialogs_->shown.last().text));
    }
};

// Widgets need a QApplication, unlike the text-only outcome tests.
QTEST_MAIN(TestFormatWindow)
#include "test_format_window.moc"
