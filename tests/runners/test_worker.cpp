// One function on one thread: exactly one of done and failed, then finished.
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include "platform/error.h"
#include "engine/worker.h"

// Runs small functions through engine::Worker and checks which signals come out, in what order,
// and how far a cancel request reaches. Each worker has its own thread, so a test first waits for
// the outcome and then judges what the signal spies recorded. Semaphores fix the order between
// test and worker where timing would matter. Locals that the work captures by reference are
// declared before the worker, so they outlive it.
class TestWorker : public QObject {
    Q_OBJECT

  private slots:
    // An empty message marks a row that must end in done. With "returns a value" the work returns
    // 42 and done has to carry 42; with "raises std exception" failed has to carry "bad geometry".
    void outcome_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("returns nothing") << 0 << QVariant() << QString();
        QTest::newRow("returns a value") << 1 << QVariant(42) << QString();
        QTest::newRow("raises engine error") << 2 << QVariant() << QStringLiteral("تعذر");
        QTest::newRow("raises std exception") << 3 << QVariant() << QStringLiteral("bad geometry");
    }

    void outcome() {
        QFETCH(int, kind);
        QFETCH(QVariant, result);
        QFETCH(QString, message);
        engine::Worker worker([kind]() -> QVariant {
            switch (kind) {
                case 1:
                    return 42;
                case 2:
                    throw platform::Error(QStringLiteral("تعذر"));
                case 3:
                    throw std::runtime_error("bad geometry");
                default:
                    return {};
            }
        });
        QStringList order;
        // With this as the context object the lambdas run on the test's thread, so order needs no
        // lock.
        connect(&worker, &engine::Worker::done, this, [&order]() { order << "done"; });
        connect(&worker, &engine::Worker::failed, this, [&order]() { order << "failed"; });
        connect(&worker, &QThread::finished, this, [&order]() { order << "finished"; });
        QSignalSpy done(&worker, &engine::Worker::done);
        QSignalSpy failed(&worker, &engine::Worker::failed);
        worker.start();
        // Two entries are one outcome plus finished. The macro runs the event loop while it waits,
        // which queued signals need to arrive.
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order.last(), QStringLiteral("finished"));
        if (message.isEmpty()) {
            QCOMPARE(done.size(), 1);
            QCOMPARE(failed.size(), 0);
            QCOMPARE(done.first().first().value<QVariant>(), result);
        } else {
            QCOMPARE(done.size(), 0);
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().toString(), message);
        }
        QVERIFY(worker.wait(5000));
    }

    // A stop request reaches the loops of the work on the worker's thread, passes through
    // the work's own handlers for failures, and ends the run as failed with its own text.
    void cancel_stops_the_loops() {
        QSemaphore running;
        QStringList swallowed;
        engine::Worker worker([&running, &swallowed]() -> QVariant {
            running.release();
            for (;;) {
                try {
                    // The request has to leave this try block as something other than a
                    // std::exception. Caught below, it would land in swallowed and the loop would
                    // go on.
                    engine::check_cancel();
                } catch (const std::exception& e) {
                    swallowed << QString::fromUtf8(e.what());
                }
                QThread::msleep(2);
            }
        });
        QSignalSpy done(&worker, &engine::Worker::done);
        QSignalSpy failed(&worker, &engine::Worker::failed);
        worker.start();
        // Holds the test until the work has begun, so the next check looks at a running worker.
        running.acquire();
        QVERIFY(!worker.cancelled());
        worker.cancel();
        QVERIFY(worker.cancelled());
        QVERIFY(worker.wait(10000));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.first().first().toString(), engine::cancelled_text());
        QVERIFY(swallowed.isEmpty());
    }

    // The request belongs to one worker: another one, and the thread outside any worker,
    // go on.
    void cancel_is_per_worker() {
        engine::Worker stopped([]() -> QVariant {
            for (;;) {
                engine::check_cancel();
                QThread::msleep(2);
            }
        });
        QSemaphore may_end;
        engine::Worker other([&may_end]() -> QVariant {
            // Keeps this worker alive until the other has been stopped, so its own check comes
            // after that request took effect.
            may_end.acquire();
            engine::check_cancel();
            return 7;
        });
        QSignalSpy other_done(&other, &engine::Worker::done);
        // Cancelled before it starts: the request must survive start(), or the endless loop
        // outlasts the wait.
        stopped.cancel();
        stopped.start();
        other.start();
        QVERIFY(stopped.wait(10000));
        engine::check_cancel();  // this thread runs no worker: never stopped
        may_end.release();
        QVERIFY(other.wait(10000));
        QTRY_COMPARE(other_done.size(), 1);
        QCOMPARE(other_done.first().first().value<QVariant>(), QVariant(7));
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
