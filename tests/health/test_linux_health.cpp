// The Linux health report: lsblk's JSON of machines with two USB sticks (one without
// partitions) beside other disks, turned into the Windows report's two sections; and
// the backend end to end with stand-in lsblk and smartctl, and once with the real lsblk.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/linux_backend.h"
#include "platform/linux_health.h"

namespace {

// ZELM_SOURCE_DIR must be a string literal, because it is joined to the text after it at compile
// time. The closing slash lets callers append a bare file name.
const QString kFixtures = QStringLiteral(ZELM_SOURCE_DIR "/tests/health/fixtures/");

// A file that cannot be opened reads the same as an empty one. A missing fixture therefore shows
// up later, as a failed comparison, and a call log that was never written comes back as an empty
// list of calls.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The body needs no interpreter line, since it is put in front here. QVERIFY returns from this
// helper alone: when the file cannot be opened the test is marked failed, but the caller carries
// on with its next statement.
void write_program(const QString& path, const QByteArray& body) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    f.close();
    // A newly created file has no execute bit, and without one the backend could not start the
    // script. The bit is added to the permissions already there, so read and write stay as they
    // were.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// What Windows prints for this machine: disks by number, partitions by disk and number.
const QString kReport = QStringLiteral(
    "Number            : 0\n"
    "FriendlyName      : SanDisk Cruzer Blade\n"
    "SerialNumber      : 4C530001230913117292\n"
    "BusType           : USB\n"
    "PartitionStyle    : GPT\n"
    "OperationalStatus : Online\n"
    "HealthStatus      : Healthy\n"
    "IsReadOnly        : False\n"
    "IsOffline         : False\n"
    "Size              : 15631122432\n"
    "\n"
    "Number            : 1\n"
    "FriendlyName      : Generic Flash Disk\n"
    "SerialNumber      : AA00000000000489\n"
    "BusType           : USB\n"
    "PartitionStyle    : RAW\n"
    "OperationalStatus : Online\n"
    "HealthStatus      : Unknown\n"
    "IsReadOnly        : True\n"
    "IsOffline         : False\n"
    "Size              : 4026531840\n"
    "\n"
    "\n"
    "DiskNumber PartitionNumber DriveLetter      Type   GptType                                    "
    "   "
    "Size IsReadOnly IsOffline\n"
    "---------- --------------- -----------      ----   -------                                    "
    "   "
    "---- ---------- ---------\n"
    "         0               1                  System {c12a7328-f81f-11d2-ba4b-00a0c93ec93b}   "
    "209715200      False     False\n"
    "         0               2 /media/user/ZELM Basic  {ebd0a0a2-b9e5-4433-87c0-68b6b72699c7} "
    "15420358656      False     False\n");

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot it is named after. The first tests call the conversion functions directly with
// recorded or inline text, so they need neither USB hardware nor installed programs. The last ones
// go through LinuxBackend, which starts real processes.
class TestLinuxHealth : public QObject {
    Q_OBJECT

  private slots:
    // The two callbacks in HealthFacts answer what lsblk's JSON does not: a partition's number and
    // a disk's health. Giving fixed answers makes the text depend on the fixture alone, so it can
    // be compared with kReport character by character.
    void report_from_lsblk() {
        platform::HealthFacts facts;
        QStringList asked;
        // This is enough for a fixture whose partitions are numbered 1 and 2: a kernel name such
        // as "sda2" gives 2 and "sda1" gives 1.
        facts.partition_number = [](const QString& kname) -> std::optional<int> {
            return kname.endsWith('2') ? 2 : 1;
        };
        // Every call is recorded in order, so the comparison at the end catches a wrong disk, a
        // repeated question and a changed order alike. Answering "Unknown" for anything but sda
        // gives the second disk the status kReport expects.
        facts.health_status = [&asked](const QString& disk) {
            asked << disk;
            return disk == "sda" ? QStringLiteral("Healthy") : QStringLiteral("Unknown");
        };
        const platform::PsResult r =
            platform::usb_health_text(read_file(kFixtures + "two_usb_disks.json"), facts);
        // A failed QCOMPARE ends the test, so the exit code and error text come first: a failed
        // conversion is then reported as such and not as a long difference in the report.
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, kReport);
        // Only the USB disks are asked about, never the internal one.
        QCOMPARE(asked, (QStringList{"sda", "sdb"}));
    }

    // lsblk as a real kernel printed it for two emulated USB sticks (sgdisk's reserved and
    // basic data partitions on one, nothing on the other) beside the guest's virtio disk;
    // the partition numbers come from the kernel names when sysfs is not at hand.
    void report_from_a_real_kernel() {
        // HealthFacts{} holds no callbacks at all. The report must still be complete: both disks
        // show "Unknown" health, and the partition rows still carry the numbers 1 and 2.
        const platform::PsResult r = platform::usb_health_text(
            read_file(kFixtures + "vm_two_usb_sticks.json"), platform::HealthFacts{});
        QCOMPARE(r.exit_code, 0);
        // The markers stand for the disk number, the last digit of the serial, the partition style
        // and the size. The first disk is filled with 0, 1, GPT and 268435456, so its serial line
        // ends in "ZELM00000001".
        const QString disk = QStringLiteral(
            "Number            : %1\n"
            "FriendlyName      : SanDisk Cruzer Blade\n"
            "SerialNumber      : ZELM0000000%2\n"
            "BusType           : USB\n"
            "PartitionStyle    : %3\n"
            "OperationalStatus : Online\n"
            "HealthStatus      : Unknown\n"
            "IsReadOnly        : False\n"
            "IsOffline         : False\n"
            "Size              : %4\n");
        // A property list ends with one newline, so one more makes the blank line between disks
        // and two more make the two blank lines before the table. Column widths follow the
        // content: nothing is mounted here, so DriveLetter is as wide as its 11-character heading,
        // while in kReport the 16 characters of "/media/user/ZELM" widen it. A disk without
        // partitions adds no row.
        QCOMPARE(r.out,
                 disk.arg("0", "1", "GPT", "268435456") + "\n" +
                     disk.arg("1", "2", "RAW", "134217728") +
                     "\n\n"
                     "DiskNumber PartitionNumber DriveLetter Type     GptType                    "
                     "                 Size IsReadOnly IsOffline\n"
                     "---------- --------------- ----------- ----     -------                    "
                     "                 ---- ---------- ---------\n"
                     "         0               1             Reserved "
                     "{e3c9e316-0b5c-4db8-817d-f92df00215ae}  16777216      False     False\n"
                     "         0               2             Basic    "
                     "{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7} 250592768      False     False\n");
    }

    // Finding no USB disk is a success with empty output, not an error. A caller can tell it from
    // a failed run by the exit code alone, and the table headings must not appear either.
    void no_usb_disk_prints_nothing() {
        // The disk has a partition of its own, so the test also shows that partitions of a disk
        // left out of the report do not slip into the table.
        const QByteArray internal_only =
            R"({"blockdevices":[{"name":"nvme0n1","kname":"nvme0n1","type":"disk","tran":"nvme",)"
            R"("size":512110190592,"children":[{"name":"nvme0n1p1","kname":"nvme0n1p1",)"
            R"("type":"part","size":536870912}]}]})";
        const platform::PsResult r = platform::usb_health_text(internal_only, {});
        QCOMPARE(r.exit_code, 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.isEmpty());
    }

    // Text that is not JSON must give a non-zero exit code and a message, or it would look the
    // same as a machine without USB disks. The wording of the message is left open.
    void not_lsblk_json() {
        const platform::PsResult r = platform::usb_health_text("lsblk: bad usage\n", {});
        QCOMPARE(r.exit_code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }

    // The columns are the kind of partition table, the type code inside it, whether the partition
    // is a logical one, and the Windows name expected. Codes missing from the mapping give
    // "Unknown", as the two Linux rows show.
    void partition_types_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("logical");
        QTest::addColumn<QString>("windows");

        // This GUID is in upper case while the other GPT rows are in lower case, so the lookup has
        // to ignore case.
        QTest::newRow("basic data") << "gpt"
                                    << "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7" << false << "Basic";
        QTest::newRow("EFI system") << "gpt"
                                    << "c12a7328-f81f-11d2-ba4b-00a0c93ec93b" << false << "System";
        QTest::newRow("MSR") << "gpt"
                             << "e3c9e316-0b5c-4db8-817d-f92df00215ae" << false << "Reserved";
        QTest::newRow("recovery") << "gpt"
                                  << "de94bba4-06d1-4d40-a16a-bfd50179d6ac" << false << "Recovery";
        QTest::newRow("linux on gpt")
            << "gpt"
            << "0fc63daf-8483-4772-8e79-3d69d8477de4" << false << "Unknown";
        QTest::newRow("FAT32 LBA") << "dos"
                                   << "0xc" << false << "FAT32 XINT13";
        QTest::newRow("FAT32") << "dos"
                               << "0xb" << false << "FAT32";
        QTest::newRow("NTFS or exFAT") << "dos"
                                       << "0x7" << false << "IFS";
        QTest::newRow("extended") << "dos"
                                  << "0x5" << false << "Extended";
        // The code is the same 0xc that gives "FAT32 XINT13" above. The logical flag outranks the
        // type code, so it has to be looked at first.
        QTest::newRow("logical FAT32") << "dos"
                                       << "0xc" << true << "Logical";
        QTest::newRow("linux on mbr") << "dos"
                                      << "0x83" << false << "Unknown";
        QTest::newRow("no table") << ""
                                  << "" << false << "Unknown";
    }

    void partition_types() {
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(bool, logical);
        QFETCH(QString, windows);
        QCOMPARE(platform::windows_partition_type(table, type, logical), windows);
    }

    // There are three verdicts, not two: "passed" true is Healthy, false is Unhealthy, and a
    // missing answer is Unknown. Treating a missing answer as false would report a working stick
    // as failing.
    void smartctl_verdicts_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("health");
        QTest::newRow("passed") << QByteArray(R"({"smart_status":{"passed":true}})") << "Healthy";
        QTest::newRow("failed") << QByteArray(R"({"smart_status":{"passed":false}})")
                                << "Unhealthy";
        // This is valid JSON with no smart_status member, so parsing succeeds and the verdict
        // still has to be Unknown.
        QTest::newRow("bridge without SMART")
            << QByteArray(R"({"smartctl":{"exit_status":2,"messages":[{"string":)"
                          R"("Read Device Identity failed: Unsupported"}]}})")
            << "Unknown";
        // Plain text in place of JSON must end in Unknown too, without an error of its own.
        QTest::newRow("no rights")
            << QByteArray("Smartctl open device: /dev/sda failed") << "Unknown";
        QTest::newRow("nothing") << QByteArray() << "Unknown";
    }

    void smartctl_verdicts() {
        QFETCH(QByteArray, json);
        QFETCH(QString, health);
        QCOMPARE(platform::health_from_smartctl_json(json), health);
    }

    void backend_with_stand_ins_data() {
        QTest::addColumn<QString>("lsblk_mode");
        QTest::addColumn<bool>("with_smartctl");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // The second disk is already "Unknown" in kReport, so replacing the single "Healthy" gives
        // the report in which neither disk has a verdict.
        QString unknown = kReport;
        unknown.replace("HealthStatus      : Healthy", "HealthStatus      : Unknown");
        QTest::newRow("lsblk and smartctl") << "" << true << 0 << kReport << "";
        // In this mode the script refuses any call that names MOUNTPOINTS. The full report is
        // still expected, so the backend has to call lsblk again without that column.
        QTest::newRow("util-linux before 2.37") << "old" << true << 0 << kReport << "";
        QTest::newRow("without smartctl") << "" << false << 0 << unknown << "";
        // lsblk's own exit code and message must reach the caller unchanged, apart from the
        // newline that echo adds, which is absent from the expected text.
        QTest::newRow("lsblk fails") << "fail" << true << 32 << ""
                                     << "lsblk: cannot read /sys/dev/block: Permission denied";
    }

    void backend_with_stand_ins() {
        QFETCH(QString, lsblk_mode);
        QFETCH(bool, with_smartctl);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);

        // The directory and everything in it is removed when this goes out of scope, so every row
        // starts with an empty call log.
        QTemporaryDir dir;
        const QString bin = dir.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        const QString log = dir.filePath("calls.log");
        // The call is logged before anything else, so refused calls are recorded too. The mode is
        // put in front of the arguments for matching: "old:--json ... MOUNTPOINTS" meets the first
        // pattern and "fail:" the second, while an empty mode starts with a bare colon, matches
        // neither and falls through to printing the fixture.
        write_program(bin + "/lsblk",
                      QStringLiteral("echo \"lsblk $*\" >> '%1'\n"
                                     "case \"%2:$*\" in\n"
                                     "  old:*MOUNTPOINTS*) echo 'lsblk: unknown column: "
                                     "MOUNTPOINTS' >&2; exit 1;;\n"
                                     "  fail:*) echo 'lsblk: cannot read /sys/dev/block: "
                                     "Permission denied' >&2; exit 32;;\n"
                                     "esac\n"
                                     "cat '%3'\n")
                          .arg(log, lsblk_mode, kFixtures + "two_usb_disks.json")
                          .toUtf8());
        if (with_smartctl) {
            // The third argument is the device, after -H and -j. The pattern accepts any path
            // ending in /dev/sda, because the backend puts its system root in front. Other devices
            // get JSON without a verdict and exit code 2, which the report must show as "Unknown".
            write_program(
                bin + "/smartctl",
                QStringLiteral("echo \"smartctl $*\" >> '%1'\n"
                               "case \"$3\" in\n"
                               "  */dev/sda) echo '{\"smart_status\":{\"passed\":true}}';;\n"
                               "  *) echo '{\"smartctl\":{\"exit_status\":2}}'; exit 2;;\n"
                               "esac\n")
                    .arg(log)
                    .toUtf8());
        }
        platform::LinuxBackendSettings settings;
        settings.program_path = QStringList{bin};
        settings.system_root = kFixtures + "usb_root";
        platform::LinuxBackend backend(settings);

        const platform::PsResult r = backend.usb_health_report(60);
        QCOMPARE(r.exit_code, exit_code);
        QCOMPARE(r.out, out);
        QCOMPARE(r.err, err);

        const QStringList calls = QString::fromUtf8(read_file(log)).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!calls.isEmpty());
        // The first call alone is checked, since the "old" row makes a further one with other
        // columns. Testing the start and one later run of columns leaves those between them free
        // to change.
        QVERIFY(calls.first().startsWith("lsblk --json --bytes --output NAME,"));
        QVERIFY(calls.first().contains(",SERIAL,PTTYPE,PARTTYPE,STATE"));
        QStringList smart;
        for (const QString& call : calls) {
            if (call.startsWith("smartctl ")) {
                smart << call;
            }
        }
        // smartctl must run once per USB disk, in report order, with device paths below the
        // configured root. When lsblk fails there is no disk to ask about, so no call may be
        // logged.
        if (with_smartctl && exit_code == 0) {
            const QString dev = settings.system_root + "/dev/";
            QCOMPARE(smart, (QStringList{"smartctl -H -j " + dev + "sda",
                                         "smartctl -H -j " + dev + "sdb"}));
        } else {
            QVERIFY(smart.isEmpty());
        }
    }

    // This runs with the default settings, so it shows that the installed lsblk knows the
    // requested columns. The disks of the machine are unknown, hence just the exit code and the
    // start of the text are checked.
    void real_lsblk_accepts_the_columns() {
        platform::LinuxBackend backend;
        if (backend.find_program("lsblk").isEmpty()) {
            QSKIP("lsblk is not installed here (Debian package util-linux).");
        }
        const platform::PsResult r = backend.usb_health_report(60);
        QVERIFY2(r.exit_code == 0, qPrintable(r.err));
        // This machine's USB disks, if any, each have their property list.
        QVERIFY(r.out.isEmpty() || r.out.startsWith("Number            : "));
    }
};

// The guiless main creates a QCoreApplication, so these tests need no display. The moc include
// below it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLinuxHealth)
#include "test_linux_health.moc"
