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
#include "platform/format_scripts.h"
#include "platform/windows_backend.h"
#include "tests/format/windows_stand_ins.h"

namespace {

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
    f.close();
    return !executable || f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

}  // namespace

class TestWindowsFormat : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString pwsh_;
    QByteArray saved_path_;
    const platform::DiskIdentity confirmed_{QStringLiteral("Bob's Cruzer Blade"), 15631122432,
                                            QStringLiteral("4C530001230509115263")};

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A fresh TEMP folder, the machine and DiskPart's answer for one run.
    void prepare(const QJsonObject& the_disk, const QByteArray& diskpart_out, int diskpart_exit) {
        QDir(path(QStringLiteral("temp"))).removeRecursively();
        QVERIFY(QDir().mkpath(path(QStringLiteral("temp"))));
        QFile::remove(path(QStringLiteral("dp.log")));
        QFile::remove(path(QStringLiteral("dp.copy")));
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
        qputenv("ZELM_DP_EXIT", QByteArray::number(diskpart_exit));
        qputenv("TEMP", path(QStringLiteral("temp")).toUtf8());
    }

    QStringList temp_files() const {
        return QDir(path(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden);
    }

    bool diskpart_ran() const { return QFile::exists(path(QStringLiteral("dp.log"))); }

  private slots:
    void initTestCase() {
        pwsh_ = find_pwsh();
        if (pwsh_.isEmpty()) {
            QSKIP("no PowerShell 7 here (scripts/setup.sh test installs it); skipped");
        }
        QVERIFY(dir_.isValid());
        const QString bin = path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(write_file(bin + QStringLiteral("/powershell"), kPowershell, true));
        QVERIFY(write_file(bin + QStringLiteral("/diskpart.exe"), kDiskpart, true));
        QVERIFY(write_file(path(QStringLiteral("prelude.ps1")), kPrelude));
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + saved_path_);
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
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("marker");  // empty: success
        const QByteArray ok = "DiskPart successfully formatted the volume.\r\n";
        QTest::newRow("quick") << "quick" << ok << 0 << "";
        QTest::newRow("full") << "full" << ok << 0 << "";
        QTest::newRow("secure") << "secure" << ok << 0 << "";
        QTest::newRow("exit code") << "quick"
                                   << QByteArray(
                                          "Virtual Disk Service error:\r\nThe media is "
                                          "write protected.\r\n")
                                   << 5 << "DISKPART_EXIT_5\n";
        QTest::newRow("error phrase")
            << "full" << QByteArray("DiskPart has encountered an error: Access is denied.\r\n") << 0
            << "DISKPART_ERROR\n";
        QTest::newRow("no volume") << "secure" << QByteArray("There is no volume selected.\r\n")
                                   << 0 << "DISKPART_ERROR\n";
        QTest::newRow("system cannot find")
            << "quick" << QByteArray("The system cannot find the file specified.\r\n") << 0
            << "DISKPART_ERROR\n";
        // "online disk noerr" on a disk that is online already: a notice, and DiskPart goes on.
        QTest::newRow("already online")
            << "quick"
            << QByteArray(
                   "Virtual Disk Service error:\r\nThis disk is already online.\r\n\r\n"
                   "DiskPart succeeded in cleaning the disk.\r\n\r\n"
                   "DiskPart successfully formatted the volume.\r\n")
            << 0 << "";
        QTest::newRow("service failure, exit 0")
            << "full"
            << QByteArray("Virtual Disk Service error:\r\nThe media is write protected.\r\n") << 0
            << "DISKPART_ERROR\n";
        QTest::newRow("service error without reason")
            << "quick"
            << QByteArray(
                   "DiskPart successfully formatted the volume.\r\n"
                   "Virtual Disk Service error:\r\n")
            << 0 << "DISKPART_ERROR\n";
        // Every documented failure code, whatever the output says.
        for (const int code : {1, 2, 3, 4, 5}) {
            QTest::addRow("exit code %d after success lines", code)
                << "quick" << QByteArray("DiskPart successfully formatted the volume.\r\n") << code
                << QStringLiteral("DISKPART_EXIT_%1\n").arg(code);
        }
    }
    void diskpart_gets_the_mode_script() {
        QFETCH(QString, mode);
        QFETCH(QByteArray, out);
        QFETCH(int, exit);
        QFETCH(QString, marker);
        prepare(disk(QString(), {}), out, exit);
        platform::WindowsBackend backend;
        const platform::PsResult r =
            backend.format_usb_disk({3, mode, confirmed_, 120}, platform::FormatWatch());
        // DiskPart read the mode's nine commands, ASCII, one per line and no empty line.
        QFile copy(path(QStringLiteral("dp.copy")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), platform::scripts::diskpart_script_bytes(3, mode));
        QFile log(path(QStringLiteral("dp.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString file = QString::fromUtf8(log.readAll().trimmed());
        QVERIFY2(QRegularExpression(
                     QStringLiteral("/temp/zelm_diskpart_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                    "[0-9a-f]{4}-[0-9a-f]{12}\\.txt$"))
                     .match(file)
                     .hasMatch(),
                 qPrintable(file));
        // Removed whatever the outcome.
        QCOMPARE(temp_files(), QStringList());
        if (marker.isEmpty()) {
            QVERIFY2(r.exit_code == 0, qPrintable(r.err));
            QVERIFY(r.out.contains(QLatin1String("DiskPart successfully formatted")));
        } else {
            QCOMPARE(r.exit_code, 1);
            QVERIFY2(r.err.contains(marker), qPrintable(r.err));
            // The whole output travels with the marker.
            QVERIFY2(r.err.contains(QString::fromLatin1(out).split(QLatin1Char('\r')).first()),
                     qPrintable(r.err));
        }
    }

    void unsafe_or_changed_disk_never_reaches_diskpart_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("SATA disk") << "BusType" << QJsonValue("SATA") << "SAFETY";
        QTest::newRow("boot disk") << "IsBoot" << QJsonValue(true) << "SAFETY";
        QTest::newRow("system disk") << "IsSystem" << QJsonValue(true) << "SAFETY";
        QTest::newRow("other model")
            << "FriendlyName" << QJsonValue("Bob's Cruzer Glide") << "SAFETY";
        QTest::newRow("model in other case")
            << "FriendlyName" << QJsonValue("BOB'S CRUZER BLADE") << "SAFETY";
        QTest::newRow("other size") << "Size" << QJsonValue(31262244864.0) << "SAFETY";
        QTest::newRow("other serial")
            << "SerialNumber" << QJsonValue("4C530001230509115264") << "SAFETY";
        QTest::newRow("no such disk") << "Number" << QJsonValue(4) << "No MSFT_Disk";
    }
    void unsafe_or_changed_disk_never_reaches_diskpart() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        prepare(disk(key, value), "DiskPart successfully formatted the volume.\r\n", 0);
        platform::WindowsBackend backend;
        const platform::PsResult r = backend.format_usb_disk(
            {3, QStringLiteral("secure"), confirmed_, 120}, platform::FormatWatch());
        QCOMPARE(r.exit_code, 1);
        // The thrown marker itself, not a script line that happens to hold the word.
        QVERIFY2(r.err.trimmed().startsWith(expected) ||
                     (expected != QLatin1String("SAFETY") && r.err.contains(expected)),
                 qPrintable(r.err));
        QVERIFY(!diskpart_ran());
        QCOMPARE(temp_files(), QStringList());
        const QString msg = engine::format_failure_message(engine::format_technical_text(r),
                                                           QStringLiteral("المسح الآمن"));
        QCOMPARE(msg == QStringLiteral("تم إيقاف العملية لحماية قرص النظام."),
                 expected == QLatin1String("SAFETY"));
    }

    void target_names_model_size_serial_and_letters() {
        prepare(disk(QString(), {}), QByteArray(), 0);
        platform::WindowsBackend backend;
        const engine::FormatTarget t = engine::read_format_target(backend.format_target(3, 60));
        QCOMPARE(t.number, 3);
        QCOMPARE(t.identity.model, confirmed_.model);
        QCOMPARE(t.identity.size, confirmed_.size);
        QCOMPARE(t.identity.serial, confirmed_.serial);
        QCOMPARE(t.bus_type, QStringLiteral("USB"));
        QVERIFY(!t.is_boot && !t.is_system);
        QCOMPARE(t.volumes.size(), 1);
        QCOMPARE(t.volumes.first().drive, QStringLiteral("E:"));
        QCOMPARE(t.volumes.first().label, QStringLiteral("CAM"));
        QCOMPARE(t.volumes.first().file_system, QStringLiteral("FAT32"));
        // A disk that is not there is an error with PowerShell's reason.
        QVERIFY_THROWS_EXCEPTION(platform::Error,
                                 engine::read_format_target(backend.format_target(9, 60)));
    }
};

QTEST_GUILESS_MAIN(TestWindowsFormat)
#include "test_windows_format.moc"
