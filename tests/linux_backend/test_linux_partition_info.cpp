// The partition lookup: lsblk's devices with a fake /sys and /proc (start sectors, mounts,
// swaps), and the boot and system roles of a disk.
#include <QtTest>

#include "platform/linux_partition_info.h"
#include "platform/linux_system_facts.h"
#include "platform/lsblk_parser.h"
#include "tests/support/record_text.h"

using platform::DiskSystemUse;
using platform::LinuxSystemFacts;

namespace {

// The macro must expand to a string literal, because it is joined to the path at compile time. The
// closing slash lets file and directory names be appended directly.
const QString kFixtures = QStringLiteral(ZELM_SOURCE_DIR "/tests/linux_backend/fixtures/");

QList<platform::LsblkDevice> devices_of(const QByteArray& json) {
    const platform::LsblkParse parse = platform::parse_lsblk_json(json);
    if (!parse.ok()) {
        // QVERIFY leaves a function with a plain return and so cannot be used in a helper that
        // returns a value; qFatal ends the run instead.
        qFatal("%s", qPrintable(parse.error));
    }
    return parse.devices;
}

QList<platform::LsblkDevice> fixture_devices(const QString& name) {
    QFile f(kFixtures + name);
    if (!f.open(QIODevice::ReadOnly)) {
        // Stopping here keeps a missing file from being passed on as if it were lsblk output.
        qFatal("missing fixture %s", qPrintable(name));
    }
    return devices_of(f.readAll());
}

// A USB disk sdb: sdb1 with the given lsblk mount points, sdb2 holding an encrypted volume.
QList<platform::LsblkDevice> usb_disk_with(const QString& sdb1_mountpoints) {
    // The mount points are put in without quotes, so the caller must pass a complete JSON array
    // such as ["/boot"] or [null]. The device numbers and paths written here are what the
    // mountinfo and swap rows refer to: 8:17 is sdb1, and 254:0 is the encrypted volume nested
    // below sdb2.
    const QString json = QStringLiteral(R"({"blockdevices":[
        {"name":"sda","kname":"sda","path":"/dev/sda","maj:min":"8:0","type":"disk",
         "tran":"sata","mountpoints":[null]},
        {"name":"sdb","kname":"sdb","path":"/dev/sdb","maj:min":"8:16","type":"disk",
         "tran":"usb","mountpoints":[null],"children":[
           {"name":"sdb1","kname":"sdb1","path":"/dev/sdb1","maj:min":"8:17","type":"part",
            "mountpoints":%1},
           {"name":"sdb2","kname":"sdb2","path":"/dev/sdb2","maj:min":"8:18","type":"part",
            "mountpoints":[null],"children":[
              {"name":"sdb2_crypt","kname":"dm-0","path":"/dev/mapper/sdb2_crypt",
               "maj:min":"254:0","type":"crypt","mountpoints":[null]}]}]}]})")
                             .arg(sdb1_mountpoints);
    return devices_of(json.toUtf8());
}

QString mountinfo_line(const QString& maj_min, const QString& point, const QString& source) {
    // The point is inserted as it is, so one with a space would have to be passed already escaped
    // as \040. The mount id, options and ext4 are the same in each line.
    return QStringLiteral("40 1 %1 / %2 rw,relatime shared:1 - ext4 %3 rw\n")
        .arg(maj_min, point, source);
}

}  // namespace

// Three layers are tested: the lookup from a mount point to a partition using recorded fixtures,
// the boot and system roles using a small device tree built in code, and the parsers and file
// readers that supply both. The role rows change one source at a time (lsblk's mount points,
// mountinfo or swaps) to show that each can decide a role.
class TestLinuxPartitionInfo : public QObject {
    Q_OBJECT

  private slots:
    void lookup_data() {
        QTest::addColumn<QString>("lsblk");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("mount_point");
        // disk|offset|size|file system|model|bus|boot|system, or the failure's kind|detail
        QTest::addColumn<QString>("found");
        // The offset is in bytes: 1048576 is 2048 sectors of 512 bytes.
        QTest::newRow("FAT32 stick at 1 MiB")
            << "laptop_usb_stick.json"
            << "laptop_root"
            << "/media/user/KINGUSB"
            << "0|1048576|8589934592|FAT32|SanDisk Cruzer Blade|USB|false|false";
        // The same mount point with a closing slash must find the same partition.
        QTest::newRow("trailing slash")
            << "laptop_usb_stick.json"
            << "laptop_root"
            << "/media/user/KINGUSB/"
            << "0|1048576|8589934592|FAT32|SanDisk Cruzer Blade|USB|false|false";
        // lsblk does not show this mount; the kernel's table (with an escaped space) does.
        QTest::newRow("mount known only to mountinfo")
            << "laptop_usb_stick.json"
            << "laptop_root"
            << "/mnt/data stick"
            << "0|8590983168|7040139264|exFAT|SanDisk Cruzer Blade|USB|false|false";
        QTest::newRow("system SATA disk")
            << "sd_card_reader.json"
            << "sd_card_root"
            << "/"
            << "0|1048576|255000000000|EXT4|KINGSTON SA400S37240G|SATA|true|true";
        // The file system sits directly on the disk, with no partition and so no start sector: the
        // offset is 0.
        QTest::newRow("whole-disk file system")
            << "sd_card_reader.json"
            << "sd_card_root"
            << "/media/user/T5"
            << "1|0|61530439680|exFAT|Samsung Portable SSD T5|USB|false|false";
        QTest::newRow("not mounted anywhere") << "laptop_usb_stick.json"
                                              << "laptop_root"
                                              << "/media/user/NOPE"
                                              << "not found|/media/user/NOPE";
        // The partition is found, but its disk has no sdX name to take a number from. The failure
        // names the whole disk, not the partition.
        QTest::newRow("NVMe system disk has no number") << "laptop_usb_stick.json"
                                                        << "laptop_root"
                                                        << "/boot/efi"
                                                        << "no disk number|/dev/nvme0n1";
        QTest::newRow("SD card has no number") << "sd_card_reader.json"
                                               << "sd_card_root"
                                               << "/media/user/CAMERA"
                                               << "no disk number|/dev/mmcblk0";
        // For a device that is not a disk, the detail also gives the lsblk type in brackets.
        QTest::newRow("DVD is not a disk partition") << "laptop_usb_stick.json"
                                                     << "laptop_root"
                                                     << "/media/user/DEBIAN_12"
                                                     << "no disk number|/dev/sr0 (rom)";
        // This listing is paired with a root that has no start file for sdc1. The lookup must
        // report the file it could not read and not fall back to offset 0, which is a valid answer
        // for a whole-disk file system.
        QTest::newRow("partition start missing")
            << "usb_disk_no_model.json"
            << "laptop_root"
            << "/srv/backup"
            << "unreadable|" + kFixtures + "laptop_root/sys/class/block/sdc1/start";
    }
    void lookup() {
        QFETCH(QString, lsblk);
        QFETCH(QString, root);
        QFETCH(QString, mount_point);
        QFETCH(QString, found);
        // The facts are read below this directory instead of the real root, so the result does not
        // depend on the machine running the test.
        const LinuxSystemFacts facts(kFixtures + root);
        // Success and failure are both turned into one line of text, so a single column can hold
        // either expectation.
        QCOMPARE(record_text(
                     platform::partition_lookup_result(fixture_devices(lsblk), mount_point, facts)),
                 found);
    }

    void disk_roles_data() {
        QTest::addColumn<QString>("sdb1_mountpoints");
        QTest::addColumn<QString>("mountinfo");
        QTest::addColumn<QString>("swaps");
        QTest::addColumn<int>("disk");  // 0 sda (SATA), 1 sdb (USB)
        QTest::addColumn<bool>("is_boot");
        QTest::addColumn<bool>("is_system");
        const QString no_mounts;
        // A list with only the header means no active swap. Together with the empty mountinfo, it
        // leaves lsblk's mount points as the only source for the rows that use both.
        const QString no_swaps = "Filename Type Size Used Priority\n";
        QTest::newRow("data only")
            << R"(["/media/u/DATA"])" << no_mounts << no_swaps << 1 << false << false;
        QTest::newRow("/home is neither")
            << R"(["/home"])" << no_mounts << no_swaps << 1 << false << false;
        QTest::newRow("/boot") << R"(["/boot"])" << no_mounts << no_swaps << 1 << true << false;
        // The null entry comes first, so the search must go on past it to reach the real mount
        // point.
        QTest::newRow("/boot/efi")
            << R"([null, "/boot/efi"])" << no_mounts << no_swaps << 1 << true << false;
        QTest::newRow("/usr") << R"(["/usr"])" << no_mounts << no_swaps << 1 << false << true;
        // The root file system gives both roles, while /boot gives only the boot role and /usr
        // only the system role.
        QTest::newRow("/") << R"(["/"])" << no_mounts << no_swaps << 1 << true << true;
        // lsblk writes [SWAP] in place of a path for active swap, so it has to be recognised among
        // the mount points.
        QTest::newRow("swap shown by lsblk")
            << R"(["[SWAP]"])" << no_mounts << no_swaps << 1 << false << true;
        // No device in the list has the path /dev/root, so only the number 8:17 can lead to sdb1.
        QTest::newRow("/ by device number (source /dev/root)")
            << "[null]" << mountinfo_line("8:17", "/", "/dev/root") << no_swaps << 1 << true
            << true;
        // The reverse case: 0:45 belongs to no listed device, so the source path has to match.
        QTest::newRow("/boot by source (btrfs has no device number)")
            << "[null]" << mountinfo_line("0:45", "/boot", "/dev/sdb1") << no_swaps << 1 << true
            << false;
        // The mounted device is a grandchild of the disk (sdb, sdb2, sdb2_crypt), so looking only
        // at the direct partitions would miss it.
        QTest::newRow("/ on an encrypted volume of the disk")
            << "[null]" << mountinfo_line("254:0", "/", "/dev/mapper/sdb2_crypt") << no_swaps << 1
            << true << true;
        QTest::newRow("active swap partition")
            << "[null]" << no_mounts << no_swaps + "/dev/sdb2 partition 1000 0 -2\n"
            << 1 << false << true;
        // A swap file names no device. Its path is decoded to "/data/swap file", placed under the
        // mount at /data and so traced to sdb1.
        QTest::newRow("swap file on the disk")
            << "[null]" << mountinfo_line("8:17", "/data", "/dev/sdb1")
            << no_swaps + "/data/swap\\040file file 1000 0 -2\n"
            << 1 << false << true;
        // Both mount points matter: /swapfile lies under / on sda and not under /data on sdb.
        const QString swap_file_on_sda =
            mountinfo_line("8:0", "/", "/dev/sda") + mountinfo_line("8:17", "/data", "/dev/sdb1");
        QTest::newRow("swap file on another disk: not the USB disk")
            << "[null]" << swap_file_on_sda << no_swaps + "/swapfile file 1000 0 -2\n"
            << 1 << false << false;
        // The same input asked about the other disk. Here the root mount alone already gives both
        // roles, so the row before is the one that shows where the swap file is counted.
        QTest::newRow("swap file on another disk: that disk")
            << "[null]" << swap_file_on_sda << no_swaps + "/swapfile file 1000 0 -2\n"
            << 0 << true << true;
    }
    void disk_roles() {
        QFETCH(QString, sdb1_mountpoints);
        QFETCH(QString, mountinfo);
        QFETCH(QString, swaps);
        QFETCH(int, disk);
        QFETCH(bool, is_boot);
        QFETCH(bool, is_system);
        const QList<platform::LsblkDevice> devices = usb_disk_with(sdb1_mountpoints);
        // The disk column serves as a position in the device list, and this confirms that the
        // position holds a whole disk. Position and disk number agree here: sda is 0 and sdb is 1.
        QCOMPARE(devices.at(disk).type, QString("disk"));
        const DiskSystemUse use =
            platform::disk_system_use(devices, disk, platform::parse_mountinfo(mountinfo.toUtf8()),
                                      platform::parse_swaps(swaps.toUtf8()));
        QCOMPARE(use.is_boot, is_boot);
        QCOMPARE(use.is_system, is_system);
    }

    void reads_mountinfo_and_swaps() {
        // The first line has two optional fields before the lone dash and the third line has none,
        // so the type and source must be found from the dash and not by a fixed column. The
        // escapes \040 and \134 stand for a space and a backslash. The garbage line and the empty
        // one must be skipped without losing the line between them.
        const QByteArray mountinfo =
            "36 35 98:0 /mnt1 /mnt/a\\040b\\134c rw,noatime master:1 shared:2 - ext3 /dev/sdz9 "
            "rw,errors=continue\n"
            "garbage line\n"
            "37 35 0:50 / /run/user rw - tmpfs tmpfs rw\n"
            "\n";
        const QList<platform::MountEntry> mounts = platform::parse_mountinfo(mountinfo);
        QCOMPARE(mounts.size(), 2);
        QCOMPARE(mounts.at(0).maj_min, QString("98:0"));
        QCOMPARE(mounts.at(0).mount_point, QString("/mnt/a b\\c"));
        QCOMPARE(mounts.at(0).fs_type, QString("ext3"));
        QCOMPARE(mounts.at(0).source, QString("/dev/sdz9"));
        QCOMPARE(mounts.at(1).source, QString("tmpfs"));

        // The header uses tabs and the entry uses runs of spaces; both must split into the same
        // columns, and the header must not count as a swap.
        const QList<platform::SwapEntry> swaps = platform::parse_swaps(
            "Filename\tType\tSize\tUsed\tPriority\n/dev/zram0  partition 100 0 100\n");
        QCOMPARE(swaps.size(), 1);
        QCOMPARE(swaps.at(0).file, QString("/dev/zram0"));
        QCOMPARE(swaps.at(0).type, QString("partition"));

        // The root ends in a slash here, unlike in lookup(), and must work the same.
        const LinuxSystemFacts facts(kFixtures + "laptop_root/");
        // This is the start behind the exFAT row of lookup_data: 16779264 * 512 = 8590983168
        // bytes.
        QCOMPARE(facts.partition_start_sectors("sda2"), std::optional<qint64>(16779264));
        QVERIFY(!facts.partition_start_sectors("sdq1"));
        // The name becomes part of a path under sys/class/block, so one containing a path step
        // must give no value.
        QVERIFY(!facts.partition_start_sectors("../sda2"));
        // These counts describe the recorded swaps and mounts in laptop_root and must change along
        // with that fixture.
        QCOMPARE(facts.swaps().size(), 1);
        QCOMPARE(facts.mounts().size(), 8);
    }
};

QTEST_GUILESS_MAIN(TestLinuxPartitionInfo)
#include "test_linux_partition_info.moc"
