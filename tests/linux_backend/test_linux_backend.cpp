// The Linux backend with real processes: stand-in lsblk, terminal, pkexec and GNOME Disks
// programs on a search path the test controls record the argument lists they receive.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/error.h"
#include "platform/linux_backend.h"
#include "platform/lsblk_parser.h"
#include "tests/support/record_text.h"

#include <unistd.h>

using platform::LinuxBackend;
using platform::LinuxBackendSettings;

namespace {

// The path is fixed when the tests are built, so they can run from any folder. It ends in a slash
// because callers append a bare file name.
const QString kFixtures = QStringLiteral(ZELM_SOURCE_DIR "/tests/linux_backend/fixtures/");

void write_file(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    // Closing writes out what is buffered, and Linux refuses to execute a file that is still open
    // for writing.
    f.close();
    if (executable) {
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
}

// A missing file and an empty one both give an empty array; record() relies on this to mean "not
// run yet".
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder of stand-in programs. Each records its working folder and then its arguments,
// one a line, in records/<name>.args (written whole, so a reader never sees half of it).
class StandIns {
  public:
    StandIns() : bin_(dir_.filePath("bin")), records_(dir_.filePath("records")) {
        QDir().mkpath(bin_);
        QDir().mkpath(records_);
    }
    QString bin() const { return bin_; }
    QString path_of(const QString& name) const { return bin_ + "/" + name; }

    // The record's full path is written into the script, so a recorder that is moved or renamed
    // later still records under the name given here. The temporary file lies in the same folder,
    // which makes the mv a plain rename.
    void add_recorder(const QString& name) {
        const QString out = records_ + "/" + name + ".args";
        write_file(path_of(name),
                   QStringLiteral("#!/bin/sh\n"
                                  "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                                  "> '%1.tmp' && mv '%1.tmp' '%1'\n")
                       .arg(out)
                       .toUtf8(),
                   true);
    }
    // Writing again under the same name replaces the earlier script.
    void add_script(const QString& name, const QByteArray& body) {
        write_file(path_of(name), "#!/bin/sh\n" + body, true);
    }
    // The link gives a real program a path inside the bin folder, which is the path the expected
    // argument lists spell out.
    void add_link(const QString& name, const QString& target) {
        QFile::link(target, path_of(name));
    }

    // The lines a stand-in recorded: working folder first. Empty when it never ran.
    QStringList record(const QString& name) const {
        const QByteArray text = read_file(records_ + "/" + name + ".args");
        if (text.isEmpty()) {
            return {};
        }
        QStringList lines = QString::fromUtf8(text).split('\n');
        // Every line ends in a line feed, so the split leaves one empty text at the end:
        // "/tmp\n-e\n" gives three parts, of which two are lines.
        lines.removeLast();  // after the last line end
        return lines;
    }
    // Shows which recorders ran, including ones a test did not expect. A record still being
    // written ends in .tmp and does not match.
    QStringList recorded_names() const {
        QStringList names = QDir(records_).entryList({"*.args"}, QDir::Files);
        names.replaceInStrings(".args", "");
        return names;
    }

    LinuxBackendSettings settings(std::optional<bool> root) const {
        LinuxBackendSettings s;
        s.program_path = QStringList{bin_};
        s.running_as_root = root;
        return s;
    }

  private:
    // Must stay declared before the two paths: members are initialised in this order, and both
    // paths are built from dir_.
    QTemporaryDir dir_;
    QString bin_;
    QString records_;
};

// Polls because the launched program runs on its own: up to 200 waits of 25 ms, about 5 seconds.
// On a time-out the list is empty, which the callers' comparisons then report.
QStringList wait_for_record(const StandIns& s, const QString& name) {
    QStringList lines;
    for (int i = 0; i < 200 && lines.isEmpty(); ++i) {
        lines = s.record(name);
        if (lines.isEmpty()) {
            QTest::qWait(25);
        }
    }
    return lines;
}

QString expand(QString text, const QString& tool, const StandIns& s) {
    text.replace("{tool}", tool);
    text.replace("{dir}", QFileInfo(tool).absolutePath());
    text.replace("{bin}", s.bin());
    return text;
}

// The script notes LC_ALL and then its arguments beside itself, in lsblk.args, and answers with
// the fixture whatever it was asked.
QString lsblk_stand_in_for(const QString& fixture) {
    return QStringLiteral("printf '%s\\n' \"$LC_ALL\" \"$@\" > \"$0.args\"\nexec cat '%1'\n")
        .arg(kFixtures + fixture);
}

// System tools live in /usr/sbin, which a user's PATH may lack.
QString system_tool(const QString& name) {
    const QString on_path = QStandardPaths::findExecutable(name);
    return on_path.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"})
                             : on_path;
}

// A loop device attached for the length of a test.
class LoopDevice {
  public:
    // Takes the first free loop device and keeps the name losetup prints. On failure path_ stays
    // empty, so callers must check path() before use.
    explicit LoopDevice(const QString& image) {
        QProcess p;
        p.start(system_tool("losetup"), {"-f", "--show", "-P", image});
        if (p.waitForFinished(20000) && p.exitCode() == 0) {
            path_ = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        }
    }
    ~LoopDevice() {
        if (!path_.isEmpty()) {
            QProcess::execute(system_tool("losetup"), {"-d", path_});
        }
    }
    // A copy would detach the same device a second time, perhaps after something else had taken
    // it.
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    QString path() const { return path_; }

  private:
    QString path_;
};

}  // namespace

// Most tests fill a StandIns folder, build a backend whose settings point at it, and then check
// either what the programs recorded or what the backend returned or threw. No state is shared
// between tests except the environment set in initTestCase. The last test alone runs the machine's
// real lsblk, and needs root for its loop device.
class TestLinuxBackend : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this slot before the others, so the expected arguments can spell out these
    // fixed values whatever session the tests run in.
    void initTestCase() {
        // Values the graphical launch hands through pkexec.
        qputenv("DISPLAY", ":7");
        qputenv("XAUTHORITY", "/tmp/xauthority-test");
        qputenv("WAYLAND_DISPLAY", "wayland-7");
        qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    }

    void launches_tools_data() {
        QTest::addColumn<QStringList>("programs");  // stand-ins on the search path
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("started");   // the stand-in that must run
        QTest::addColumn<QStringList>("argv");  // working folder, then the arguments
        // In order of preference. Each row drops names from the front with mid(), so all.mid(2)
        // begins at konsole, and the first one left must win although the later ones are present
        // too.
        const QStringList all = {
            "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
            "mate-terminal",       "lxterminal",     "xterm"};
        QTest::newRow("x-terminal-emulator comes first")
            << all << true << "testdisk"
            << "x-terminal-emulator" << QStringList{"{dir}", "-e", "{tool}"};
        QTest::newRow("gnome-terminal")
            << all.mid(1) << true << "testdisk"
            << "gnome-terminal"
            << QStringList{"{dir}", "--working-directory={dir}", "--", "{tool}"};
        QTest::newRow("konsole") << all.mid(2) << true << "photorec"
                                 << "konsole"
                                 << QStringList{"{dir}", "--workdir", "{dir}", "-e", "{tool}"};
        QTest::newRow("xfce4-terminal")
            << all.mid(3) << true << "testdisk"
            << "xfce4-terminal"
            << QStringList{"{dir}", "--working-directory={dir}", "-x", "{tool}"};
        QTest::newRow("mate-terminal")
            << all.mid(4) << true << "testdisk"
            << "mate-terminal" << QStringList{"{dir}", "--working-directory={dir}", "-x", "{tool}"};
        // This terminal's -e takes the whole command as one text that is split like a shell line,
        // so the space and the apostrophe in the tool's folder must be quoted.
        QTest::newRow("lxterminal takes one quoted text")
            << all.mid(5) << true << "testdisk"
            << "lxterminal"
            << QStringList{"{dir}", "--working-directory={dir}", "-e", "'{quoted}'"};
        QTest::newRow("xterm") << QStringList{"xterm"} << true << "testdisk_win"
                               << "xterm" << QStringList{"{dir}", "-e", "{tool}"};
        // pkexec changes to the target user's home folder, so env --chdir brings the tool back to
        // its own.
        QTest::newRow("not root: through pkexec and env")
            << QStringList{"xterm", "pkexec", "env"} << false << "testdisk"
            << "xterm"
            << QStringList{"{dir}", "-e", "{bin}/pkexec", "{bin}/env", "--chdir={dir}", "{tool}"};
        // Without env only the terminal starts in the tool's folder; the launch must still go
        // ahead.
        QTest::newRow("not root, no env: pkexec alone")
            << QStringList{"xterm", "pkexec"} << false << "testdisk"
            << "xterm" << QStringList{"{dir}", "-e", "{bin}/pkexec", "{tool}"};
        // A missing pkexec is no error: the tool starts with the user's own rights.
        QTest::newRow("not root, no pkexec: unelevated")
            << QStringList{"xterm"} << false << "testdisk"
            << "xterm" << QStringList{"{dir}", "-e", "{tool}"};
        // The tool has its own window, so it must be started directly even though xterm is
        // available.
        QTest::newRow("qphotorec as root: no terminal")
            << QStringList{"xterm"} << true << "qphotorec"
            << "qphotorec" << QStringList{"{dir}"};
        // pkexec clears most of the environment, so the display variables travel as NAME=value
        // arguments that env sets again. The lists are compared in order, so the order of the
        // variables counts.
        QTest::newRow("qphotorec not root: pkexec keeps the display")
            << QStringList{"xterm", "pkexec", "env"} << false << "qphotorec_win"
            << "pkexec"
            << QStringList{"{dir}",
                           "{bin}/env",
                           "--chdir={dir}",
                           "DISPLAY=:7",
                           "XAUTHORITY=/tmp/xauthority-test",
                           "WAYLAND_DISPLAY=wayland-7",
                           "XDG_RUNTIME_DIR=/run/user/4242",
                           "{tool}"};
    }
    void launches_tools() {
        QFETCH(QStringList, programs);
        QFETCH(bool, root);
        QFETCH(QString, tool);
        QFETCH(QString, started);
        QFETCH(QStringList, argv);
        StandIns s;
        for (const QString& name : programs) {
            if (name == "env") {
                // Linked, not recorded: the rows only need env to be found, and its path appears
                // in the arguments of the program that does record.
                s.add_link("env", QStandardPaths::findExecutable("env"));
            } else {
                s.add_recorder(name);
            }
        }
        // The tool's folder has a space and an apostrophe; the tool records itself when run.
        QTemporaryDir tools;
        const QString folder = tools.filePath("tool box/it's here");
        QDir().mkpath(folder);
        const QString tool_path = folder + "/" + tool;
        s.add_recorder(tool);
        // Moved out of the bin folder, so the tool can be started only by the path handed to the
        // backend. Its record still lands in the records folder.
        QFile::rename(s.path_of(tool), tool_path);

        LinuxBackend backend(s.settings(root));
        backend.launch_elevated(tool_path);

        const QString recorder = started;
        const QStringList got = wait_for_record(s, recorder);
        QString quoted = tool_path;
        // Inside single quotes an apostrophe is written by closing the quotes, adding an escaped
        // one and opening them again: it's becomes it'\''s.
        quoted.replace("'", "'\\''");
        QStringList want;
        for (const QString& a : argv) {
            want << expand(a, tool_path, s).replace("{quoted}", quoted);
        }
        QCOMPARE(got, want);
        // Exactly one program ran. A recorder does not run the command it is given, so in the
        // terminal rows neither the tool nor pkexec may have left a record.
        QCOMPARE(s.recorded_names(), QStringList{recorder});
    }

    void refuses_without_a_terminal() {
        StandIns s;
        s.add_recorder("pkexec");
        LinuxBackend backend(s.settings(false));
        try {
            backend.launch_elevated(s.bin() + "/testdisk");
            QFAIL("started without a terminal");
        } catch (const platform::Error& e) {
            // The Arabic sentence must fill the first line by itself; the English detail comes
            // after it.
            QVERIFY(e.text().startsWith(
                QString::fromUtf8("لم يتم العثور على نافذة طرفية لتشغيل الأداة.\n")));
            QVERIFY(e.text().contains("No terminal emulator was found"));
        }
        QVERIFY_THROWS_EXCEPTION(platform::Error, backend.open_disk_list_window());
        // pkexec was available and still must not have run: the terminal is a condition for
        // starting anything.
        QVERIFY(s.recorded_names().isEmpty());
    }

    void opens_disk_tools() {
        StandIns s;
        LinuxBackend backend(s.settings(true));
        try {
            backend.open_disk_management();
            QFAIL("started GNOME Disks that is not installed");
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), QString::fromUtf8("GNOME Disks غير مثبت."));
        }
        // Added after the backend was built and had failed once, so the search must be made anew
        // at each call, not remembered.
        s.add_recorder("gnome-disks");
        s.add_recorder("xterm");
        backend.open_disk_management();
        QCOMPARE(wait_for_record(s, "gnome-disks").size(), 1);  // no arguments

        backend.open_disk_list_window();
        const QStringList got = wait_for_record(s, "xterm");
        // mid(1) skips the working folder. The command ends by replacing itself with the user's
        // shell, or sh when SHELL is unset or empty, which keeps the window open after the
        // listing.
        QCOMPARE(got.mid(1), (QStringList{"-e", "/bin/sh", "-c",
                                          "lsblk -o NAME,MODEL,TRAN,STATE,PTTYPE,SIZE; "
                                          "exec \"${SHELL:-sh}\""}));
    }

    void enumerates_through_lsblk() {
        StandIns s;
        s.add_script("lsblk", lsblk_stand_in_for("laptop_usb_stick.json").toUtf8());
        LinuxBackend backend(s.settings(true));
        QCOMPARE(record_texts(backend.enumerate_usb_volumes(20)),
                 QStringList{"/media/user/KINGUSB|KINGUSB|FAT32|8585740288|6442450944|Healthy|0|"
                             "/dev/sda|SanDisk Cruzer Blade|USB|disk"});
        const QStringList args =
            QString::fromUtf8(read_file(s.path_of("lsblk") + ".args")).split('\n');
        // The leading C is LC_ALL, which keeps lsblk's messages untranslated. Only the first five
        // lines are compared, so arguments after the column list are not checked here.
        QCOMPARE(args.mid(0, 5),
                 (QStringList{"C", "--json", "--bytes", "--output",
                              "NAME,KNAME,PKNAME,PATH,MAJ:MIN,TYPE,TRAN,RM,RO,SIZE,FSTYPE,FSVER,"
                              "LABEL,MOUNTPOINTS,MODEL,VENDOR,HOTPLUG,FSAVAIL,FSSIZE"}));
    }

    void looks_up_partitions_through_lsblk() {
        StandIns s;
        s.add_script("lsblk", lsblk_stand_in_for("laptop_usb_stick.json").toUtf8());
        LinuxBackendSettings settings = s.settings(true);
        // The columns requested from lsblk hold no partition start, so the lookup is also given a
        // fixture tree to stand for the system's root.
        settings.system_root = kFixtures + "laptop_root";
        LinuxBackend backend(settings);
        // The size is 8589934592, 4 MiB more than the 8585740288 the enumeration gives for the
        // same fixture, so the two figures are not interchangeable.
        QCOMPARE(record_text(backend.partition_lookup("/media/user/KINGUSB", 30)),
                 QString("0|1048576|8589934592|FAT32|SanDisk Cruzer Blade|USB|false|false"));
        // An unknown mount point comes back as a result, not as an exception.
        QCOMPARE(record_text(backend.partition_lookup("/media/user/GONE", 30)),
                 QString("not found|/media/user/GONE"));
    }

    // util-linux before 2.37 has no MOUNTPOINTS column.
    void falls_back_to_mountpoint() {
        StandIns s;
        // Numbers and flags are quoted texts here ("rm":"1") and the mount point is a single
        // value, not a list; both forms must be read.
        const QString old_json = QStringLiteral(
            R"({"blockdevices":[{"name":"sdb","kname":"sdb","type":"disk","tran":"usb",)"
            R"("rm":"1","size":"1000","mountpoint":null,"model":"Old","children":[)"
            R"({"name":"sdb1","kname":"sdb1","type":"part","size":"900","fstype":"vfat",)"
            R"("fsver":"FAT32","label":"OLD","mountpoint":"/media/OLD","fsavail":"5",)"
            R"("fssize":"800"}]}]})");
        write_file(s.bin() + "/old.json", old_json.toUtf8());
        s.add_script("lsblk", QStringLiteral("printf '%s\\n' \"$@\" >> \"$0.args\"\n"
                                             "case \"$*\" in *MOUNTPOINTS*)\n"
                                             "  echo 'lsblk: unknown column: MOUNTPOINTS' >&2\n"
                                             "  exit 1;;\n"
                                             "esac\n"
                                             "exec cat '%1/old.json'\n")
                                  .arg(s.bin())
                                  .toUtf8());
        LinuxBackend backend(s.settings(true));
        // The size shown is the file system's 800, not the partition's 900, followed by the 5
        // bytes available. The 1 is the disk number made from sdb.
        QCOMPARE(record_texts(backend.enumerate_usb_volumes(20)),
                 QStringList{"/media/OLD|OLD|FAT32|800|5|Healthy|1|/dev/sdb|Old|USB|disk"});
        const QString args = QString::fromUtf8(read_file(s.path_of("lsblk") + ".args"));
        QCOMPARE(args.count("--json"), 2);
        // The commas matter: MOUNTPOINTS from the first call cannot match this text.
        QVERIFY(args.contains(",MOUNTPOINT,"));
    }

    void reports_lsblk_failures_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exit_code");  // lsblk's; 0: it answered, but not in JSON
        QTest::addColumn<QString>("err");
        QTest::newRow("lsblk fails")
            << "echo 'lsblk: failed to access sysfs directory: /sys/dev/block' >&2\nexit 32\n"
            << 32 << "lsblk: failed to access sysfs directory: /sys/dev/block";
        // With nothing on the error stream, the message has to be made from the exit code.
        QTest::newRow("lsblk fails without a word") << "exit 3\n"
                                                    << 3 << "lsblk ended with exit code 3.";
        QTest::newRow("not JSON") << "echo 'NAME SIZE'\n" << 0 << "lsblk printed no readable JSON";
        // Readable JSON without the expected list must be an error; taken as an empty list it
        // would look like a machine with no drives.
        QTest::newRow("JSON of another shape") << "echo '{\"devices\": []}'\n"
                                               << 0 << "without a \"blockdevices\" list";
    }
    // Takes one failure through both calls, which report it differently: the enumeration throws,
    // while the lookup returns a result with no partition and the reason in failure.
    void reports_lsblk_failures() {
        QFETCH(QString, script);
        QFETCH(int, exit_code);
        QFETCH(QString, err);
        StandIns s;
        s.add_script("lsblk", script.toUtf8());
        LinuxBackend backend(s.settings(true));
        try {
            backend.enumerate_usb_volumes(20);
            QFAIL("the enumeration did not fail");
        } catch (const platform::Error& e) {
            QVERIFY2(e.text().contains(err), qPrintable(e.text()));
        }
        const platform::PartitionLookupResult r = backend.partition_lookup("/media/x", 30);
        QVERIFY(!r.partition);
        // A failed program carries its exit code and output; an unreadable answer from a program
        // that ended well carries a detail text instead.
        if (exit_code != 0) {
            QCOMPARE(r.failure.kind, platform::PartitionLookupError::ToolFailed);
            QCOMPARE(r.failure.exit_code, exit_code);
            QVERIFY2(r.failure.output.contains(err), qPrintable(r.failure.output));
        } else {
            QCOMPARE(r.failure.kind, platform::PartitionLookupError::Unreadable);
            QVERIFY2(r.failure.detail.contains(err), qPrintable(r.failure.detail));
        }
    }

    void throws_when_lsblk_cannot_answer() {
        StandIns s;
        LinuxBackend backend(s.settings(true));
        // No lsblk in the bin folder yet, so there is nothing to run.
        QVERIFY_THROWS_EXCEPTION(platform::Error, backend.enumerate_usb_volumes(20));

        // exec lets sleep take over the shell's process, so no child is left behind holding the
        // output open once that process is ended.
        s.add_script("lsblk", "exec sleep 30\n");
        QElapsedTimer timer;
        timer.start();
        try {
            backend.enumerate_usb_volumes(1);
            QFAIL("no time-out");
        } catch (const platform::Error& e) {
            QCOMPARE(e.text(), QString("lsblk timed out after 1 seconds."));
        }
        // Half of the sleep's 30 seconds: it shows the call did not wait for the program to
        // finish, yet leaves room for a slow machine.
        QVERIFY(timer.elapsed() < 15000);
    }

    // Disk numbers turn into names by letters: 0 is sda, 1 is sdb, 25 is sdz and 26 goes on to
    // sdaa. Plain files under a temporary root take the place of the devices.
    void opens_disks_by_number() {
        QTemporaryDir root;
        write_file(root.filePath("dev/sdb"), QByteArray(1024, 'b') + "END");
        write_file(root.filePath("dev/sdaa"), "disk 26");
        LinuxBackendSettings settings;
        settings.system_root = root.path();
        LinuxBackend backend(settings);

        std::unique_ptr<fat32::RawDiskReader> sdb = backend.open_physical_disk(1);
        char buf[8] = {};
        // The file is 1027 bytes long, so a read of 8 bytes at 1024 gets the last 3: reading past
        // the end is a short count, not an error.
        QCOMPARE(sdb->read(1024, buf, sizeof buf), std::size_t(3));
        QCOMPARE(QByteArray(buf, 3), QByteArray("END"));
        std::unique_ptr<fat32::RawDiskReader> sdaa = backend.open_physical_disk(26);
        QCOMPARE(sdaa->read(0, buf, 7), std::size_t(7));
        QCOMPARE(QByteArray(buf, 7), QByteArray("disk 26"));

        try {
            backend.open_physical_disk(2);
            QFAIL("opened a missing disk");
        } catch (const fat32::DiskError& e) {
            // The error has to name the device that was tried; number 2 is sdc, which was never
            // written.
            QVERIFY2(QString::fromStdString(e.path()).endsWith("/dev/sdc"), e.path().c_str());
        }
        // A negative number has no device name and must fail with the same exception type as a
        // missing disk.
        QVERIFY_THROWS_EXCEPTION(fat32::DiskError, backend.open_physical_disk(-1));
    }

    void tool_names_data() {
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QStringList>("linux");
        // Each Windows name is followed at once by itself without .exe, so the caller's order of
        // preference survives.
        QTest::newRow("TestDisk") << QStringList{"testdisk_win.exe", "testdisk.exe"}
                                  << QStringList{"testdisk_win.exe", "testdisk_win", "testdisk.exe",
                                                 "testdisk"};
        QTest::newRow("PhotoRec") << QStringList{"qphotorec_win.exe", "qphotorec.exe",
                                                 "photorec_win.exe", "photorec.exe"}
                                  << QStringList{"qphotorec_win.exe", "qphotorec_win",
                                                 "qphotorec.exe",     "qphotorec",
                                                 "photorec_win.exe",  "photorec_win",
                                                 "photorec.exe",      "photorec"};
        // Repeats are dropped and the first place is kept: the last "tool" adds nothing.
        QTest::newRow("no .exe, repeated")
            << QStringList{"tool", "tool.EXE", "tool"} << QStringList{"tool", "tool.EXE"};
    }
    void tool_names() {
        QFETCH(QStringList, windows);
        QFETCH(QStringList, linux);
        LinuxBackend backend;
        QCOMPARE(backend.tool_names(windows), linux);
        QVERIFY(backend.tools_on_search_path());
    }

    void plain_answers() {
        LinuxBackend backend;
        QCOMPARE(backend.name(), QString("linux"));
        // A volume's root is its mount point as given, and an empty text stays empty.
        QCOMPARE(backend.volume_root("/media/user/KINGUSB"), QString("/media/user/KINGUSB"));
        QCOMPARE(backend.volume_root(""), QString());
        QCOMPARE(backend.is_admin(), ::geteuid() == 0);
        LinuxBackendSettings as_user;
        as_user.running_as_root = false;
        // The setting overrides the real user, so this holds even when the tests run as root.
        QVERIFY(!LinuxBackend(as_user).is_admin());
    }

    // The real lsblk on this machine, with a FAT32 image on a loop device: valid JSON, and
    // the loop disk (neither USB nor removable) is not listed.
    void real_lsblk_with_a_loop_device() {
        if (::geteuid() != 0) {
            QSKIP("attaching a loop device needs root");
        }
        for (const char* tool : {"lsblk", "losetup", "mkfs.fat"}) {
            if (system_tool(tool).isEmpty()) {
                QSKIP(qPrintable(QString("%1 is not installed").arg(tool)));
            }
        }
        QTemporaryDir dir;
        const QString image = dir.filePath("fat32.img");
        const QString mkfs = system_tool("mkfs.fat");
        QCOMPARE(QProcess::execute(mkfs, {"-C", "-F", "32", "-n", "LOOPTEST", image, "40960"}), 0);
        // Declared after dir, so it is destroyed first and the device is detached before the image
        // file is deleted.
        LoopDevice loop(image);
        if (loop.path().isEmpty()) {
            QSKIP("no loop device could be attached");
        }
        LinuxBackend backend;
        const platform::PsResult raw = backend.run_lsblk(20);
        QCOMPARE(raw.exit_code, 0);
        const platform::LsblkParse parse = platform::parse_lsblk_json(raw.out.toUtf8());
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        // Proves that lsblk does report the loop disk. Without this, its absence from the volumes
        // below could merely mean that lsblk never saw it.
        bool seen = false;
        for (const platform::LsblkDevice& d : parse.devices) {
            if (d.path == loop.path()) {
                seen = true;
                QCOMPARE(d.type, QString("loop"));
                // mkfs.fat was given 40960 blocks of 1 KiB, so the device must have 41943040
                // bytes.
                QCOMPARE(d.size, Q_INT64_C(40960) * 1024);
            }
        }
        QVERIFY2(seen, qPrintable(loop.path() + " missing from lsblk"));

        const QString volumes = record_texts(backend.enumerate_usb_volumes(20)).join('\n');
        // Looks for both the device's short name and the volume label, so a loop disk listed under
        // either one is caught.
        QVERIFY(!volumes.contains(QFileInfo(loop.path()).fileName()));
        QVERIFY(!volumes.contains("LOOPTEST"));
    }
};

QTEST_GUILESS_MAIN(TestLinuxBackend)
#include "test_linux_backend.moc"
