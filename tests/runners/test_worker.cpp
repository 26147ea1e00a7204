// One function on one thread: exactly one of done and failed, then finished.
#include <QSignalSpy>
#include <QtTest>

#include "platform/error.h"
#include "engine/worker.h"

class TestWorker : public QObject {
    Q_OBJECT

  private slots:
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
        connect(&worker, &engine::Worker::done, this, [&order]() { order << "done"; });
        connect(&worker, &engine::Worker::failed, this, [&order]() { order << "failed"; });
        connect(&worker, &QThread::finished, this, [&order]() { order << "finished"; });
        QSignalSpy done(&worker, &engine::Worker::done);
        QSignalSpy failed(&worker, &engine::Worker::failed);
        worker.start();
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
};

QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
