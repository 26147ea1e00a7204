// A copy from a disk with bad sectors: each unreadable block is tried once more, then
// written as zeros; the file is kept under its name, counted as copied and reported with
// the number of bytes lost. The disk is a FUSE view that fails reads in given ranges.
#include <QtTest>

#include "engine/file_copy.h"
#include "engine/recovery_copy.h"
#include "tests/support/failing_files_mount.h"
#include "tests/support/fixture_backend.h"
#include "tree_fixture.h"

using files_test::read_file;
using files_test::write_file;

namespace {

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char((x >> 24) | 1);  // never 0, so a zeroed byte shows
    }
    return bytes;
}

}  // namespace

class CopyReadErrorsTest : public QObject {
    Q_OBJECT
  private slots:
    void bad_blocks_become_zeros_data();
    void bad_blocks_become_zeros();
};

void CopyReadErrorsTest::bad_blocks_become_zeros_data() {
    QTest::addColumn<bool>("portable");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("bad");   // "start:length" in the file
    QTest::addColumn<QStringList>("lost");  // "start:length" written as zeros
    for (const bool portable : {false, true}) {
        const char* kind = portable ? "portable" : "native";
        const qint64 big = (5 << 20) + 1000;
        QTest::addRow("%s: one bad sector near the end of a large file", kind)
            << portable << big << QStringList{QString::number(big - 9000) + ":512"}
            << QStringList{QString::number((big - 9000) / 4096 * 4096) + ":4096"};
        QTest::addRow("%s: a range across two blocks", kind)
            << portable << qint64(100000) << QStringList{"8190:10"} << QStringList{"4096:8192"};
        QTest::addRow("%s: the last, partial block", kind)
            << portable << qint64(10000) << QStringList{"9000:1"} << QStringList{"8192:1808"};
        QTest::addRow("%s: two places", kind)
            << portable << qint64(3 << 20) << QStringList{"0:1", "2097152:4097"}
            << QStringList{"0:4096", "2097152:8192"};
    }
}

void CopyReadErrorsTest::bad_blocks_become_zeros() {
    QFETCH(bool, portable);
    QFETCH(qint64, size);
    QFETCH(QStringList, bad);
    QFETCH(QStringList, lost);
    QTemporaryDir scratch;
    const QString disk = scratch.filePath(QStringLiteral("disk"));
    const QByteArray content = pattern(size);
    write_file(disk + QStringLiteral("/DCIM/VIDEO.MP4"), content);
    QStringList failing_ranges;
    for (const QString& range : bad) {
        failing_ranges << QStringLiteral("DCIM/VIDEO.MP4:") + range;
    }
    const QString stick = scratch.filePath(QStringLiteral("stick"));
    const FailingFilesMount mount(disk, stick, failing_ranges);
    if (!mount.unavailable().isEmpty()) {
        QSKIP(qPrintable(mount.unavailable()));
    }
    const QString source = stick + QStringLiteral("/DCIM/VIDEO.MP4");
    QVERIFY(read_file(source).size() < content.size());  // the stick really fails
    const QString dest = scratch.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dest));

    QByteArray expected = content;
    qint64 lost_bytes = 0;
    for (const QString& range : lost) {
        const qint64 start = range.section(QLatin1Char(':'), 0, 0).toLongLong();
        const qint64 length = range.section(QLatin1Char(':'), 1, 1).toLongLong();
        expected.replace(start, length, QByteArray(length, '\0'));
        lost_bytes += length;
    }
    const engine::CopyReport report = portable ? engine::copy_file_into_portable(source, dest)
                                               : engine::copy_file_into(source, dest);
    QCOMPARE(report.outcome, engine::CopyOutcome::Copied);
    QCOMPARE(report.unreadable_bytes, lost_bytes);
    QCOMPARE(report.target, dest + QStringLiteral("/VIDEO.MP4"));
    QVERIFY(read_file(report.target) == expected);

    if (portable) {
        return;
    }
    // The run reports it as copied, with an entry naming the loss; the Recovery copy counts
    // it as copied and to be checked, with a note naming the loss.
    const QString again = scratch.filePath(QStringLiteral("again"));
    QVERIFY(QDir().mkpath(again));
    const engine::CopyResult run = engine::copy_files(QStringList{source}, again);
    QCOMPARE(run.copied, 1);
    QCOMPARE(run.errors, QStringList{source + QStringLiteral(": ") +
                                     engine::unreadable_bytes_text(lost_bytes)});
    testing_support::FixtureBackend machine;
    const engine::RecoveryCopyResult recovered = engine::copy_recovery_rows(
        machine,
        {{QStringLiteral("موجود"), QStringLiteral("VIDEO.MP4"), QStringLiteral(".mp4"), QString(),
          source, QStringLiteral("Windows")}},
        again);
    QCOMPARE(recovered.copied, 1);
    QCOMPARE(recovered.needs_checking, 1);
    QCOMPARE(recovered.errors, QStringList());
    QCOMPARE(recovered.notes, QStringList{QStringLiteral("VIDEO.MP4: ") +
                                          engine::unreadable_bytes_text(lost_bytes)});
    QVERIFY(read_file(again + QStringLiteral("/VIDEO_1.MP4")) == expected);
}

QTEST_GUILESS_MAIN(CopyReadErrorsTest)
#include "test_copy_read_errors.moc"
