// zelm-fat32 restore as a real process, fed by zelm-fat32 scan through a pipe, and by
// hand-made rows for the per-row errors; exit codes and the summary line.
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <stdexcept>

#include "restore_fixtures.h"
#include "tests/support/mtools_volume.h"

namespace {

// Runs the built command-line tool in child processes and checks its exit code, output rows,
// stderr and the files it writes. initTestCase builds one image, deletes four files from it and
// keeps the originals' bytes, the scan's rows and the image's hash. The other tests read that
// shared state and work on copies or other images when they need different data. Rows reach
// restore either from a second process through a pipe or as bytes handed to run_tool. Tests that
// restore use their own folders under tmp_, because files already in a folder change the names a
// later run picks.
const QString kTool = QStringLiteral(ZELM_BINARY_DIR "/app/zelm-fat32");

// code stays -1 when the process did not start or crashed, so it cannot match an expected exit
// code of 0, 1 or 2.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
    // Drops just the one empty piece behind the final newline: "a\nb\n" gives two lines and no
    // output gives none. A blank line in the middle is kept and so would break a comparison.
    QList<QByteArray> lines() const {
        QList<QByteArray> l = out.split('\n');
        if (!l.isEmpty() && l.back().isEmpty()) {
            l.removeLast();
        }
        return l;
    }
};

// Starts from the parent's environment, so PATH still leads the shell test to grep, and replaces
// only these two variables.
QProcessEnvironment child_env() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("MTOOLS_SKIP_CHECK", "1");
    return env;
}

Run run_tool(const QStringList& args, const QByteArray& input = {},
             const QString& input_file = {}) {
    QProcess p;
    p.setProcessEnvironment(child_env());
    // The redirection has to be in place before start(). When a file is given, input is ignored,
    // since there is no write channel to feed.
    if (!input_file.isEmpty()) {
        p.setStandardInputFile(input_file);
    }
    p.start(kTool, args);
    Run r;
    if (!p.waitForStarted()) {
        return r;
    }
    if (input_file.isEmpty()) {
        p.write(input);
        // Closing the channel gives the tool end of file once the pending input is written; a
        // reader of standard input would otherwise wait for more until the timeout.
        p.closeWriteChannel();
    }
    p.waitForFinished(120000);
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// scan SOURCE | restore SOURCE --out DIR, as two processes joined by a pipe.
Run scan_into_restore(const QString& source, const QString& out, int* scan_code) {
    QProcess scan;
    QProcess restore;
    scan.setProcessEnvironment(child_env());
    restore.setProcessEnvironment(child_env());
    // The pipe must be joined before either process starts. From then on the scan's output goes to
    // restore and cannot be read here, which is why only its exit code is handed back.
    scan.setStandardOutputProcess(&restore);
    restore.start(kTool, {"restore", source, "--out", out});
    scan.start(kTool, {"scan", source});
    scan.waitForFinished(120000);
    restore.waitForFinished(120000);
    *scan_code = scan.exitCode();
    Run r;
    r.code = restore.exitStatus() == QProcess::NormalExit ? restore.exitCode() : -1;
    r.out = restore.readAllStandardOutput();
    r.err = restore.readAllStandardError();
    return r;
}

// Deletion in FAT overwrites the first byte of the name, so restored_name has "_" in its place:
// /FILE.TXT comes back as _ILE.TXT.
struct Original {
    QString dest;
    QString restored_name;
    QByteArray bytes;
};

}  // namespace

class RestoreCliTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void scan_piped_into_restore();
    void grep_between_scan_and_restore();
    void row_errors_are_reported_in_order();
    void cut_image_reports_incomplete();
    void restores_from_a_block_device();
    void rows_of_another_disk_are_refused();
    void whole_run_failures_data();
    void whole_run_failures();

  private:
    void check_restored(const QList<QByteArray>& lines, const QString& out);

    QTemporaryDir tmp_;
    std::optional<MtoolsVolume> image_;
    // Taken after the deletions, so a later difference means that a scan or a restore wrote to its
    // source.
    QByteArray image_hash_;
    QList<Original> originals_;
    QByteArray scan_output_;
};

void RestoreCliTest::initTestCase() {
    QVERIFY2(QFileInfo(kTool).isExecutable(), qPrintable(kTool));
    // With 512-byte clusters the sizes take 20, 489, 152 and 2 clusters. The 513-byte file has a
    // single byte in its second cluster, which catches a length rounded to whole clusters. Tests
    // pick entries by index, so the order matters.
    originals_ = {{"/FILE.TXT", "_ILE.TXT", restore_test::pattern(10000, 1)},
                  {"/DCIM/IMG_0001.JPG", "_MG_0001.JPG", restore_test::pattern(250000, 2)},
                  {"/DCIM/IMG_0002.JPG", "_MG_0002.JPG", restore_test::pattern(77777, 3)},
                  {"/NOTES.DOC", "_OTES.DOC", restore_test::pattern(513, 4)}};
    try {
        image_.emplace(tmp_.filePath("stick.img"), MtoolsVolume::Options{512, 1, 40, 0});
        image_->make_dir("/DCIM");
        for (const Original& o : originals_) {
            image_->put(o.bytes, o.dest);
        }
        // Deleting in a second pass keeps a later put from taking the directory slot or the
        // clusters of a file already deleted.
        for (const Original& o : originals_) {
            image_->delete_files({o.dest});
        }
    } catch (const std::runtime_error& e) {
        QFAIL(e.what());
    }
    image_hash_ = restore_test::sha256_of_file(image_->image());
    const Run scan = run_tool({"scan", image_->image()});
    QCOMPARE(scan.code, 0);
    scan_output_ = scan.out;
    // One newline per row, so this demands exactly one row for each deleted file before other
    // tests build on the output.
    QCOMPARE(scan.out.count('\n'), originals_.size());
}

// Every line names a restored file, in scan order, with the bytes written before mdel.
void RestoreCliTest::check_restored(const QList<QByteArray>& lines, const QString& out) {
    // trimmed() removes the final newline, which would otherwise add an empty last row. The result
    // must have one line more than the scan, for the summary. A failing check returns from this
    // helper only, and the calling test runs on.
    const QList<QByteArray> scanned = scan_output_.trimmed().split('\n');
    QCOMPARE(lines.size(), scanned.size() + 1);
    for (qsizetype i = 0; i < scanned.size(); ++i) {
        const QString name = QString::fromUtf8(scanned[i].split('\t').at(1));
        // Matches by name and not by index, since the scan's order need not be that of originals_.
        // The scanned "?ILE.TXT" loses its first character and becomes "_ILE.TXT".
        const auto o = std::find_if(originals_.begin(), originals_.end(), [&](const Original& x) {
            return "_" + name.mid(1) == x.restored_name;
        });
        QVERIFY(o != originals_.end());
        QCOMPARE(lines[i], (out + "/" + o->restored_name + "\tcomplete").toUtf8());
        QCOMPARE(restore_test::read_file(out + "/" + o->restored_name), o->bytes);
    }
    QCOMPARE(lines.back(), QByteArray("restored: 4, incomplete: 0, errors: 0"));
}

void RestoreCliTest::scan_piped_into_restore() {
    const QString out = tmp_.filePath("piped");
    int scan_code = -1;
    const Run r = scan_into_restore(image_->image(), out, &scan_code);
    QCOMPARE(scan_code, 0);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    check_restored(r.lines(), out);

    // A second run restores under free names and never replaces the first files.
    const Run again = scan_into_restore(image_->image(), out, &scan_code);
    QCOMPARE(again.code, 0);
    QVERIFY(again.lines().contains((out + "/_ILE_1.TXT\tcomplete").toUtf8()));
    // Four files from each run: eight in all shows that the second run added files and replaced
    // none.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 2 * originals_.size());
    QCOMPARE(restore_test::sha256_of_file(image_->image()), image_hash_);
}

void RestoreCliTest::grep_between_scan_and_restore() {
    const QString out = tmp_.filePath("jpg");
    QProcess sh;
    sh.setProcessEnvironment(child_env());
    // sh -c assigns the arguments behind the script to $0, $1 and $2, and the quotes keep a path
    // with spaces whole. The pipeline's exit code is that of restore, its last command, so a
    // failing scan would show only in the lines below.
    sh.start("sh", {"-c", "\"$0\" scan \"$1\" | grep JPG | \"$0\" restore \"$1\" --out \"$2\"",
                    kTool, image_->image(), out});
    QVERIFY(sh.waitForFinished(120000));
    QCOMPARE(sh.exitCode(), 0);
    const QList<QByteArray> lines = sh.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.back(), QByteArray("restored: 2, incomplete: 0, errors: 0"));
    QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"_MG_0001.JPG", "_MG_0002.JPG"}));
    QCOMPARE(restore_test::read_file(out + "/_MG_0001.JPG"), originals_[1].bytes);
}

void RestoreCliTest::row_errors_are_reported_in_order() {
    QByteArray good;
    for (const QByteArray& line : scan_output_.split('\n')) {
        // Takes the row of FILE.TXT from the real scan, so each broken row below differs from a
        // valid one in a single respect.
        if (line.contains("\t?ILE.TXT\t")) {
            good = line;
        }
    }
    QList<QByteArray> f = good.split('\t');
    // Also catches a row that was not found: an empty line splits into one field, not six.
    QVERIFY(f.size() == 6);
    // Swaps only the sixth field, the source metadata, and leaves the name and the other fields
    // valid.
    const auto with_source = [&](const QByteArray& source) {
        QList<QByteArray> g = f;
        g[5] = source;
        return g.join('\t');
    };
    const QString meta = QString::fromUtf8(f[5]);
    const QByteArray cluster0 =
        QString(meta).replace(QRegularExpression("cluster=\\d+"), "cluster=0").toUtf8();
    const QByteArray other_offset = QString(meta).replace("offset=0", "offset=4096").toUtf8();
    const QByteArray no_spf = QString(meta).replace(QRegularExpression("\\|spf=\\d+"), "").toUtf8();
    const QByteArray bad_bps = QString(meta).replace("bps=512", "bps=abc").toUtf8();

    QList<QByteArray> bad_escape = f;
    bad_escape[1] = "?ILE\\q.TXT";
    // The 70000 added bytes take the line over the limit of 65536 that the expected message names.
    const QByteArray long_line = good + QByteArray(70000, 'x');
    // Twelve lines go in. The empty one and the one of spaces give no output, so ten rows and the
    // summary come back. The last row ends in "\r\n" and must still be recognised as the first
    // row's data.
    const QByteArray input = good + "\n" + "\n" + "   \n" + "only\tthree\tfields\n" +
                             bad_escape.join('\t') + "\n" + long_line + "\n" +
                             with_source("Windows") + "\n" + with_source(bad_bps) + "\n" +
                             with_source(no_spf) + "\n" + with_source(cluster0) + "\n" +
                             with_source(other_offset) + "\n" + good + "\r\n";
    const QString out = tmp_.filePath("errors");
    // The explicit --offset 0 is what the row with offset=4096 is checked against. Refused rows do
    // not make the run fail: the exit code stays 0.
    const Run r = run_tool({"restore", image_->image(), "--out", out, "--offset", "0"}, input);
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.lines();
    // Listed in input order: one restored file, eight errors, one skipped row. Adding an input row
    // means adding its line here and changing the summary's counts.
    const QList<QByteArray> want = {
        (out + "/_ILE.TXT\tcomplete").toUtf8(),
        "\terror\tسطر غير صالح: المتوقع ستة حقول مفصولة بعلامة جدولة، أو سبعة مع التقدير.",
        "\terror\tسطر غير صالح: شرطة مائلة عكسية لا تبدأ تسلسلًا معروفًا.",
        "\terror\tسطر أطول من 65536 بايت.", "\terror\tمصدر غير قابل للنسخ المباشر",
        "\terror\tقيمة ليست عددًا صحيحًا في بيانات FAT: invalid integer for bps: 'abc'",
        "\terror\tمفتاح ناقص في بيانات FAT: spf",
        "\terror\tالعنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور.",
        "\terror\tالإزاحة في البيانات الوصفية (4096) لا تطابق --offset (0).",
        // The same data again in one run: named, not written twice.
        "\tskipped\t" + QString::fromUtf8("بيانات هذا الصف مسترجعة من قبل في: ").toUtf8() +
            (out + "/_ILE.TXT").toUtf8(),
        "restored: 1, incomplete: 0, errors: 8, skipped: 1"};
    QCOMPARE(lines, want);
    // Refused rows leave nothing behind: only the good row wrote a file.
    QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"_ILE.TXT"}));
    QCOMPARE(restore_test::read_file(out + "/_ILE.TXT"), originals_[0].bytes);
}

void RestoreCliTest::cut_image_reports_incomplete() {
    // The image ends inside the last file's data; the scan rows still come from the whole
    // image, read beforehand.
    const QString cut = tmp_.filePath("cut.img");
    QFile::remove(cut);
    QVERIFY(QFile::copy(image_->image(), cut));
    QByteArray rows;
    qint64 cut_at = 0;
    for (const QByteArray& line : scan_output_.split('\n')) {
        if (line.contains("?MG_0001.JPG")) {
            rows = line + "\n";
            const QRegularExpressionMatch m =
                QRegularExpression("cluster=(\\d+)").match(QString::fromUtf8(line));
            // spc 1, reserved 32, two FATs: data region from the boot sector's geometry.
            const QRegularExpressionMatch spf =
                QRegularExpression("spf=(\\d+)").match(QString::fromUtf8(line));
            // With spf=600, for example, the data region starts at (32 + 1200) * 512 = 630784.
            const qint64 data = (32 + 2 * spf.captured(1).toLongLong()) * 512;
            // Cluster numbers start at 2, hence the subtraction. With that start, cluster=22 lies
            // at 630784 + 20 * 512 = 641024 and the cut at 741024. As 100000 is 195 clusters and
            // 160 bytes, the image ends inside a cluster.
            cut_at = data + (m.captured(1).toLongLong() - 2) * 512 + 100000;
        }
    }
    // Still 0 if no row matched, in which case the resize would empty the copy.
    QVERIFY(cut_at > 0);
    QVERIFY(QFile::resize(cut, cut_at));
    const QString out = tmp_.filePath("cut-out");
    const Run r = run_tool({"restore", cut, "--out", out}, rows);
    QCOMPARE(r.code, 0);
    // An incomplete file counts under both restored and incomplete.
    QCOMPARE(r.lines(), (QList<QByteArray>{(out + "/_MG_0001.JPG\tincomplete").toUtf8(),
                                           "restored: 1, incomplete: 1, errors: 0"}));
    QCOMPARE(restore_test::read_file(out + "/_MG_0001.JPG"), originals_[1].bytes.left(100000));
}

void RestoreCliTest::restores_from_a_block_device() {
    QString loop;
    // Attaching a loop device usually needs root, so a failure here skips the test instead of
    // failing it.
    try {
        loop = MtoolsVolume::run("losetup", {"--find", "--show", "--read-only", image_->image()})
                   .trimmed();
    } catch (const std::runtime_error& e) {
        QSKIP(qPrintable("no loop device: " + QString::fromLocal8Bit(e.what()).trimmed()));
    }
    // Detaches on every way out, also when a failed check returns early. It is set up only after
    // losetup succeeded, so loop holds a device name.
    const auto detach = qScopeGuard([&] { QProcess::execute("losetup", {"-d", loop}); });
    const QString out = tmp_.filePath("loop-out");
    int scan_code = -1;
    const Run r = scan_into_restore(loop, out, &scan_code);
    QCOMPARE(scan_code, 0);
    QCOMPARE(r.code, 0);
    check_restored(r.lines(), out);
}

void RestoreCliTest::rows_of_another_disk_are_refused() {
    // The rows name the stick's geometry; the source given is another FAT32 volume (as a
    // stale disk number opens another disk after a re-plug), which holds files too.
    const QString other_image = tmp_.filePath("other.img");
    try {
        // 64 MiB against the stick's 40, so the two volumes differ in geometry although both have
        // 512-byte clusters and start at offset 0.
        MtoolsVolume other(other_image, MtoolsVolume::Options{512, 1, 64, 0});
        other.put(restore_test::pattern(300000, 9), "/OTHER.BIN");
    } catch (const std::runtime_error& e) {
        QFAIL(e.what());
    }
    const QByteArray other_hash = restore_test::sha256_of_file(other_image);
    const QString out = tmp_.filePath("other-out");
    const Run r = run_tool({"restore", other_image, "--out", out}, scan_output_);
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.lines();
    QCOMPARE(lines.size(), originals_.size() + 1);
    for (qsizetype i = 0; i < originals_.size(); ++i) {
        // Only the start of the message is compared; what follows it is left open and shown on
        // failure.
        QVERIFY2(lines[i].startsWith("\terror\tBoot Sector عند الإزاحة 0 لا يطابق بنية الصف"),
                 lines[i].constData());
    }
    QCOMPARE(lines.back(), QByteArray("restored: 0, incomplete: 0, errors: 4"));
    // A folder that does not exist lists as empty too, so this holds whether or not the run
    // created it.
    QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
    QCOMPARE(restore_test::sha256_of_file(other_image), other_hash);
}

void RestoreCliTest::whole_run_failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("stdin_is_folder");
    QTest::addColumn<int>("code");

    // whole_run_failures puts the real paths in for @IMG@, @TMP@ and the lone "d". Code 2 stands
    // for a wrong command line, code 1 for a source or standard input that cannot be used.
    const QString img = QStringLiteral("@IMG@");
    QTest::newRow("no arguments") << QStringList{"restore"} << false << 2;
    QTest::newRow("no --out") << QStringList{"restore", img} << false << 2;
    QTest::newRow("--out without folder") << QStringList{"restore", img, "--out"} << false << 2;
    QTest::newRow("no source") << QStringList{"restore", "--out", "d"} << false << 2;
    QTest::newRow("two sources") << QStringList{"restore", img, img, "--out", "d"} << false << 2;
    QTest::newRow("unknown option")
        << QStringList{"restore", img, "--out", "d", "--force"} << false << 2;
    QTest::newRow("offset not a number")
        << QStringList{"restore", img, "--out", "d", "--offset", "1M"} << false << 2;
    QTest::newRow("negative offset")
        << QStringList{"restore", img, "--out", "d", "--offset", "-512"} << false << 2;
    QTest::newRow("source missing")
        << QStringList{"restore", "@TMP@/missing.img", "--out", "d"} << false << 1;
    QTest::newRow("source is a FIFO")
        << QStringList{"restore", "@TMP@/source.fifo", "--out", "d"} << false << 1;
    QTest::newRow("source is a directory")
        << QStringList{"restore", "@TMP@", "--out", "d"} << false << 1;
    QTest::newRow("standard input unreadable")
        << QStringList{"restore", img, "--out", "d"} << true << 1;
}

void RestoreCliTest::whole_run_failures() {
    QFETCH(QStringList, args);
    QFETCH(bool, stdin_is_folder);
    QFETCH(int, code);

    const QString fifo = tmp_.filePath("source.fifo");
    // The folder is shared by all data rows and mkfifo fails on an existing path, so only the
    // first row creates it. Nothing writes to the FIFO: a plain blocking open for reading would
    // hang until the timeout.
    QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    for (QString& a : args) {
        a.replace("@IMG@", image_->image()).replace("@TMP@", tmp_.path());
        if (a == "d") {
            a = tmp_.filePath("failed-run");
        }
    }
    // The rows are valid ones from the scan, so a failure comes from the arguments, the source or
    // the standard input. A folder as standard input can be opened but not read.
    const Run r =
        run_tool(args, QByteArray(scan_output_), stdin_is_folder ? tmp_.path() : QString());
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
    if (code == 2) {
        QCOMPARE(r.err, QByteArray("usage: zelm-fat32 restore SOURCE --out DIR [--offset BYTES] "
                                   "[--allow-same-disk]\n"));
        QCOMPARE(r.out, QByteArray());
    }
    // "incomplete" contains "complete", so this rules out both kinds of result line.
    QVERIFY(!r.out.contains("complete"));
    // All data rows share this path, so a folder left by one would also fail those after it.
    QVERIFY(!QFileInfo::exists(tmp_.filePath("failed-run")));
}

QTEST_GUILESS_MAIN(RestoreCliTest)
#include "test_restore_cli.moc"
