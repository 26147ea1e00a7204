// The two PowerShell runners against a stand-in `powershell` on PATH: a real child process
// that records its arguments and runs the script text as shell code.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/worker.h"
#include "platform/error.h"
#include "platform/ps_runner.h"

namespace {

const char kStandIn[] =
    "#!/bin/sh\n"
    ": > \"$ZELM_FAKE_PS_LOG\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$ZELM_FAKE_PS_LOG\"; done\n"
    "for last; do :; done\n"
    "exec /bin/sh -c \"$last\"\n";

void write_executable(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

class TestPsRunners : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    QByteArray saved_path_;

    QString log_path() const { return dir_.filePath(QStringLiteral("args.log")); }
    QString bin_dir() const { return dir_.filePath(QStringLiteral("bin")); }

    QStringList recorded_args() const {
        QFile f(log_path());
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList args;
        for (const QByteArray& part : f.readAll().split('\0')) {
            args << QString::fromUtf8(part);
        }
        args.removeLast();  // after the final NUL
        return args;
    }

    static platform::PsResult run(bool legacy, const QString& script, int timeout) {
        return legacy ? legacy_engine::run_ps(script, timeout)
                      : engine_v220::run_ps(script, timeout);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir().mkpath(bin_dir()));
        write_executable(bin_dir() + QStringLiteral("/powershell"), kStandIn);
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", bin_dir().toUtf8() + ':' + saved_path_);
        qputenv("ZELM_FAKE_PS_LOG", log_path().toUtf8());
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
    }

    void cleanupTestCase() { qputenv("PATH", saved_path_); }

    void argument_lists_data() {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QStringList>("expected");
        const QString script = QStringLiteral("echo 'it''s' \"$(x)\"; exit 0");
        const QString program = QDir(bin_dir()).filePath(QStringLiteral("powershell"));
        QTest::newRow("engine") << false
                                << QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass",
                                               "-Command", script};
        QTest::newRow("enumeration")
            << true
            << QStringList{
                   "-NoLogo",  "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                   "-Command", script};
    }

    void argument_lists() {
        QFETCH(bool, legacy);
        QFETCH(QStringList, expected);
        run(legacy, expected.last(), 10);
        QCOMPARE(recorded_args(), expected);
    }

    void output_decoding_data() {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString crlf = QStringLiteral("printf ' a\\r\\nb\\r\\n'; printf 'e1\\r\\n' >&2");
        const QString lone_cr = QStringLiteral("printf 'x\\ry\\r'");
        const QString bad_utf8 = QStringLiteral("printf 'ok\\377\\376 \\330\\250'");
        const QString failing =
            QStringLiteral("echo partial; echo 'Get-Disk : denied' >&2; exit 7");
        QTest::newRow("engine CR LF untrimmed") << false << crlf << 0 << " a\nb\n"
                                                << "e1\n";
        QTest::newRow("enumeration CR LF trimmed") << true << crlf << 0 << "a\nb"
                                                   << "e1";
        QTest::newRow("engine lone CR") << false << lone_cr << 0 << "x\ny\n"
                                        << "";
        QTest::newRow("enumeration lone CR") << true << lone_cr << 0 << "x\ny"
                                             << "";
        QTest::newRow("invalid UTF-8 replaced")
            << false << bad_utf8 << 0 << QStringLiteral("ok\uFFFD\uFFFD \u0628") << "";
        QTest::newRow("engine non-zero exit") << false << failing << 7 << "partial\n"
                                              << "Get-Disk : denied\n";
        QTest::newRow("enumeration non-zero exit") << true << failing << 7 << "partial"
                                                   << "Get-Disk : denied";
    }

    void output_decoding() {
        QFETCH(bool, legacy);
        QFETCH(QString, script);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const platform::PsResult result = run(legacy, script, 10);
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
        const QString pid_file = dir_.filePath(QStringLiteral("child.pid"));
        QFile::remove(pid_file);
        const QString script = QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pid_file);
        try {
            run(legacy, script, 1);
            QFAIL("a time-out must not give a result");
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), QStringLiteral("PowerShell command timed out after 1 seconds."));
        }
        QFile f(pid_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pid = f.readAll().trimmed();
        QVERIFY(!pid.isEmpty());
        QVERIFY2(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)),
                 "the timed-out child is still running");
    }

    // Work asked to stop (the window closing) kills a running script at once instead of
    // waiting for it or for its time-out.
    void stop_request_kills_the_child_data() { time_out_stops_the_child_data(); }

    void stop_request_kills_the_child() {
        QFETCH(bool, legacy);
        const QString pid_file = dir_.filePath(QStringLiteral("stopped.pid"));
        QFile::remove(pid_file);
        const QString script = QStringLiteral("echo $$ > '%1'; exec sleep 300").arg(pid_file);
        engine::Worker worker([legacy, script]() -> QVariant {
            run(legacy, script, 600);
            return QStringLiteral("finished");
        });
        QSignalSpy done(&worker, &engine::Worker::done);
        QSignalSpy failed(&worker, &engine::Worker::failed);
        worker.start();
        QTRY_VERIFY(QFileInfo(pid_file).size() > 0);
        QFile f(pid_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pid = f.readAll().trimmed();
        worker.cancel();
        QVERIFY2(worker.wait(30000), "the stopped script is still waited for");
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(done.size(), 0);
        QCOMPARE(failed.first().first().toString(), engine::cancelled_text());
        QVERIFY2(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)),
                 "the stopped child is still running");
    }

    void find_powershell_candidates_data() {
        QTest::addColumn<QString>("system_root");
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("expected_error");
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
        const QString bare = engine_v220::ps_exe();
        qputenv("PATH", path);
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
        QCOMPARE(error, expected_error);
        QVERIFY2(!engine_error.isEmpty(), "the engine runner must fail to start");
        QCOMPARE(bare, QStringLiteral("powershell.exe"));
    }

    // A PowerShell under the system folder comes before the one on PATH.
    void find_powershell_prefers_system_folder() {
        const QString root = dir_.filePath(QStringLiteral("win"));
        const QString exe =
            root + QStringLiteral("/System32/WindowsPowerShell/v1.0/powershell.exe");
        QVERIFY(QDir().mkpath(QFileInfo(exe).absolutePath()));
        write_executable(exe, kStandIn);
        qputenv("SystemRoot", root.toUtf8());
        QCOMPARE(legacy_engine::find_powershell(), exe);
        qunsetenv("SystemRoot");
        QCOMPARE(legacy_engine::find_powershell(),
                 QDir(bin_dir()).filePath(QStringLiteral("powershell")));
    }
};

QTEST_GUILESS_MAIN(TestPsRunners)
#include "test_ps_runners.moc"
