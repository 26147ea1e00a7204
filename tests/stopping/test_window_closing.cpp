// Closing the window while work runs: the person is asked; "no" keeps window and work, "yes"
// stops the work on its threads and closes at once, without a box for the stopped work.
#include <QLabel>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "engine/cancel_flag.h"
#include "engine/worker.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

namespace {

using Harness = testing_support::WindowHarness<>;

const QString kStopQuestion = QStringLiteral(
    "ما زال عمل يجري في الخلفية (نسخ أو بحث أو فحص). هل تريد إيقافه "
    "وإغلاق البرنامج؟");

// Work that runs until it is asked to stop, as the copy and scan loops do.
struct EndlessWork {
    QSemaphore started;
    std::atomic<int> steps{0};

    void start_in(ui::ClassicFull& w, bool* done_called) {
        w.run_worker(
            [this]() -> QVariant {
                started.release();
                for (;;) {
                    engine::check_cancel();
                    ++steps;
                    QThread::msleep(2);
                }
            },
            [done_called](const QVariant&) { *done_called = true; });
        started.acquire();
    }
};

}  // namespace

class TestWindowClosing : public QObject {
    Q_OBJECT

  private slots:
    void nothing_running_closes_without_asking() {
        Harness h;
        ui::ClassicFull& w = h.open();
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(h.dialogs->shown.isEmpty());
    }

    void answer_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("keep working") << false;
        QTest::newRow("stop and close") << true;
    }

    void answer() {
        QFETCH(bool, stop);
        Harness h;
        ui::ClassicFull& w = h.open();
        EndlessWork work;
        bool done_called = false;
        work.start_in(w, &done_called);
        h.dialogs->question_answers.enqueue(stop);

        QCOMPARE(w.close(), stop);
        QCOMPARE(h.dialogs->texts("question"), QStringList{kStopQuestion});
        QCOMPARE(w.isVisible(), !stop);
        if (!stop) {
            QCOMPARE(w.workers.size(), 1);
            const int before = work.steps;
            QTRY_VERIFY(work.steps > before);  // still working
            // Stopped for the test's own end, as a second close would.
            h.dialogs->question_answers.enqueue(true);
            QVERIFY(w.close());
        }
        QVERIFY(w.workers.isEmpty());
        // The stopped work's end reaches nobody: no warning, no error status.
        QTest::qWait(50);
        QCOMPARE(h.dialogs->texts("warning"), QStringList());
        QVERIFY(!done_called);
        QVERIFY(w.status_message->text() != QStringLiteral("حدث خطأ"));
    }

    // The question's default answer keeps the work: closing by Enter loses nothing.
    void default_answer_keeps_working() {
        Harness h;
        ui::ClassicFull& w = h.open();
        EndlessWork work;
        bool done_called = false;
        work.start_in(w, &done_called);
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(w.workers.size(), 1);
        w.stop_workers();
        QVERIFY(w.workers.isEmpty());
    }

    // A format cut off half way ruins the stick: while one runs the window stays open.
    void format_running_keeps_the_window() {
        Harness h;
        ui::ClassicFull& w = h.open();
        w._format_busy = true;
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(h.dialogs->texts("warning"),
                 QStringList{QStringLiteral(
                     "تهيئة USB جارية ولا يمكن إيقافها. انتظر حتى تنتهي ثم أغلق البرنامج.")});
        QVERIFY(h.dialogs->texts("question").isEmpty());
        w._format_busy = false;
    }
};

QTEST_MAIN(TestWindowClosing)
#include "test_window_closing.moc"
