// The start-up's request for administrator rights through pkexec, against a stand-in pkexec
// that records what it was given; and who owns what the program creates as root.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/invoking_user.h"
#include "platform/linux_elevation.h"

using platform::ElevationRequest;

namespace {

// Restores one environment variable when the test row ends.
class EnvGuard {
  public:
    // Whether the variable was set is kept apart from its value, so one that was set but empty
    // comes back empty and not unset. The name is stored as a pointer and has to outlive the
    // guard, as a string literal does.
    explicit EnvGuard(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}
    ~EnvGuard() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// An empty value removes the variable, so a row's "" stands for a setting the user does not have.
void set_or_unset(const char* name, const QString& value) {
    if (value.isEmpty()) {
        qunsetenv(name);
    } else {
        qputenv(name, value.toUtf8());
    }
}

// A file that cannot be opened reads as no lines, which fails the comparison with the expected
// ones.
QStringList read_lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves one empty piece after the split. Just that one is dropped, so an
    // empty argument would still count as a line.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// lstat reports the owner of a link itself, not of its target. A failed call gives uid_t(-1),
// which matches neither owner that the tests expect.
uid_t owner_of(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

}  // namespace

class TestElevation : public QObject {
    Q_OBJECT

  private slots:
    void decision_data();
    void decision();
    void forwarded_environment_reaches_the_copy();
    void created_entries_go_to_the_invoking_user();
    void invoking_user_comes_from_pkexec_or_sudo();
};

// The first five columns set the scene and the last three are the outcome: whether pkexec was run,
// whether the elevated copy ran, and its exit code. The exit code is compared only in rows where
// the copy ran.
void TestElevation::decision_data() {
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("has_pkexec");
    QTest::addColumn<int>("pkexec_exit");
    QTest::addColumn<QString>("no_elevation");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("copy_ran");
    QTest::addColumn<int>("exit_code");

    QTest::newRow("root: runs here, asks nothing") << true << true << 0 << ""
                                                   << "xcb" << false << false << 0;
    QTest::newRow("not root, pkexec accepted") << false << true << 0 << ""
                                               << "xcb" << true << true << 0;
    // Exit code 3 is the copy's own and has to be passed on; it must not be taken for a refusal.
    QTest::newRow("not root, elevated copy fails with 3") << false << true << 3 << ""
                                                          << "wayland" << true << true << 3;
    QTest::newRow("not root, no pkexec: runs unprivileged") << false << false << 0 << ""
                                                            << "xcb" << false << false << 0;
    // With 126, and with 127 below, pkexec was asked but started nothing, so asks is true while
    // copy_ran is false.
    QTest::newRow("not root, refused (126): runs unprivileged") << false << true << 126 << ""
                                                                << "xcb" << true << false << 0;
    QTest::newRow("not root, dismissed (127): runs unprivileged") << false << true << 127 << ""
                                                                  << "xcb" << true << false << 0;
    QTest::newRow("ZELM_NO_ELEVATION=1: asks nothing") << false << true << 0 << "1"
                                                       << "xcb" << false << false << 0;
    // The value decides here, not the mere presence of the variable.
    QTest::newRow("ZELM_NO_ELEVATION=0 still asks") << false << true << 0 << "0"
                                                    << "xcb" << true << true << 0;
    QTest::newRow("offscreen platform: asks nothing") << false << true << 0 << ""
                                                      << "offscreen" << false << false << 0;
}

void TestElevation::decision() {
    QFETCH(bool, root);
    QFETCH(bool, has_pkexec);
    QFETCH(int, pkexec_exit);
    QFETCH(QString, no_elevation);
    QFETCH(QString, platform);
    QFETCH(bool, asks);
    QFETCH(bool, copy_ran);
    QFETCH(int, exit_code);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString record = dir.filePath(QStringLiteral("record"));
    if (has_pkexec) {
        // Written from pkexec's contract: it runs its arguments as a program, and answers
        // 126 when not authorised and 127 when the dialog was dismissed.
        QFile script(bin + QStringLiteral("/pkexec"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Each argument goes on a line of its own, so "two words" split in two would show as an
        // extra line. The record path fills both %1 places and the row's exit code fills %2.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.args'\n"
                                    "env > '%1.env'\n"
                                    "exit %2\n")
                         .arg(record)
                         .arg(pkexec_exit)
                         .toUtf8());
        // The script has to be written out and closed before it is run: Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The guards come before the first change, so they hold the caller's values and restore them
    // on the early return as well.
    EnvGuard g1("DISPLAY"), g2("XAUTHORITY"), g3("WAYLAND_DISPLAY"), g4("XDG_RUNTIME_DIR"),
        g5("QT_QPA_PLATFORM"), g6("ZELM_NO_ELEVATION");
    qputenv("DISPLAY", ":7");
    qputenv("XAUTHORITY", "/home/ann/.Xauthority");
    qputenv("WAYLAND_DISPLAY", "wayland-1");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    set_or_unset("QT_QPA_PLATFORM", platform);
    set_or_unset("ZELM_NO_ELEVATION", no_elevation);

    ElevationRequest request;
    // The row says whether the caller is root, so both cases are covered whoever runs the test.
    request.is_root = root;
    request.program = QStringLiteral("/usr/lib/zelm-usb-inspector/zelm-usb-inspector");
    // The second argument looks like a forwarded setting on purpose. It is the user's and must
    // arrive as it is, behind the real ones.
    request.arguments = {QStringLiteral("two words"), QStringLiteral("--zelm-env=DISPLAY=:9")};
    // The search is given just this folder, so a pkexec installed on the machine plays no part; in
    // the row without pkexec the folder is empty.
    request.search_path = {bin};

    const platform::ElevationResult result = platform::ensure_admin_linux(request);
    QCOMPARE(result.elevated_copy_ran, copy_ran);
    if (copy_ran) {
        QCOMPARE(result.exit_code, exit_code);
    }
    QCOMPARE(QFileInfo::exists(record + QStringLiteral(".args")), asks);
    QCOMPARE(!result.command.isEmpty(), asks);
    // Without a request there is no record to read.
    if (!asks) {
        return;
    }
    // The program first (polkit matches its own action by the path), then the display
    // settings, then the user's arguments unchanged and each as one argument.
    const QStringList expected = {request.program,
                                  QStringLiteral("--zelm-env=DISPLAY=:7"),
                                  QStringLiteral("--zelm-env=XAUTHORITY=/home/ann/.Xauthority"),
                                  QStringLiteral("--zelm-env=WAYLAND_DISPLAY=wayland-1"),
                                  QStringLiteral("--zelm-env=XDG_RUNTIME_DIR=/run/user/1000"),
                                  QStringLiteral("--zelm-env=QT_QPA_PLATFORM=") + platform,
                                  QStringLiteral("two words"),
                                  QStringLiteral("--zelm-env=DISPLAY=:9")};
    QCOMPARE(read_lines(record + QStringLiteral(".args")), expected);
    // pkexec itself sees the display, which it keeps for actions that allow a window.
    const QStringList env = read_lines(record + QStringLiteral(".env"));
    QVERIFY(env.contains(QStringLiteral("DISPLAY=:7")));
    QVERIFY(env.contains(QStringLiteral("XAUTHORITY=/home/ann/.Xauthority")));
}

void TestElevation::forwarded_environment_reaches_the_copy() {
    EnvGuard g1("WAYLAND_DISPLAY"), g2("XDG_RUNTIME_DIR"), g3("LD_PRELOAD"), g4("DISPLAY");
    // An inherited value would make the check below fail for the wrong reason.
    qunsetenv("LD_PRELOAD");
    // A known start value shows whether the later DISPLAY argument was wrongly applied.
    qputenv("DISPLAY", ":1");
    QByteArrayList storage = {"zelm-usb-inspector",
                              "--zelm-env=WAYLAND_DISPLAY=wayland-0",
                              "--zelm-env=XDG_RUNTIME_DIR=/run/user/1000",
                              "--zelm-env=LD_PRELOAD=/tmp/evil.so",
                              "--zelm-env=broken",
                              "user arg",
                              "--zelm-env=DISPLAY=:9"};
    std::vector<char*> argv;
    // The loop takes references, so the pointers lead into storage itself. It must not grow or go
    // away while argv is in use.
    for (QByteArray& a : storage) {
        argv.push_back(a.data());
    }
    // The array ends with a null pointer, as main's does.
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    platform::take_forwarded_environment(argc, argv.data());

    QCOMPARE(qgetenv("WAYLAND_DISPLAY"), QByteArray("wayland-0"));
    QCOMPARE(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/run/user/1000"));
    QVERIFY2(!qEnvironmentVariableIsSet("LD_PRELOAD"), "only display settings are taken");
    // Only the leading forwarded settings are the program's; later ones belong to the user.
    QCOMPARE(qgetenv("DISPLAY"), QByteArray(":1"));
    // Seven strings go in and the four leading settings are taken out, which leaves the program
    // name and two user arguments. The LD_PRELOAD and the malformed setting are removed as well,
    // though neither is applied.
    QCOMPARE(argc, 3);
    QCOMPARE(QByteArray(argv[1]), QByteArray("user arg"));
    QCOMPARE(QByteArray(argv[2]), QByteArray("--zelm-env=DISPLAY=:9"));
    // The terminating null has moved up with the arguments, to index argc.
    QCOMPARE(argv[3], nullptr);
}

void TestElevation::created_entries_go_to_the_invoking_user() {
    // Giving a file to another user needs root on Linux.
    if (::geteuid() != 0) {
        QSKIP("not root: files cannot be given to another user here");
    }
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(home.isValid() && elsewhere.isValid());
    // The ids are plain numbers here, so no such user has to exist; the temporary folder plays the
    // home.
    const platform::InvokingUser user{65534, 65534, home.path()};

    const QString folder = home.filePath(QStringLiteral("RecoveredUSB_Current/DCIM/100"));
    // This has to be asked before mkpath: afterwards nothing is missing, and the new folders could
    // not be told from the old ones.
    const QString first_new = platform::first_missing_folder(folder);
    QCOMPARE(first_new, home.filePath(QStringLiteral("RecoveredUSB_Current")));
    QVERIFY(QDir().mkpath(folder));
    // The range runs from the first new folder down to the deepest, here RecoveredUSB_Current,
    // DCIM and 100.
    QVERIFY(platform::give_new_folders_to_user(user, first_new, folder));
    for (const QString& f : {first_new, first_new + QStringLiteral("/DCIM"), folder}) {
        QCOMPARE(owner_of(f), uid_t(65534));
    }
    QCOMPARE(owner_of(home.path()), uid_t(0));  // the folder that was there stays as it was

    QFile file(folder + QStringLiteral("/a.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // This form also takes the open file's descriptor, so it is called before close().
    QVERIFY(platform::give_to_user(user, file.handle(), file.fileName()));
    file.close();
    QCOMPARE(owner_of(file.fileName()), uid_t(65534));

    // A link is handed over itself; what it points at is not touched.
    const QString target = elsewhere.filePath(QStringLiteral("root-file"));
    // The temporary QFile closes at the end of the statement, leaving an empty file owned by root.
    QVERIFY(QFile(target).open(QIODevice::WriteOnly));
    const QString link = home.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(target, link));
    // The form without a descriptor works on the path, which is how a link can be given away.
    QVERIFY(platform::give_to_user(user, link));
    QCOMPARE(owner_of(link), uid_t(65534));
    QCOMPARE(owner_of(target), uid_t(0));

    // Outside the user's home nothing changes hands, even through "..".
    QVERIFY(platform::give_to_user(user, target));
    // Both temporary folders lie in the same parent, so home/../name leads to the target while the
    // text of the path still begins with the home.
    QVERIFY(platform::give_to_user(user, home.path() + QStringLiteral("/../") +
                                             QFileInfo(elsewhere.path()).fileName() +
                                             QStringLiteral("/root-file")));
    QCOMPARE(owner_of(target), uid_t(0));
}

void TestElevation::invoking_user_comes_from_pkexec_or_sudo() {
    EnvGuard g1("PKEXEC_UID"), g2("SUDO_UID");
    qunsetenv("PKEXEC_UID");
    qunsetenv("SUDO_UID");
    // With neither variable set, the home is that of the running process.
    QCOMPARE(platform::user_home_folder(), QDir::homePath());
    QVERIFY(!platform::invoking_user());
    if (::geteuid() != 0) {
        // A user id in the environment must not count when the process is not root. The rest of
        // the test needs root, so it stops after this check.
        qputenv("PKEXEC_UID", "65534");
        QVERIFY2(!platform::invoking_user(), "only a root process has an invoking user");
        QSKIP("not root: the invoking user of a root process cannot be checked here");
    }
    const passwd* nobody = ::getpwuid(65534);
    if (nobody == nullptr) {
        QSKIP("no user 65534 in the user database");
    }
    // With PKEXEC_UID still unset, sudo's variable is enough, and the home comes from that user's
    // entry in the user database.
    qputenv("SUDO_UID", "65534");
    QVERIFY(platform::invoking_user());
    QCOMPARE(platform::invoking_user()->uid, 65534u);
    QCOMPARE(platform::user_home_folder(), QFile::decodeName(nobody->pw_dir));
    qputenv("PKEXEC_UID", "0");  // root itself is no one to hand files to; sudo's comes next
    QCOMPARE(platform::invoking_user()->uid, 65534u);
    // SUDO_UID is cleared along with this, so text that is no number leaves nobody to fall back on
    // and the process's own home is used again.
    qputenv("PKEXEC_UID", "not a number");
    qunsetenv("SUDO_UID");
    QVERIFY(!platform::invoking_user());
    QCOMPARE(platform::user_home_folder(), QDir::homePath());
}

QTEST_GUILESS_MAIN(TestElevation)
#include "test_elevation.moc"
