// The two PowerShell runners against a stand-in PowerShell: a real child process that records
// its arguments and answers from files (bytes for both streams, an exit code, a wait). On
// Linux it is a shell script on PATH; on Windows (and under Wine) the MinGW-built
// tests/windows/ps_standin.cpp, so quoting, decoding, exit codes and the time-out kill go
// through the Windows process API.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/worker.h"
#include "platform/error.h"
#include "platform/ps_runner.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
const char kStandInName[] = "powershell.exe";
#else
// The name is also the file name that find_powershell must return once it has fallen back to PATH,
// so the last test builds its expected path from it.
const char kStandInName[] = "powershell";
// Each argument is written with a NUL after it, so line ends inside a script survive the log. The
// pid goes out before any output or wait, which lets a test find the child while it still runs.
// The wait uses exec: sleep takes over the shell's pid, so the recorded pid is that of the waiting
// process, and the exit_code file is not reached in that case. Without ZELM_FAKE_PS_DIR the script
// does nothing and exits with 0.
const char kStandIn[] =
    "#!/bin/sh\n"
    "d=$ZELM_FAKE_PS_DIR\n"
    "[ -n \"$d\" ] || exit 0\n"
    ": > \"$d/args.log\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args.log\"; done\n"
    "echo $$ > \"$d/pid\"\n"
    "[ ! -f \"$d/stdout\" ] || cat \"$d/stdout\"\n"
    "[ ! -f \"$d/stderr\" ] || cat \"$d/stderr\" >&2\n"
    "[ ! -f \"$d/sleep\" ] || exec sleep \"$(cat \"$d/sleep\")\"\n"
    "[ ! -f \"$d/exit_code\" ] || exit \"$(cat \"$d/exit_code\")\"\n";
#endif

// Opened without the Text flag, so CR LF and invalid bytes reach the disk unchanged on Windows
// too. Existing content is truncated. A failed check marks the running test as failed but returns
// only from this helper.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The stand-in at path: a copy of the MinGW program on Windows, the script elsewhere.
void install_stand_in(const QString& path) {
#ifdef Q_OS_WIN
    // QFile::copy refuses to overwrite, so a file already at path has to go first.
    QFile::remove(path);
    QVERIFY2(QFile::copy(QStringLiteral(ZELM_PS_STANDIN), path), ZELM_PS_STANDIN);
#else
    write_file(path, kStandIn);
    // A newly written file has no execute permission, and without it the script could not be
    // started as a program.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
#endif
}

// On Windows a wait of zero milliseconds times out only while the process has not ended; a pid
// that cannot be opened counts as not running. On Linux the /proc entry stays until the parent has
// collected the exit status, so a child that was killed but not waited for still counts as
// running.
bool process_running(qint64 pid) {
#ifdef Q_OS_WIN
    std::unique_ptr<void, decltype(&CloseHandle)> process(
        OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)), &CloseHandle);
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
#else
    return QFile::exists(QStringLiteral("/proc/") + QString::number(pid));
#endif
}

}  // namespace

// A test writes the child's answer with answer(), calls one of the runners through run(), then
// compares the result or what the child recorded in the same folder. The environment set up in
// initTestCase is shared by all tests, so a test that changes PATH, SystemRoot or WINDIR has to
// put it back for the next one.
class TestPsRunners : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    QByteArray saved_path_;

    QString answer_dir() const { return dir_.filePath(QStringLiteral("answer")); }
    QString bin_dir() const { return dir_.filePath(QStringLiteral("bin")); }

    // The next run's answer; everything of the last one is gone.
    void answer(const QByteArray& out, const QByteArray& err = {}, int exit_code = 0,
                int sleep_seconds = 0) {
        // This also removes args.log and pid, so recorded_args() and recorded_pid() cannot pick up
        // what an earlier run left behind.
        QDir(answer_dir()).removeRecursively();
        QVERIFY(QDir().mkpath(answer_dir()));
        write_file(answer_dir() + QStringLiteral("/stdout"), out);
        write_file(answer_dir() + QStringLiteral("/stderr"), err);
        write_file(answer_dir() + QStringLiteral("/exit_code"), QByteArray::number(exit_code));
        // The script looks only at whether the sleep file exists, so no wait means no file.
        if (sleep_seconds > 0) {
            write_file(answer_dir() + QStringLiteral("/sleep"), QByteArray::number(sleep_seconds));
        }
    }

    // Gives the arguments in the order the child received them, or an empty list when no child has
    // written a log.
    QStringList recorded_args() const {
        QFile f(answer_dir() + QStringLiteral("/args.log"));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList args;
        // A log of "a", NUL, "b", NUL splits into "a", "b" and an empty part, and the last one is
        // dropped below. An empty argument in the middle is kept, since it has its own NUL.
        for (const QByteArray& part : f.readAll().split('\0')) {
            args << QString::fromUtf8(part);
        }
        args.removeLast();  // after the final NUL
        return args;
    }

    // Returns 0 while the file is missing or still empty, so callers can poll until the value is
    // above 0. Trimming removes the line end that echo adds.
    qint64 recorded_pid() const {
        QFile f(answer_dir() + QStringLiteral("/pid"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    // The rows labelled "enumeration" pass legacy as true and those labelled "engine" pass false.
    // The timeout is in seconds.
    static platform::PsResult run(bool legacy, const QString& script, int timeout) {
        return legacy ? legacy_engine::run_ps(script, timeout)
                      : engine_v220::run_ps(script, timeout);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir().mkpath(bin_dir()));
        install_stand_in(QDir(bin_dir()).filePath(QLatin1String(kStandInName)));
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", QDir::toNativeSeparators(bin_dir()).toUtf8() +
                            QDir::listSeparator().toLatin1() + saved_path_);
        qputenv("ZELM_FAKE_PS_DIR", QDir::toNativeSeparators(answer_dir()).toUtf8());
        // With SystemRoot unset and WINDIR naming a folder that is never created, the search under
        // the system folder finds nothing and both runners go on to PATH. Otherwise a Windows
        // machine would run its own PowerShell.
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
    }

    void cleanupTestCase() { qputenv("PATH", saved_path_); }

    void argument_lists_data() {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        const QString script = QStringLiteral("echo 'it''s' \"$(x)\"; exit 0");
        // What the Windows command line quoting must carry: quotes, backslashes before a
        // quote and at the end, line ends, text outside ASCII.
        const QString hard = QStringLiteral(
            "Write-Output \"a \\\"b\\\\\" 'c d'\r\n$x = 'C:\\Temp\\'\n\u0645\u0644\u0641 \\\\");
        const QStringList engine_args = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"};
        // Both lists end in -Command, and the script follows as one single argument. The lists are
        // compared whole, so a script split at a space or quote would show up as extra entries.
        const QStringList enumeration_args = {"-NoLogo",          "-NoProfile", "-NonInteractive",
                                              "-ExecutionPolicy", "Bypass",     "-Command"};
        // The script reaches PowerShell whole, after the line that makes its output UTF-8.
        const QString first = platform::utf8_output_preamble();
        QTest::newRow("engine") << false << script << (engine_args + QStringList{first + script});
        QTest::newRow("enumeration")
            << true << script << (enumeration_args + QStringList{first + script});
        QTest::newRow("engine quotes, backslashes, lines")
            << false << hard << (engine_args + QStringList{first + hard});
        QTest::newRow("enumeration quotes, backslashes, lines")
            << true << hard << (enumeration_args + QStringList{first + hard});
        // Even an empty script gives -Command a value: the preamble alone.
        QTest::newRow("engine empty script")
            << false << QString() << (engine_args + QStringList{first});
    }

    void argument_lists() {
        QFETCH(bool, legacy);
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        // Only the arguments matter here, so the child prints nothing and exits with 0.
        answer({});
        run(legacy, script, 10);
        QCOMPARE(recorded_args(), expected);
    }

    void output_decoding_data() {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QByteArray>("child_out");
        QTest::addColumn<QByteArray>("child_err");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The same bytes go through both runners in this row and the next. Each turns CR LF into
        // LF, but the engine keeps the leading space and the final line end, while the enumeration
        // runner trims both ends of both streams: " a\r\nb\r\n" becomes " a\nb\n" for one and
        // "a\nb" for the other.
        QTest::newRow("engine CR LF untrimmed")
            << false << QByteArray(" a\r\nb\r\n") << QByteArray("e1\r\n") << 0 << " a\nb\n"
            << "e1\n";
        QTest::newRow("enumeration CR LF trimmed")
            << true << QByteArray(" a\r\nb\r\n") << QByteArray("e1\r\n") << 0 << "a\nb"
            << "e1";
        // A CR with no LF after it is a line end as well, so "x\ry\r" becomes two lines.
        QTest::newRow("engine lone CR")
            << false << QByteArray("x\ry\r") << QByteArray() << 0 << "x\ny\n"
            << "";
        QTest::newRow("enumeration lone CR")
            << true << QByteArray("x\ry\r") << QByteArray() << 0 << "x\ny"
            << "";
        // The bytes FF and FE can never occur in UTF-8, and each becomes its own U+FFFD. The valid
        // pair D8 A8 after them still decodes to U+0628, so one bad byte does not spoil the rest.
        QTest::newRow("invalid UTF-8 replaced")
            << false << QByteArray("ok\xff\xfe \xd8\xa8") << QByteArray() << 0
            << QStringLiteral("ok\uFFFD\uFFFD \u0628") << "";
        // A non-zero exit is an ordinary result and not an exception: the code and the text of
        // both streams come back to the caller.
        QTest::newRow("engine non-zero exit")
            << false << QByteArray("partial\n") << QByteArray("Get-Disk : denied\n") << 7
            << "partial\n"
            << "Get-Disk : denied\n";
        QTest::newRow("enumeration non-zero exit")
            << true << QByteArray("partial\r\n") << QByteArray("Get-Disk : denied\r\n") << 7
            << "partial"
            << "Get-Disk : denied";
        QTest::newRow("engine exit code 1 after a terminating error")
            << false << QByteArray() << QByteArray("Stop\r\n") << 1 << ""
            << "Stop\n";
    }

    void output_decoding() {
        QFETCH(bool, legacy);
        QFETCH(QByteArray, child_out);
        QFETCH(QByteArray, child_err);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        answer(child_out, child_err, exit_code);
        const platform::PsResult result = run(legacy, QStringLiteral("Get-Disk"), 10);
        QCOMPARE(result.exit_code, exit_code);
        QCOMPARE(result.out, out);
        QCOMPARE(result.err, err);
    }

    void time_out_stops_the_child_data() {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("engine") << false;
        QTest::newRow("enumeration") << true;
    }

    void time_out_stops_the_child() {
        QFETCH(bool, legacy);
        // The child prints a line first and then waits 30 seconds against a limit of 1, so output
        // that has already arrived must not count as the end of the run.
        answer("started\r\n", {}, 0, 30);
        try {
            run(legacy, QStringLiteral("Start-Sleep 30"), 1);
            QFAIL("a time-out must not give a result");
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), QStringLiteral("PowerShell command timed out after 1 seconds."));
        }
        const qint64 pid = recorded_pid();
        // This has to come first: with a pid of 0 the check below would pass without having looked
        // at a real process.
        QVERIFY(pid > 0);
        // Checked once, without retrying, so the runner must have finished stopping the child
        // before it throws.
        QVERIFY2(!process_running(pid), "the timed-out child is still running");
    }

    // Work asked to stop (the window closing) kills a running script at once instead of
    // waiting for it or for its time-out.
    void stop_request_kills_the_child_data() { time_out_stops_the_child_data(); }

    void stop_request_kills_the_child() {
        QFETCH(bool, legacy);
        // The child waits 300 seconds and the runner allows 600, while the test gives the worker
        // 30. Neither the script's end nor the time-out can therefore explain a worker that stops
        // in time.
        answer({}, {}, 0, 300);
        // The text is returned only if run() comes back normally, which would raise done instead
        // of the expected failed.
        engine::Worker worker([legacy]() -> QVariant {
            run(legacy, QStringLiteral("Start-Sleep 300"), 600);
            return QStringLiteral("finished");
        });
        // Both spies are attached before the start, so a signal raised early is still counted.
        QSignalSpy done(&worker, &engine::Worker::done);
        QSignalSpy failed(&worker, &engine::Worker::failed);
        worker.start();
        // Cancelling waits until the child has written its pid. An earlier cancel could end the
        // work before there was a process to kill.
        QTRY_VERIFY(recorded_pid() > 0);
        const qint64 pid = recorded_pid();
        worker.cancel();
        QVERIFY2(worker.wait(30000), "the stopped script is still waited for");
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.first().first().toString(), engine::cancelled_text());
        QVERIFY2(!process_running(pid), "the stopped child is still running");
    }

    void find_powershell_candidates_data() {
        QTest::addColumn<QString>("system_root");
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("expected_error");
        // A null QString stands for a variable that is not set at all. The rows together fix the
        // order: SystemRoot, then WINDIR, then C:\Windows.
        QTest::newRow("WINDIR used when SystemRoot unset")
            << QString() << QStringLiteral("D:\\Win")
            << QStringLiteral(
                   "PowerShell was not found. Expected Windows PowerShell at: "
                   "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
        QTest::newRow("SystemRoot wins")
            << QStringLiteral("E:\\Sys") << QStringLiteral("D:\\Win")
            << QStringLiteral(
                   "PowerShell was not found. Expected Windows PowerShell at: "
                   "E:\\Sys\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
        QTest::newRow("both unset")
            << QString() << QString()
            << QStringLiteral(
                   "PowerShell was not found. Expected Windows PowerShell at: "
                   "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    }

    // With no PowerShell on PATH the error names the first candidate; the engine runner
    // falls back to the bare name and reports the system's start failure.
    void find_powershell_candidates() {
        QFETCH(QString, system_root);
        QFETCH(QString, windir);
        QFETCH(QString, expected_error);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        system_root.isNull() ? qunsetenv("SystemRoot")
                             : qputenv("SystemRoot", system_root.toUtf8());
        windir.isNull() ? qunsetenv("WINDIR") : qputenv("WINDIR", windir.toUtf8());
        QString error;
        try {
            legacy_engine::find_powershell();
        } catch (const platform::Error& e) {
            error = e.text();
        }
        QString engine_error;
        try {
            engine_v220::run_ps(QStringLiteral("exit 0"), 5);
        } catch (const platform::Error& e) {
            engine_error = e.text();
        }
        // Asked while the changed variables are still in place, since the answer depends on them.
        const QString chosen = engine_v220::ps_exe();
        qputenv("PATH", path);
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
        QCOMPARE(error, expected_error);
        // The engine's first candidate is the same system folder's PowerShell; where a
        // Windows has PowerShell there, it is chosen and runs.
        const QString first = expected_error.section(QStringLiteral("at: "), 1);
        if (QFileInfo::exists(first)) {
            QCOMPARE(chosen, first);
            return;
        }
        QVERIFY2(!engine_error.isEmpty(), "the engine runner must fail to start");
        QCOMPARE(chosen, QStringLiteral("powershell.exe"));
    }

    // A PowerShell under the system folder comes before the one on PATH, for both runners.
    void find_powershell_prefers_system_folder() {
        const QString root = dir_.filePath(QStringLiteral("win"));
        const QString exe =
            root + QStringLiteral("/System32/WindowsPowerShell/v1.0/powershell.exe");
        QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath()));
        install_stand_in(exe);
        qputenv("SystemRoot", root.toUtf8());
        QCOMPARE(legacy_engine::find_powershell(), exe);
        QCOMPARE(engine_v220::ps_exe(), exe);
        // WINDIR still names the folder that does not exist, so the next search has only PATH
        // left. This also restores the state that initTestCase set up.
        qunsetenv("SystemRoot");
        QCOMPARE(legacy_engine::find_powershell(),
                 QDir(bin_dir()).filePath(QLatin1String(kStandInName)));
    }
};

// Runs with a QCoreApplication, so the tests have an event loop but need no display.
QTEST_GUILESS_MAIN(TestPsRunners)
#include "test_ps_runners.moc"
