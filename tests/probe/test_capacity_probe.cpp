/*
 * Runs the capacity probe, its journal and the full write-and-read test against counterfeit sticks
 * held in memory, where the true end is known and the whole store can be hashed before and after.
 * A run gets a FakeStick and a request; its result is checked directly or turned into a verdict.
 * The crash tests cut a run short by an exception and hand the journal it left to the replay.
 * Journals live under one temporary folder, so each run needs a name of its own.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "engine/capacity_verdict.h"
#include "platform/capacity_probe.h"
#include "platform/full_capacity_test.h"
#include "tests/probe/fake_stick.h"

// Test data columns travel in QVariant, so these types must be declared to the meta-type system,
// at global scope, before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(FakeStick::Kind)
Q_DECLARE_METATYPE(platform::ProbeBlock)
Q_DECLARE_METATYPE(platform::CapacityProbeResult)

namespace {

// Typed as qint64 so that 64 * kMiB fits a qint64 column as it is; QtTest checks a row value's
// type against its column and does not convert a plain int.
constexpr qint64 kMiB = 1024 * 1024;

enum Moment { FirstWrite, MidWay, PuttingBack };

QByteArray sha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace

class CapacityProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The journal's folder is not made here: the probe has to create it, nested folders too, as a
    // row name such as "wraps at 1/8" puts a slash in the path.
    platform::CapacityProbeRequest request(const QString& name) const {
        platform::CapacityProbeRequest r;
        r.journal_path = dir_.filePath(name + QStringLiteral("/probe.journal"));
        r.device = QStringLiteral("/dev/sdz");
        r.serial = QStringLiteral("FAKE01");
        r.tag = QByteArray("0123456789abcdef");
        return r;
    }

  private slots:
    void finds_the_real_end_and_puts_every_block_back_data() {
        QTest::addColumn<FakeStick::Kind>("kind");
        QTest::addColumn<qint64>("claimed");
        QTest::addColumn<qint64>("real");
        QTest::addColumn<platform::ProbeBlock>("end");
        // Where the first address past the real end lands, or -1 if nothing wraps. With 8 MiB
        // kept, byte 8 MiB lands on 8 MiB % 8 MiB = 0.
        QTest::addColumn<qint64>("onto");
        QTest::newRow("honest") << FakeStick::Honest << 64 * kMiB << 64 * kMiB
                                << platform::ProbeBlock::Good << qint64(-1);
        QTest::newRow("wraps at 1/8") << FakeStick::Wraps << 64 * kMiB << 8 * kMiB
                                      << platform::ProbeBlock::Wrapped << qint64(0);
        // Below the spacing of the first samples, which all land on byte 0.
        QTest::newRow("wraps at 64 KiB") << FakeStick::Wraps << 64 * kMiB << 64 * qint64(1024)
                                         << platform::ProbeBlock::Wrapped << qint64(0);
        // Not a power of two, and a claimed size that is not one either.
        QTest::newRow("drops past an odd end")
            << FakeStick::Drops << 60 * kMiB + 12288 << 5 * kMiB + 12288
            << platform::ProbeBlock::Lost << qint64(-1);
        // An I/O error past 24 MiB is the end being looked for, not a failed probe: ok must still
        // be true.
        QTest::newRow("refuses past the end") << FakeStick::Refuses << 64 * kMiB << 24 * kMiB
                                              << platform::ProbeBlock::Unreadable << qint64(-1);
    }
    void finds_the_real_end_and_puts_every_block_back() {
        QFETCH(FakeStick::Kind, kind);
        QFETCH(qint64, claimed);
        QFETCH(qint64, real);
        QFETCH(platform::ProbeBlock, end);
        QFETCH(qint64, onto);
        FakeStick stick(kind, claimed, real);
        // On a wrapping stick two addresses share one byte of the store. A block saved after its
        // twin was overwritten would bring test data back, and this hash would show it.
        const QByteArray before = sha(stick.store);
        const platform::CapacityProbeRequest r =
            request(QString::fromLatin1(QTest::currentDataTag()));
        const platform::CapacityProbeResult result = platform::run_capacity_probe(stick, r, {});
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.claimed, claimed);
        QCOMPARE(result.usable, real);
        QCOMPARE(result.end, end);
        QCOMPARE(result.wraps_onto, onto);
        QVERIFY(result.restored);
        QCOMPARE(sha(stick.store), before);
        QVERIFY(!QFile::exists(r.journal_path));
        // Quick: a few hundred blocks, not the stick.
        QVERIFY(result.blocks_written < 1000);
    }

    // A stop is not a failure: error stays empty, and the saved blocks go back before the journal
    // is removed.
    void stop_mid_way_puts_every_block_back() {
        FakeStick stick(FakeStick::Wraps, 64 * kMiB, 8 * kMiB);
        const QByteArray before = sha(stick.store);
        std::atomic<bool> stop{false};
        platform::FormatWatch watch;
        watch.cancel = &stop;
        watch.progress = [&stop](qint64 done, qint64) {
            // The match is exact, so the test relies on a progress call with done at 10, at a
            // point where blocks have already been saved.
            if (done == 10) {
                stop = true;
            }
        };
        const platform::CapacityProbeRequest r = request(QStringLiteral("stop"));
        const platform::CapacityProbeResult result = platform::run_capacity_probe(stick, r, watch);
        QVERIFY(result.cancelled);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(result.restored);
        QVERIFY(result.blocks_saved > 0);
        QCOMPARE(sha(stick.store), before);
        QVERIFY(!QFile::exists(r.journal_path));
        QCOMPARE(engine::capacity_verdict(result).result_line, QStringLiteral("result\tstopped"));
    }

    // The power goes after n writes; the journal left behind puts the stick back as it was.
    void journal_replay_after_a_crash_data() {
        QTest::addColumn<int>("moment");
        QTest::newRow("first write") << int(FirstWrite);
        QTest::newRow("mid-way") << int(MidWay);
        QTest::newRow("while putting back") << int(PuttingBack);
    }
    void journal_replay_after_a_crash() {
        QFETCH(int, moment);
        platform::CapacityProbeResult clean;
        {
            FakeStick dry(FakeStick::Wraps, 64 * kMiB, 8 * kMiB);
            clean =
                platform::run_capacity_probe(dry, request(QStringLiteral("dry%1").arg(moment)), {});
            QVERIFY(clean.ok);
        }
        // FakeStick throws once its write count reaches this number, so 0 cuts the first write
        // before a byte changes. With, say, 100 test writes and 60 saved blocks, mid-way is 50 and
        // putting back is 100 + 30 = 130. The last relies on restoring writes coming after the
        // test writes and not being counted in blocks_written.
        const int crash_after = moment == FirstWrite ? 0
                                : moment == MidWay   ? clean.blocks_written / 2
                                                   : clean.blocks_written + clean.blocks_saved / 2;
        FakeStick stick(FakeStick::Wraps, 64 * kMiB, 8 * kMiB);
        const QByteArray before = sha(stick.store);
        stick.crash_after = crash_after;
        const platform::CapacityProbeRequest r = request(QStringLiteral("crash%1").arg(moment));
        // The count stays at the limit after the throw, so any further write throws as well:
        // nothing can be put back on the way out, and only the journal is left.
        QVERIFY_THROWS_EXCEPTION(FakeStick::PowerCut, platform::run_capacity_probe(stick, r, {}));
        const platform::ProbeJournalInfo info = platform::read_probe_journal(r.journal_path);
        // Even when the very first write is cut, the journal must be readable and hold a block, so
        // a block has to be saved before it is overwritten.
        QVERIFY(info.valid);
        QCOMPARE(info.device, r.device);
        QCOMPARE(info.serial, r.serial);
        QCOMPARE(info.claimed, 64 * kMiB);
        QVERIFY(info.blocks > 0);
        // Power is back: without this the first restoring write of the replay would throw again.
        stick.crash_after = -1;
        QCOMPARE(platform::replay_probe_journal(r.journal_path, stick), QString());
        QCOMPARE(sha(stick.store), before);
        QVERIFY(!QFile::exists(r.journal_path));
    }

    // Blocks saved from one stick would destroy data on another, so the replay must return an
    // error, write nothing and keep the journal for the stick it belongs to.
    void journal_of_another_size_is_refused() {
        FakeStick stick(FakeStick::Wraps, 64 * kMiB, 8 * kMiB);
        stick.crash_after = 20;
        const platform::CapacityProbeRequest r = request(QStringLiteral("other"));
        QVERIFY_THROWS_EXCEPTION(FakeStick::PowerCut, platform::run_capacity_probe(stick, r, {}));
        FakeStick other(FakeStick::Honest, 32 * kMiB, 32 * kMiB);
        const QByteArray before = sha(other.store);
        QVERIFY(!platform::replay_probe_journal(r.journal_path, other).isEmpty());
        QCOMPARE(sha(other.store), before);
        QVERIFY(QFile::exists(r.journal_path));
    }

    // A journal may hold the only copy of blocks from an interrupted run. The probe must refuse to
    // start while a file is at its path, even one that is no real journal, as here.
    void a_pending_journal_is_never_replaced() {
        FakeStick stick(FakeStick::Honest, 8 * kMiB, 8 * kMiB);
        const platform::CapacityProbeRequest r = request(QStringLiteral("pending"));
        QVERIFY(QDir().mkpath(QFileInfo(r.journal_path).absolutePath()));
        QFile f(r.journal_path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("earlier") == 7);
        f.close();
        const QByteArray before = sha(stick.store);
        const platform::CapacityProbeResult result = platform::run_capacity_probe(stick, r, {});
        QVERIFY(!result.ok);
        QCOMPARE(result.blocks_written, 0);
        QCOMPARE(sha(stick.store), before);
        QFile again(r.journal_path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("earlier"));
    }

    // Every block written, then read back: the map names where the reads show what.
    void full_test_maps_the_stick_data() {
        QTest::addColumn<FakeStick::Kind>("kind");
        QTest::addColumn<qint64>("real");
        QTest::addColumn<QStringList>("map");
        QTest::addColumn<QString>("kind_word");
        const qint64 c = 16 * kMiB;
        QTest::newRow("honest") << FakeStick::Honest << c
                                << QStringList{QStringLiteral("range\t0\t16777216\tgood")}
                                << QStringLiteral("honest");
        // All 16 MiB are written before the reading starts, so on a 2 MiB store the last 2 MiB
        // win. Reads at 0, 2, ... 12 MiB show the data meant for 14 MiB = 14680064. Here onto is
        // the address whose data is found, and each stretch is its own range because the match
        // starts over every 2 MiB.
        QStringList wrapped;
        for (qint64 at = 0; at < 14 * kMiB; at += 2 * kMiB) {
            wrapped << QStringLiteral("range\t%1\t2097152\twraps\tonto=14680064").arg(at);
        }
        wrapped << QStringLiteral("range\t14680064\t2097152\tgood");
        QTest::newRow("wraps at 1/8")
            << FakeStick::Wraps << 2 * kMiB << wrapped << QStringLiteral("fake");
        // The end lies one 4096-byte block into a 1 MiB chunk, so the map must be exact to the
        // block: 5 * 1048576 + 4096 = 5246976, which leaves 16777216 - 5246976 = 11530240 bytes
        // that read as zeros.
        QTest::newRow("drops past the end")
            << FakeStick::Drops << 5 * kMiB + 4096
            << QStringList{QStringLiteral("range\t0\t5246976\tgood"),
                           QStringLiteral("range\t5246976\t11530240\tchanged")}
            << QStringLiteral("fake");
        // Writes past 3 MiB are refused too, and that must not end the run: the remaining 13631488
        // bytes are mapped and ok is still expected.
        QTest::newRow("refuses past the end")
            << FakeStick::Refuses << 3 * kMiB
            << QStringList{QStringLiteral("range\t0\t3145728\tgood"),
                           QStringLiteral("range\t3145728\t13631488\tunreadable")}
            << QStringLiteral("fake");
    }
    void full_test_maps_the_stick() {
        QFETCH(FakeStick::Kind, kind);
        QFETCH(qint64, real);
        QFETCH(QStringList, map);
        QFETCH(QString, kind_word);
        FakeStick stick(kind, 16 * kMiB, real);
        platform::FullCapacityTestRequest request;
        request.tag = QByteArray("fedcba9876543210");
        request.chunk_bytes = kMiB;
        qint64 last_done = 0;
        platform::FormatWatch watch;
        watch.progress = [&last_done](qint64 done, qint64 total) {
            // A failing QVERIFY returns from the lambda only: the test is marked as failed, but
            // the run goes on.
            QVERIFY(done >= last_done && done <= total);
            last_done = done;
        };
        const platform::FullCapacityTestResult r =
            platform::run_full_capacity_test(stick, request, watch);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Progress covers both passes: 16 MiB written plus 16 MiB read.
        QCOMPARE(last_done, 32 * kMiB);
        QCOMPARE(engine::full_test_map_lines(r), map);
        QCOMPARE(engine::full_test_verdict(r).result_line.section(QLatin1Char('\t'), 1, 1),
                 kind_word);
        QVERIFY(r.write_bytes_per_second > 0 && r.read_bytes_per_second > 0);
    }

    // Each row stores a copy of r as it stands, so r is changed step by step and fields that are
    // not set again carry over.
    void verdict_data() {
        QTest::addColumn<platform::CapacityProbeResult>("result");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("line");
        platform::CapacityProbeResult r;
        r.ok = r.restored = true;
        r.claimed = r.usable = 64000000000;
        QTest::newRow("honest") << r << QStringLiteral("This stick holds the 64.0 GB it reports.")
                                << QStringLiteral(
                                       "result\thonest\tusable=64000000000\tclaimed=64000000000");
        // The text uses decimal units, 7400000000 / 10^9 = 7.4 GB, while the result line keeps the
        // exact bytes.
        r.usable = 7400000000;
        r.end = platform::ProbeBlock::Wrapped;
        r.wraps_onto = 0;
        QTest::newRow("wraps")
            << r
            << QStringLiteral(
                   "This stick holds about 7.4 GB, not the 64.0 GB it reports. Writes "
                   "past 7.4 GB land on byte 0 (addresses wrap).")
            << QStringLiteral(
                   "result\tfake\tusable=7400000000\tclaimed=64000000000\tend=wraps\tonto=0");
        // wraps_onto is still 0 from the row above, yet the line must have no onto field, as that
        // belongs to a wrap.
        r.end = platform::ProbeBlock::Lost;
        r.usable = 999950000;
        QTest::newRow("vanishes")
            << r
            << QStringLiteral(
                   "This stick holds about 1.0 GB, not the 64.0 GB it reports. Writes "
                   "past 1.0 GB vanish.")
            << QStringLiteral("result\tfake\tusable=999950000\tclaimed=64000000000\tend=vanishes");
        r = platform::CapacityProbeResult();
        r.error = QStringLiteral("restore write at byte 0: Input/output error");
        // Saved blocks without restored being set call for the added sentence about the next
        // start.
        r.blocks_saved = 3;
        QTest::newRow("failed before putting back")
            << r
            << QStringLiteral(
                   "The capacity probe failed: restore write at byte 0: Input/output "
                   "error Not every saved block is back yet; the next start puts "
                   "them back.")
            << QStringLiteral("result\tfailed");
    }
    void verdict() {
        QFETCH(platform::CapacityProbeResult, result);
        QFETCH(QString, english);
        QFETCH(QString, line);
        const engine::CapacityVerdict v = engine::capacity_verdict(result);
        QCOMPARE(v.english, english);
        QCOMPARE(v.result_line, line);
        QVERIFY(!v.arabic.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CapacityProbeTest)
#include "test_capacity_probe.moc"
