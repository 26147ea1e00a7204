// The Windows format path run by a real PowerShell 7 through the program's runner: a
// stand-in `powershell` starts pwsh with stand-ins of Get-Disk, Get-Partition and Get-Volume
// that answer from a disk description, and a stand-in diskpart.exe on PATH keeps a copy of
// the script file it was given, then answers with a recorded output and exit code.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/format_outcome.h"
#include "engine/repair_diagnosis.h"
#include "platform/format_scripts.h"
#include "platform/windows_backend.h"
#include "tests/format/windows_stand_ins.h"

// Needed for the mode column of the data table, whose values are kept as QVariant.
Q_DECLARE_METATYPE(platform::FormatMode)

namespace {

// Looks at ZELM_PWSH first, then at the installed copy under ZELM_PWSH_HOME or the home folder,
// then on PATH. A ZELM_PWSH that is set but cannot be run gives an empty result and not the next
// choice, and the tests are then skipped.
QString find_pwsh() {
    const QString named = qEnvironmentVariable("ZELM_PWSH");
    if (!named.isEmpty()) {
        return QFileInfo(named).isExecutable() ? named : QString();
    }
    QString home = qEnvironmentVariable("ZELM_PWSH_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + QStringLiteral("/.local/share/zelm-pwsh");
    }
    const QString installed = home + QStringLiteral("/7.6.9/pwsh");
    return QFileInfo(installed).isExecutable()
               ? installed
               : QStandardPaths::findExecutable(QStringLiteral("pwsh"));
}

// The described disk with one property replaced, so a row that is refused differs from the
// accepted disk in that property alone. An empty key gives the description unchanged.
QJsonObject disk(const QString& key, const QJsonValue& value) {
    QJsonObject o = QJsonDocument::fromJson(kDisk).object();
    if (!key.isEmpty()) {
        o.insert(key, value);
    }
    return o;
}

bool write_file(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        return false;
    }
    // Closing writes out what is still buffered and ends write access; Linux refuses to run a file
    // that is open for writing.
    f.close();
    return !executable || f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

}  // namespace

class TestWindowsFormat : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString pwsh_;
    // Stays empty when initTestCase stops before changing PATH, so cleanupTestCase knows there is
    // nothing to restore.
    QByteArray saved_path_;
    // What the user is taken to have agreed to. Number, serial and size must agree with the
    // unchanged kDisk, or the runs meant to succeed would be refused.
    const platform::DiskIdentity confirmed_{
        3,           QString(), QStringLiteral("4C530001230509115263"),
        15631122432, QString(), QStringLiteral("Bob's Cruzer Blade")};

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A fresh TEMP folder, the machine and DiskPart's answer for one run.
    void prepare(const QJsonObject& the_disk, const QByteArray& diskpart_out, int diskpart_exit) {
        // Emptied before each run, so a file found there afterwards was left by that run.
        QDir(path(QStringLiteral("temp"))).removeRecursively();
        QVERIFY(QDir().mkpath(path(QStringLiteral("temp"))));
        // diskpart_ran() only asks whether this file exists, so a log from an earlier row would
        // pass for a run of this one.
        QFile::remove(path(QStringLiteral("dp.log")));
        QFile::remove(path(QStringLiteral("dp.copy")));
        // Partition 2 has no drive letter and no volume, so reading the disk must cope with a
        // partition that has neither label nor file system.
        const QJsonObject machine{
            {QStringLiteral("disks"), QJsonArray{the_disk}},
            {QStringLiteral("partitions"),
             QJsonArray{QJsonObject{{QStringLiteral("DiskNumber"), 3},
                                    {QStringLiteral("PartitionNumber"), 1},
                                    {QStringLiteral("DriveLetter"), QStringLiteral("E")}},
                        QJsonObject{{QStringLiteral("DiskNumber"), 3},
                                    {QStringLiteral("PartitionNumber"), 2},
                                    {QStringLiteral("DriveLetter"), QString()}}}},
            {QStringLiteral("volumes"),
             QJsonArray{QJsonObject{{QStringLiteral("DriveLetter"), QStringLiteral("E")},
                                    {QStringLiteral("FileSystem"), QStringLiteral("FAT32")},
                                    {QStringLiteral("FileSystemLabel"), QStringLiteral("CAM")}}}},
        };
        QVERIFY(write_file(path(QStringLiteral("machine.json")), QJsonDocument(machine).toJson()));
        QVERIFY(write_file(path(QStringLiteral("dp.out")), diskpart_out));
        // Child processes inherit the environment when they start, so the exit code and TEMP have
        // to be set before the backend is called.
        qputenv("ZELM_DP_EXIT", QByteArray::number(diskpart_exit));
        qputenv("TEMP", path(QStringLiteral("temp")).toUtf8());
    }

    // Hidden files are listed too, so a leftover cannot escape the check by its name.
    QStringList temp_files() const {
        return QDir(path(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden);
    }

    // True only for the time since the last prepare(), which removes the log.
    bool diskpart_ran() const { return QFile::exists(path(QStringLiteral("dp.log"))); }

  private slots:
    void initTestCase() {
        pwsh_ = find_pwsh();
        if (pwsh_.isEmpty()) {
            // A skip here also skips the tests that follow, since none of them can do without
            // PowerShell.
            QSKIP("no PowerShell 7 here (scripts/setup.sh test installs it); skipped");
        }
        QVERIFY(dir_.isValid());
        const QString bin = path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // Named like the real program, so a runner that looks up powershell on PATH starts this
        // one.
        QVERIFY(write_file(bin + QStringLiteral("/powershell"), kPowershell, true));
        QVERIFY(write_file(bin + QStringLiteral("/diskpart.exe"), kDiskpart, true));
        QVERIFY(write_file(path(QStringLiteral("prelude.ps1")), kPrelude));
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + saved_path_);
        // Passes on the path that find_pwsh settled on, whichever way it was found.
        qputenv("ZELM_PWSH", pwsh_.toUtf8());
        qputenv("ZELM_PRELUDE", path(QStringLiteral("prelude.ps1")).toUtf8());
        qputenv("ZELM_DISKS", path(QStringLiteral("machine.json")).toUtf8());
        qputenv("ZELM_DP_LOG", path(QStringLiteral("dp.log")).toUtf8());
        qputenv("ZELM_DP_COPY", path(QStringLiteral("dp.copy")).toUtf8());
        qputenv("ZELM_DP_OUT", path(QStringLiteral("dp.out")).toUtf8());
    }

    void cleanupTestCase() {
        if (!saved_path_.isEmpty()) {
            qputenv("PATH", saved_path_);
        }
    }

    void diskpart_gets_the_mode_script_data() {
        QTest::addColumn<platform::FormatMode>("mode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("marker");  // empty: success
        const QByteArray ok = "DiskPart successfully formatted the volume.\r\n";
        using platform::FormatMode;
        QTest::newRow("quick") << FormatMode::Quick << ok << 0 << "";
        QTest::newRow("full") << FormatMode::Full << ok << 0 << "";
        QTest::newRow("secure") << FormatMode::Secure << ok << 0 << "";
        // The output also reports an error, but the exit code decides the marker: DISKPART_EXIT_5
        // and not DISKPART_ERROR.
        QTest::newRow("exit code") << FormatMode::Quick
                                   << QByteArray(
                                          "Virtual Disk Service error:\r\nThe media is "
                                          "write protected.\r\n")
                                   << 5 << "DISKPART_EXIT_5\n";
        QTest::newRow("error phrase")
            << FormatMode::Full
            << QByteArray("DiskPart has encountered an error: Access is denied.\r\n") << 0
            << "DISKPART_ERROR\n";
        QTest::newRow("no volume")
            << FormatMode::Secure << QByteArray("There is no volume selected.\r\n") << 0
            << "DISKPART_ERROR\n";
        QTest::newRow("system cannot find")
            << FormatMode::Quick << QByteArray("The system cannot find the file specified.\r\n") << 0
            << "DISKPART_ERROR\n";
        // "online disk noerr" on a disk that is online already: a notice, and DiskPart goes on.
        QTest::newRow("already online")
            << FormatMode::Quick
            << QByteArray(
                   "Virtual Disk Service error:\r\nThis disk is already online.\r\n\r\n"
                   "DiskPart succeeded in cleaning the disk.\r\n\r\n"
                   "DiskPart successfully formatted the volume.\r\n")
            << 0 << "";
        // Opens with the same heading as the row before, but the reason under it is a real
        // failure. The heading alone therefore cannot decide; the line after it has to be read.
        QTest::newRow("service failure, exit 0")
            << FormatMode::Full
            << QByteArray("Virtual Disk Service error:\r\nThe media is write protected.\r\n") << 0
            << "DISKPART_ERROR\n";
        // The heading comes last with no reason below it. That counts as a failure, although a
        // line reporting success stands before it.
        QTest::newRow("service error without reason")
            << FormatMode::Quick
            << QByteArray(
                   "DiskPart successfully formatted the volume.\r\n"
                   "Virtual Disk Service error:\r\n")
            << 0 << "DISKPART_ERROR\n";
        // Every documented failure code, whatever the output says.
        for (const int code : {1, 2, 3, 4, 5}) {
            // The output claims success in each of these rows, so only the exit code can give the
            // failure away. The code is part of the row name to keep the names apart.
            QTest::addRow("exit code %d after success lines", code)
                << FormatMode::Quick << QByteArray("DiskPart successfully formatted the volume.\r\n") << code
                << QStringLiteral("DISKPART_EXIT_%1\n").arg(code);
        }
    }
    void diskpart_gets_the_mode_script() {
        QFETCH(platform::FormatMode, mode);
        QFETCH(QByteArray, out);
        QFETCH(int, exit);
        QFETCH(QString, marker);
        // The unchanged disk passes the identity checks, so the outcome depends only on DiskPart's
        // output and exit code.
        prepare(disk(QString(), {}), out, exit);
        platform::WindowsBackend backend;
        const platform::DiskOutcome r =
            backend.format_usb_disk({confirmed_, mode, 120}, platform::FormatWatch());
        // DiskPart read the mode's nine commands, ASCII, one per line and no empty line.
        QFile copy(path(QStringLiteral("dp.copy")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The expected bytes come from diskpart_script_bytes itself. This proves that the script
        // arrives byte for byte, not that its commands are the right ones.
        QCOMPARE(copy.readAll(), platform::scripts::diskpart_script_bytes(3, mode));
        QFile log(path(QStringLiteral("dp.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the path of the script file that DiskPart was given.
        const QString file = QString::fromUtf8(log.readAll().trimmed());
        // The name must end in a GUID of 8, 4, 4, 4 and 12 lower-case hex digits, so two runs do
        // not share a script file.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("/temp/zelm_diskpart_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                    "[0-9a-f]{4}-[0-9a-f]{12}\\.txt$"))
                     .match(file)
                     .hasMatch(),
                 qPrintable(file));
        // Removed whatever the outcome.
        QCOMPARE(temp_files(), QStringList());
        if (marker.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.technical));
            QVERIFY(r.output.contains(QLatin1String("DiskPart successfully formatted")));
        } else {
            QVERIFY(!r.ok());
            QVERIFY2(r.technical.contains(marker), qPrintable(r.technical));
            // The whole output travels with the marker.
            QVERIFY2(
                r.technical.contains(QString::fromLatin1(out).split(QLatin1Char('\r')).first()),
                qPrintable(r.technical));
        }
    }

    void unsafe_or_changed_disk_never_reaches_diskpart_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("SATA disk") << "BusType" << QJsonValue("SATA") << "SAFETY";
        QTest::newRow("boot disk") << "IsBoot" << QJsonValue(true) << "SAFETY";
        QTest::newRow("system disk") << "IsSystem" << QJsonValue(true) << "SAFETY";
        // Exactly twice the confirmed 15631122432 bytes. JSON numbers are doubles here, which hold
        // whole numbers of this size without loss.
        QTest::newRow("other size") << "Size" << QJsonValue(31262244864.0) << "SAFETY";
        // Only the last digit differs, 4 instead of 3, so comparing just the beginning of the
        // serial would miss it.
        QTest::newRow("other serial")
            << "SerialNumber" << QJsonValue("4C530001230509115264") << "SAFETY";
        // The machine then has disk 4 but no disk 3, so the lookup of the confirmed number finds
        // nothing.
        QTest::newRow("no such disk") << "Number" << QJsonValue(4) << "SAFETY";
    }
    void unsafe_or_changed_disk_never_reaches_diskpart() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        // DiskPart is set to report success, so a run that got through to it would end without an
        // error and fail the checks below.
        prepare(disk(key, value), "DiskPart successfully formatted the volume.\r\n", 0);
        platform::WindowsBackend backend;
        const platform::DiskOutcome r = backend.format_usb_disk(
            {confirmed_, platform::FormatMode::Secure, 120}, platform::FormatWatch());
        // The thrown marker itself, not a script line that happens to hold the word.
        QVERIFY2(r.technical.trimmed().startsWith(expected), qPrintable(r.technical));
        QCOMPARE(r.error, platform::DiskError::Safety);
        QVERIFY(!diskpart_ran());
        QCOMPARE(temp_files(), QStringList());
        // The user gets the same protection message whichever property was wrong, and the name of
        // the operation passed in does not appear in it.
        QCOMPARE(engine::format_failure_message(r, QStringLiteral("المسح الآمن"),
                                                engine::SystemTexts::Windows),
                 QStringLiteral("تم إيقاف العملية لحماية قرص النظام."));
    }

    // The model is display text: another spelling of it is still the confirmed disk.
    void model_text_plays_no_part() {
        // Letter case, wording and a pipe character are all different from the confirmed model,
        // while number, size and serial stay the same.
        prepare(disk(QStringLiteral("FriendlyName"), QJsonValue("BOB'S CRUZER | GLIDE")),
                "DiskPart successfully formatted the volume.\r\n", 0);
        platform::WindowsBackend backend;
        const platform::DiskOutcome r = backend.format_usb_disk(
            {confirmed_, platform::FormatMode::Quick, 120}, platform::FormatWatch());
        QVERIFY2(r.ok(), qPrintable(r.technical));
        // Success alone could hide a run that skipped the work, so the log has to show that
        // DiskPart was started.
        QVERIFY(diskpart_ran());
    }

    void target_names_model_size_serial_and_letters() {
        // Only the disk is read here, so DiskPart's answer is left empty.
        prepare(disk(QString(), {}), QByteArray(), 0);
        platform::WindowsBackend backend;
        const std::optional<platform::DiskRecord> t = backend.disk(3, 60);
        QVERIFY(t.has_value());
        QCOMPARE(t->number, 3);
        QCOMPARE(t->model, confirmed_.model);
        QCOMPARE(t->size, confirmed_.size);
        QCOMPARE(t->serial, confirmed_.serial);
        // Ties the record that was read to the identity the other tests send, using the comparison
        // the platform code offers.
        QVERIFY(platform::same_disk(t->identity(), confirmed_));
        QCOMPARE(t->bus, platform::BusType::Usb);
        QVERIFY(t->is_safe_usb());
        QCOMPARE(t->partitions.size(), 2);
        QCOMPARE(t->partitions.first().letter, QStringLiteral("E"));
        QCOMPARE(t->partitions.first().label, QStringLiteral("CAM"));
        QCOMPARE(t->partitions.first().file_system, QStringLiteral("FAT32"));
        // A missing letter comes back as an empty text, and the partition is still listed.
        QCOMPARE(t->partitions.last().letter, QString());
        // A disk that is not there is no disk.
        QVERIFY(!backend.disk(9, 60).has_value());
    }
};

// The tests need an event loop and processes but no window, so the main function without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestWindowsFormat)
#include "test_windows_format.moc"
