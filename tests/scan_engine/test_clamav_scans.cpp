// ClamAV through the Linux backend: real clamscan runs with a signature file the test
// writes (a made-up marker, no real malware and nothing downloaded), over real folders.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <pwd.h>
#include <unistd.h>
#endif

#include "engine/malware_scan_outcome.h"
#include "platform/clamav.h"
#include "platform/linux_backend.h"

namespace {

// Harmless bytes that only this test's signature knows.
const QByteArray kMarker = "ZELM-SCAN-TEST-MARKER-5e1f0c7a-not-malware";

// Makes the parent folders first, so a test can name a nested path directly. A failed check in
// here ends this helper and not the calling test, though Qt still records the failure. The file is
// closed when f goes out of scope, before a scanner reads it.
void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A body signature (.ndb): name, any file type, any offset, the marker's bytes in hex.
void write_signatures(const QString& folder) {
    // The line begins "ZelmTestMarker:0:*:5a454c4d", where 5a454c4d is "ZELM" in hex. ClamAV takes
    // the format from the .ndb ending, so the file name matters.
    write(folder + QStringLiteral("/zelm-test.ndb"),
          "ZelmTestMarker:0:*:" + kMarker.toHex() + "\n");
}

platform::MalwareScan custom(const QString& root) {
    return {platform::MalwareScan::Kind::Custom, root};
}

}  // namespace

// Drives ClamAV scans from a prepared backend to the parsed outcome, then checks the text helpers
// underneath on their own. initTestCase has to run first, because it writes the signature folder
// that backend() hands to the scanner. The scan tests build their own temporary volume, run
// engine::run_malware_scan and judge exit code, error text and detections together. An empty
// detection list alone could also mean that nothing was read.
class TestClamAvScans : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Empty until initTestCase sets it; it lies inside dir_ and goes away with it.
    QString database_;

    // Returns a new backend each time, so a test that changes a setting such as clamav.home leaves
    // the others as they were.
    platform::LinuxBackend backend() const {
        platform::LinuxBackend b;
        b.clamav.database = database_;
        return b;
    }

  private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, including the tests that only parse text.
        if (QStandardPaths::findExecutable(QStringLiteral("clamscan")).isEmpty()) {
            QSKIP("clamscan is not installed (Debian package clamav); ClamAV scans not run");
        }
        database_ = dir_.filePath(QStringLiteral("signatures"));
        write_signatures(database_);
    }

    void found_files_are_reported_with_their_paths() {
        QTemporaryDir volume;
        // A name with ": " and spaces, as clamscan's report line has them too.
        const QString odd = volume.filePath(QStringLiteral("DCIM/x: y z.jpg.exe"));
        // A hidden folder with another level below it: the scan has to go into both to find this
        // file.
        const QString deep = volume.filePath(QStringLiteral(".hidden/deeper/notes.txt"));
        // The marker sits in the middle here and at the start of the second file. The signature's
        // offset "*" must match both.
        write(odd, "head " + kMarker + " tail");
        write(deep, kMarker);
        write(volume.filePath(QStringLiteral("clean.txt")), "nothing here");
        platform::LinuxBackend b = backend();
        QCOMPARE(b.malware_scanner_name(), QStringLiteral("ClamAV"));
        // An empty problem text means that the scanner is ready to run.
        QCOMPARE(b.malware_scanner_problem(), QString());
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, custom(volume.path()), 600);
        // Threats found is a completed scan.
        QCOMPARE(outcome.result.exit_code, 0);
        QCOMPARE(outcome.detections_error, QString());
        QStringList found;
        for (const engine::ThreatDetection& d : outcome.detections) {
            // ClamAV adds ".UNOFFICIAL" to names from signature files outside its signed
            // databases, so ZelmTestMarker comes back with that ending.
            QCOMPARE(d.name, QStringLiteral("ZelmTestMarker.UNOFFICIAL"));
            found << d.path;
        }
        // The order in which clamscan visits files is not fixed, so both lists are sorted before
        // they are compared.
        found.sort();
        QStringList want{odd, deep};
        want.sort();
        QCOMPARE(found, want);
        // Nothing was moved or deleted.
        QVERIFY(QFileInfo::exists(odd) && QFileInfo::exists(deep));
    }

    void clean_volume_completes_without_detections() {
        QTemporaryDir volume;
        write(volume.filePath(QStringLiteral("a/b.txt")), "plain");
        platform::LinuxBackend b = backend();
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, custom(volume.path()), 600);
        QCOMPARE(outcome.result.exit_code, 0);
        QVERIFY(outcome.detections.isEmpty());
        // Together with the empty list this says that nothing was found, and not that the findings
        // could not be read.
        QCOMPARE(outcome.detections_error, QString());
    }

    void folder_links_are_not_followed() {
        QTemporaryDir volume, outside;
        write(outside.filePath(QStringLiteral("bad.bin")), kMarker);
        // The marker can be reached through this link alone, so a detection would mean that the
        // scan had left the volume.
        QVERIFY(QFile::link(outside.path(), volume.filePath(QStringLiteral("link"))));
        platform::LinuxBackend b = backend();
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, custom(volume.path()), 600);
        QCOMPARE(outcome.result.exit_code, 0);
        QVERIFY(outcome.detections.isEmpty());
    }

    void quick_scan_covers_the_home_folder() {
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("Downloads/tool.exe"));
        write(file, kMarker);
        platform::LinuxBackend b = backend();
        // Replaces the real home folder, which would otherwise be scanned with whatever it holds.
        b.clamav.home = home.path();
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, {platform::MalwareScan::Kind::Quick, QString()}, 600);
        QCOMPARE(outcome.result.exit_code, 0);
        // Checked before the index below: a failed comparison returns from the test, so element 0
        // is not read from an empty list.
        QCOMPARE(outcome.detections.size(), 1);
        QCOMPARE(outcome.detections[0].path, file);
    }

    // Proves the choice of folder through a failure. The user's home does not exist, so the scan
    // ends with code 2 and its error text names the path that was tried.
    void quick_scan_as_root_covers_the_asking_users_home() {
#ifdef Q_OS_LINUX
        // getpwuid returns null for an unknown user and otherwise points to storage that a later
        // call may overwrite. The null check comes first, and the home path is copied into a
        // QString below.
        const passwd* user = ::getpwuid(65534);
        if (::geteuid() != 0 || user == nullptr) {
            QSKIP("not root, or no user 65534; the home of the user behind sudo not checked");
        }
        const QString home = QString::fromLocal8Bit(user->pw_dir);
        if (QFileInfo::exists(home)) {
            QSKIP("user 65534 has a home folder here; not scanned by this test");
        }
        // Started through sudo by that user: the quick scan goes to its home, not root's.
        qputenv("SUDO_UID", "65534");
        platform::LinuxBackend b = backend();
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, {platform::MalwareScan::Kind::Quick, QString()}, 600);
        // Removed before the checks, because a failed check returns at once and would leave the
        // variable set for the tests that follow.
        qunsetenv("SUDO_UID");
        QCOMPARE(outcome.result.exit_code, 2);
        QVERIFY2(outcome.result.err.contains(home), qPrintable(outcome.result.err));
#else
        QSKIP("Linux only");
#endif
    }

    void a_scan_that_cannot_run_is_not_completed() {
        platform::LinuxBackend b = backend();
        // The folder is never created, so clamscan has no target.
        const QString missing = dir_.filePath(QStringLiteral("no-such-volume"));
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, custom(missing), 600);
        // clamscan exits with 0 when nothing is found, 1 when something is and 2 on an error. The
        // outcome turns 1 into 0, as the test with found files shows, but the error code stays
        // visible.
        QCOMPARE(outcome.result.exit_code, 2);
        QVERIFY(!outcome.result.err.isEmpty());
        QVERIFY(outcome.detections.isEmpty());
    }

    void missing_scanner_or_signatures_is_a_warning() {
        // No clamscan on the search path.
        platform::LinuxBackendSettings nothing;
        // Replaces the search path, so the clamscan that initTestCase found on this machine is out
        // of reach here.
        nothing.program_path = {dir_.filePath(QStringLiteral("empty-bin"))};
        platform::LinuxBackend without(nothing);
        QCOMPARE(without.malware_scanner_problem(), platform::clamav_missing_text());
        QVERIFY(platform::clamav_missing_text().contains(QLatin1String("apt install clamav")));
        // Asking for the problem returns a text, but starting a scan regardless has to throw and
        // not give an outcome that looks like a finished scan.
        QVERIFY_THROWS_EXCEPTION(platform::Error,
                                 without.run_malware_scan(custom(dir_.path()), 60));

        // ClamAV's own folder, under a machine root whose folder is still empty.
        const QString root = dir_.filePath(QStringLiteral("machine"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/var/lib/clamav")));
        // The folder now holds a file but no signatures, so a check for a folder with something in
        // it would wrongly report the scanner as ready.
        write(root + QStringLiteral("/var/lib/clamav/freshclam.dat"), "state, not signatures");
        platform::LinuxBackendSettings fresh;
        // The root is put in front of /var/lib/clamav, and the problem text below has to name the
        // resulting path.
        fresh.system_root = root;
        platform::LinuxBackend unfed(fresh);
        // Names a config that does not exist, so a daemon running on the test machine cannot make
        // this backend ready.
        unfed.clamav.clamd_config = dir_.filePath(QStringLiteral("no-clamd.conf"));
        const QString problem = unfed.malware_scanner_problem();
        QCOMPARE(problem,
                 platform::clamav_no_database_text(root + QStringLiteral("/var/lib/clamav")));
        QVERIFY(problem.contains(QLatin1String("freshclam")));

        // A signature folder named for the scans: it is the one that must hold signatures.
        platform::LinuxBackend named;
        named.clamav.database = dir_.filePath(QStringLiteral("empty-signatures"));
        QVERIFY(QDir().mkpath(named.clamav.database));
        QCOMPARE(named.malware_scanner_problem(),
                 platform::clamav_no_database_text(named.clamav.database));
        // The counterpart: the same question with a filled signature folder gives no problem.
        QCOMPARE(backend().malware_scanner_problem(), QString());
    }

    void running_clamd_does_the_scan() {
        const QString clamd = QStandardPaths::findExecutable(QStringLiteral("clamd"));
        if (clamd.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("clamdscan")).isEmpty()) {
            QSKIP(
                "clamd or clamdscan is not installed (Debian packages clamav-daemon, "
                "clamdscan); the daemon path not run");
        }
        // A daemon of the test's own, on its own socket, with the test's signatures only.
        QTemporaryDir run(QStringLiteral("/tmp/zclamd-XXXXXX"));  // a short socket path
        // Unix socket paths are limited to roughly a hundred bytes, which a deep temporary folder
        // could exceed.
        const QString socket = run.filePath(QStringLiteral("clamd.sock"));
        const QString config = run.filePath(QStringLiteral("clamd.conf"));
        // "Foreground yes" keeps clamd as the direct child of this process. Detached, it would
        // escape the terminate and kill calls below.
        write(config, "LocalSocket " + socket.toUtf8() + "\nDatabaseDirectory " +
                          database_.toUtf8() + "\nForeground yes\nLogFile " +
                          run.filePath(QStringLiteral("clamd.log")).toUtf8() + "\n");
        QProcess daemon;
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(clamd, {QStringLiteral("--config-file=") + config});
        QVERIFY(daemon.waitForStarted());
        // The daemon loads its signatures before it answers, so its start alone is not enough. The
        // socket is asked repeatedly for up to 60 seconds.
        const bool up = QTest::qWaitFor([&]() { return platform::clamd_answers(socket); }, 60000);
        if (!up) {
            // Stopped before QFAIL, which returns from the test.
            daemon.kill();
            daemon.waitForFinished();
            QFAIL("clamd did not answer on its socket");
        }

        QTemporaryDir volume;
        const QString file = volume.filePath(QStringLiteral("autorun.inf.exe"));
        write(file, kMarker);
        // Built without backend(), so no signature folder is set and the config's socket is the
        // way to the marker's signature.
        platform::LinuxBackend b;
        b.clamav.clamd_config = config;
        // The daemon has its signatures, whatever ClamAV's own folder holds.
        QCOMPARE(b.malware_scanner_problem(), QString());
        const engine::MalwareScanOutcome outcome =
            engine::run_malware_scan(b, custom(volume.path()), 600);
        // The daemon is stopped before the comparisons, so a failed one does not return while it
        // is still running.
        daemon.terminate();
        daemon.waitForFinished(10000);
        QCOMPARE(outcome.result.exit_code, 0);
        // Only the daemon knows the marker: clamscan would have used ClamAV's own folder.
        QCOMPARE(outcome.detections.size(), 1);
        QCOMPARE(outcome.detections[0].path, file);
        QCOMPARE(outcome.detections[0].name, QStringLiteral("ZelmTestMarker.UNOFFICIAL"));
    }

    void report_lines_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("json");
        QTest::newRow("none") << ""
                              << "";
        // One finding gives a bare object, two give an array and none gives empty text. Readers of
        // this JSON have to accept these three shapes.
        QTest::newRow("one") << "/m/s/a.exe: Win.Trojan.X-1 FOUND\n"
                             << R"({"Path":"/m/s/a.exe","Name":"Win.Trojan.X-1"})";
        // The path itself contains ": ", so the split is at the last one: "/m/a: b: N1 FOUND"
        // gives path "/m/a: b" and name "N1". The OK line and the warning give no entry.
        QTest::newRow("two, other lines between")
            << "LibClamAV Warning: something\n/m/a: b: N1 FOUND\n/m/ok: OK\n/m/c\\d: N2 FOUND\n"
            << R"([{"Path":"/m/a: b","Name":"N1"},{"Path":"/m/c\\d","Name":"N2"}])";
        // The first line has no separator and the second has neither path nor name, so neither may
        // become a detection.
        QTest::newRow("not a report line") << "FOUND\n: FOUND\n"
                                           << "";
    }

    void report_lines() {
        QFETCH(QString, output);
        QFETCH(QString, json);
        QCOMPARE(platform::clamav_detections_json(output), json);
    }

    void arguments_are_a_list() {
        // The target starts with a dash and contains a space, the two things that could turn a
        // path into options or into several arguments.
        const QStringList args = platform::clamscan_arguments(QStringLiteral("-rf /media/u/ST ICK"),
                                                              QStringLiteral("/db"));
        QCOMPARE(args.first(), QStringLiteral("--database=/db"));
        // "--" ends the options, so clamscan takes "-rf /media/u/ST ICK" as a path. As one list
        // element it needs no quoting.
        QCOMPARE(args.mid(args.size() - 2),
                 (QStringList{QStringLiteral("--"), QStringLiteral("-rf /media/u/ST ICK")}));
        // An empty folder drops the option altogether, which leaves clamscan with its default
        // database.
        QVERIFY(!platform::clamscan_arguments(QStringLiteral("/x"), QString())
                     .join(QLatin1Char(' '))
                     .contains(QLatin1String("--database")));
        // The commented line comes first and has to be passed over; a plain search for
        // "LocalSocket" would return /old.
        QCOMPARE(
            platform::clamd_local_socket("# LocalSocket /old\nLocalSocket /run/clamav/clamd.ctl\n"
                                         "FixStaleSocket true\n"),
            QStringLiteral("/run/clamav/clamd.ctl"));
        // A config with a TCP port alone has no local socket, which is reported as an empty path.
        QCOMPARE(platform::clamd_local_socket("TCPSocket 3310\n"), QString());
        // A socket that does not exist is an answer of false, not an exception.
        QVERIFY(!platform::clamd_answers(dir_.filePath(QStringLiteral("no.sock"))));
    }
};

QTEST_GUILESS_MAIN(TestClamAvScans)
#include "test_clamav_scans.moc"
