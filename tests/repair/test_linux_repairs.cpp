// The Linux backend's disk safety, diagnosis and repairs over lsblk output recorded in the
// real-kernel guest and fake /sys and /proc trees, with recording stand-ins for mount and
// blockdev.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "platform/linux_backend.h"
#include "tests/repair/linux_machine.h"

using platform::LinuxBackend;

namespace {

// "maj:min point source" mountinfo lines, "file type" swaps, knames with a holder, and
// "kname point" mount points that lsblk shows.
struct InUse {
    QStringList mounts;
    QStringList swaps;
    QStringList holders;
    QStringList lsblk_mounts;
};

void apply(LinuxMachine& m, const InUse& use) {
    for (const QString& line : use.mounts) {
        const QStringList f = line.split(' ');
        m.mount(f[0], f[1], f[2]);
    }
    for (const QString& line : use.swaps) {
        const QStringList f = line.split(' ');
        m.swap(f[0], f[1]);
    }
    for (const QString& kname : use.holders) {
        m.write(QStringLiteral("/sys/class/block/%1/holders/dm-0").arg(kname), QByteArray());
    }
    QJsonObject json = guest_sticks();
    for (const QString& line : use.lsblk_mounts) {
        const QStringList f = line.split(' ');
        json = mounted(json, f[0], f[1]);
    }
    m.set_lsblk(json);
}

}  // namespace

Q_DECLARE_METATYPE(InUse)

class TestLinuxRepairs : public QObject {
    Q_OBJECT

  private slots:
    void first_safe_usb_disk_data() {
        QTest::addColumn<InUse>("use");
        QTest::addColumn<QString>("number");
        QTest::newRow("nothing in use") << InUse{} << "0";
        QTest::newRow("mounted elsewhere") << InUse{{"8:1 /mnt/x /dev/sda1"}, {}, {}, {}} << "0";
        QTest::newRow("/homework is not /home")
            << InUse{{"8:1 /homework /dev/sda1"}, {}, {}, {}} << "0";
        QTest::newRow("home on the first stick")
            << InUse{{"8:1 /home /dev/sda1"}, {}, {}, {}} << "1";
        QTest::newRow("var as lsblk shows it") << InUse{{}, {}, {}, {"sda2 /var"}} << "1";
        QTest::newRow("active swap partition") << InUse{{}, {"/dev/sda2 partition"}, {}, {}} << "1";
        QTest::newRow("swap file on the stick")
            << InUse{{"8:1 /data /dev/sda1"}, {"/data/swapfile file"}, {}, {}} << "1";
        QTest::newRow("open LUKS or LVM member") << InUse{{}, {}, {"sda2"}, {}} << "1";
        QTest::newRow("boot/efi, usr and root on three sticks")
            << InUse{{"8:1 /boot/efi /dev/sda1", "8:18 /usr /dev/sdb2", "8:33 / /dev/sdc1"},
                     {},
                     {},
                     {}}
            << "3";
        QTest::newRow("every stick in use; the virtio disk never counts")
            << InUse{{"8:1 /boot /dev/sda1", "8:18 /usr /dev/sdb2", "8:33 /home /dev/sdc1",
                      "8:48 /var /dev/sdd"},
                     {},
                     {},
                     {}}
            << "";
    }
    void first_safe_usb_disk() {
        QFETCH(InUse, use);
        QFETCH(QString, number);
        LinuxMachine m;
        apply(m, use);
        LinuxBackend backend(m.settings());
        const platform::PsResult r = backend.safe_usb_disk_number(20);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out.trimmed(), number);
    }

    void identity_line_data() {
        QTest::addColumn<InUse>("use");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain stick") << InUse{} << 0 << "0|QEMU HARDDISK|USB|False|False|67108864";
        QTest::newRow("root on it") << InUse{{"8:1 / /dev/sda1"}, {}, {}, {}} << 0
                                    << "0|QEMU HARDDISK|USB|True|True|67108864";
        QTest::newRow("boot on it")
            << InUse{{}, {}, {}, {"sdb1 /boot"}} << 1 << "1|QEMU HARDDISK|USB|True|False|67108864";
        QTest::newRow("home on it") << InUse{{"8:48 /home /dev/sdd"}, {}, {}, {}} << 3
                                    << "3|QEMU HARDDISK|USB|False|True|67108864";
        QTest::newRow("no such disk") << InUse{} << 4 << "|||||";
    }
    void identity_line() {
        QFETCH(InUse, use);
        QFETCH(int, number);
        QFETCH(QString, line);
        LinuxMachine m;
        apply(m, use);
        LinuxBackend backend(m.settings());
        QCOMPARE(backend.disk_identity(number, 60).out.trimmed(), line);
    }

    void disk_by_model() {
        LinuxMachine m;
        m.set_lsblk(with_device(guest_sticks(), QStringLiteral("sdc"), [](QJsonObject& o) {
            o.insert(QStringLiteral("model"), QStringLiteral("Bob's Stick  "));
        }));
        LinuxBackend backend(m.settings());
        // Matched by the name the enumeration gives: vendor and model.
        QCOMPARE(backend.usb_disk_number_for_model(QStringLiteral("QEMU BOB'S STICK"), 20).out,
                 QStringLiteral("2\n"));
        // Four sticks of one model: the first listed.
        QCOMPARE(backend.usb_disk_number_for_model(QStringLiteral("qemu harddisk"), 20).out,
                 QStringLiteral("0\n"));
        QCOMPARE(backend.usb_disk_number_for_model(QStringLiteral("Removable USB"), 20).out,
                 QString());
    }

    void diagnosis_of_the_guest_sticks() {
        LinuxMachine m;
        m.set_lsblk(guest_sticks());
        for (const char* disk : {"sda", "sdb", "sdc", "sdd"}) {
            m.write(QStringLiteral("/sys/block/%1/device/state").arg(disk),
                    qstrcmp(disk, "sdb") == 0 ? "offline\n" : "running\n");
            m.write(QStringLiteral("/sys/block/%1/ro").arg(disk),
                    qstrcmp(disk, "sdc") == 0 ? "1\n" : "0\n");
        }
        m.write(QStringLiteral("/sys/class/block/sdb2/partition"), "5\n");  // a logical one
        LinuxBackend backend(m.settings());
        const platform::PsResult r = backend.disk_diagnosis(30);
        QCOMPARE(r.exit_code, 0);
        const QJsonArray disks = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(disks.size(), 4);  // the virtio root disk is not on the USB bus
        auto part = [&](int d, int p) { return disks[d]["Partitions"].toArray()[p].toObject(); };
        QCOMPARE(disks[0]["PartitionStyle"].toString(), QStringLiteral("GPT"));
        QCOMPARE(part(0, 0)["Type"].toString(), QStringLiteral("Basic"));
        QCOMPARE(part(0, 0)["GptType"].toString(),
                 QStringLiteral("{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}"));
        QCOMPARE(part(0, 0)["DriveLetter"].toString(), QString());
        QCOMPARE(part(0, 0)["FileSystem"].toString(), QString());  // only mounted ones tell
        QCOMPARE(part(0, 1)["Type"].toString(), QStringLiteral("Unknown"));
        QCOMPARE(disks[1]["PartitionStyle"].toString(), QStringLiteral("MBR"));
        QCOMPARE(disks[1]["IsOffline"].toBool(), true);
        QCOMPARE(disks[1]["Operational"].toString(), QStringLiteral("Offline"));
        QCOMPARE(disks[1]["IsReadOnly"].toBool(), false);
        QCOMPARE(part(1, 0)["Type"].toString(), QStringLiteral("FAT32 XINT13"));
        QCOMPARE(part(1, 0)["GptType"].toString(), QString());
        QCOMPARE(part(1, 0)["DriveLetter"].toString(), QStringLiteral("/mnt/fat"));
        QCOMPARE(part(1, 0)["FileSystem"].toString(), QStringLiteral("FAT32"));
        QCOMPARE(part(1, 0)["FileSystemLabel"].toString(), QStringLiteral("MBRFAT"));
        QCOMPARE(part(1, 1)["Type"].toString(), QStringLiteral("IFS"));
        QCOMPARE(part(1, 1)["PartitionNumber"].toInt(), 5);
        QCOMPARE(disks[2]["IsReadOnly"].toBool(), true);
        QCOMPARE(disks[2]["IsOffline"].toBool(), false);
        // The superfloppy, as the Windows script prints it, keys in order.
        QCOMPARE(r.out.mid(r.out.lastIndexOf("{\"Number\":3")).trimmed(),
                 QStringLiteral(R"({"Number":3,"Model":"QEMU HARDDISK","Size":67108864,)"
                                R"("BusType":"USB","IsOffline":false,"IsReadOnly":false,)"
                                R"("IsBoot":false,"IsSystem":false,"PartitionStyle":"RAW",)"
                                R"("Health":"Healthy","Operational":"Online","Partitions":[)"
                                R"({"PartitionNumber":1,"DriveLetter":"","Type":"IFS",)"
                                R"("GptType":"","Size":67108864,"FileSystem":"",)"
                                R"("FileSystemLabel":""}]}])"));
    }

    void diagnosis_marks_a_system_stick() {
        LinuxMachine m;
        apply(m, InUse{{"8:2 /home /dev/sda2"}, {}, {}, {}});
        LinuxBackend backend(m.settings());
        const QJsonArray disks =
            QJsonDocument::fromJson(backend.disk_diagnosis(30).out.toUtf8()).array();
        QCOMPARE(disks[0]["IsSystem"].toBool(), true);
        QCOMPARE(disks[0]["IsBoot"].toBool(), false);
        QCOMPARE(disks[1]["IsSystem"].toBool(), false);
    }

    void mount_as_root_data() {
        QTest::addColumn<InUse>("use");
        QTest::addColumn<QStringList>("lsblk_mounts");
        QTest::addColumn<QStringList>("busy_folders");  // under /media/root, not empty
        QTest::addColumn<QString>("err");               // empty: mounted
        QTest::addColumn<QStringList>("mount_args");
        const QString media = QStringLiteral("/media/root/");
        QTest::newRow("GPT basic data on the first stick")
            << InUse{} << QStringList() << QStringList() << ""
            << QStringList{"/dev/sda1", media + "GPTDATA"};
        QTest::newRow("first stick holds /home: MBR exFAT on the second")
            << InUse{{"8:1 /home /dev/sda1"}, {}, {}, {}} << QStringList() << QStringList() << ""
            << QStringList{"/dev/sdb2", media + "MBREXFAT"};
        QTest::newRow("label folder busy: the UUID")
            << InUse{} << QStringList() << QStringList{"GPTDATA"} << ""
            << QStringList{"/dev/sda1", media + "9C96-08F7"};
        QTest::newRow("no folder free")
            << InUse{} << QStringList() << QStringList{"GPTDATA", "9C96-08F7", "sda1"}
            << "NO_FREE_LETTER" << QStringList();
        QTest::newRow("only a Linux partition lacks a mount")
            << InUse{} << QStringList{"sda1 /media/x"} << QStringList()
            << "UNSUPPORTED_NO_LETTER_PARTITION" << QStringList();
        QTest::newRow("every partition mounted")
            << InUse{} << QStringList{"sda1 /media/x", "sda2 /media/y"} << QStringList()
            << "NO_MISSING_LETTER" << QStringList();
        QTest::newRow("no safe stick")
            << InUse{{"8:1 /boot /dev/sda1", "8:18 /usr /dev/sdb2", "8:33 /home /dev/sdc1",
                      "8:48 /var /dev/sdd"},
                     {},
                     {},
                     {}}
            << QStringList() << QStringList() << "NO_USB_DISK" << QStringList();
    }
    void mount_as_root() {
        QFETCH(InUse, use);
        QFETCH(QStringList, lsblk_mounts);
        QFETCH(QStringList, busy_folders);
        QFETCH(QString, err);
        QFETCH(QStringList, mount_args);
        LinuxMachine m;
        use.lsblk_mounts += lsblk_mounts;
        apply(m, use);
        for (const QString& folder : busy_folders) {
            m.write("/media/root/" + folder + "/file", "x");
        }
        LinuxBackend backend(m.settings(true));
        qunsetenv("SUDO_USER");
        const platform::PsResult r = backend.assign_drive_letter(30);
        if (!err.isEmpty()) {
            QCOMPARE(r.exit_code, 1);
            QVERIFY2(r.err.contains(err), qPrintable(r.err));
            QVERIFY(m.args_of("mount").isEmpty());
            return;
        }
        QCOMPARE(r.exit_code, 0);
        const QString folder = mount_args.last();
        mount_args.last() = m.root() + folder;
        QCOMPARE(m.args_of("mount"), mount_args);
        QVERIFY(QFileInfo(m.root() + folder).isDir());
        const QString part = mount_args.first() == "/dev/sda1" ? "0 Partition 1" : "1 Partition 2";
        QCOMPARE(r.out, "Assigned " + folder + " to Disk " + part + "\n");
    }

    void mount_refuses_a_swapped_stick() {
        LinuxMachine m;
        m.set_lsblk(guest_sticks());
        // Between the choice and the act another stick took the number.
        m.set_lsblk(with_device(guest_sticks(), "sda",
                                [](QJsonObject& o) { o.insert("model", "Other Stick"); }),
                    2);
        LinuxBackend backend(m.settings(true));
        const platform::PsResult r = backend.assign_drive_letter(30);
        QCOMPARE(r.exit_code, 1);
        QVERIFY(r.err.contains("SAFETY"));
        QVERIFY(m.args_of("mount").isEmpty());
    }

    void mount_through_udisks() {
        LinuxMachine m;
        m.set_lsblk(with_device(guest_sticks(), "sda1", [](QJsonObject& o) {
            o.insert("label", "../\u202Eetc");  // a label is no path
        }));
        m.write_program("udisksctl",
                        "printf '%s\\n' \"$@\" >> \"$0.args\"\n"
                        "[ \"$1\" = status ] && exit 0\n"
                        "echo \"Mounted $4 at /media/ana/STICK\"\n");
        LinuxBackend backend(m.settings(false));
        const platform::PsResult r = backend.assign_drive_letter(30);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QStringLiteral("Assigned /media/ana/STICK to Disk 0 Partition 1\n"));
        QVERIFY(m.args_of("mount").isEmpty());
        // Without udisks and without root there is no way to mount.
        QFile::remove(m.bin() + "/udisksctl");
        const platform::PsResult refused = backend.assign_drive_letter(30);
        QCOMPARE(refused.exit_code, 1);
        QVERIFY(!refused.err.contains("NO_"));
        // As root, the label's slashes and bidi control do not reach the path.
        LinuxBackend root(m.settings(true));
        qunsetenv("SUDO_USER");
        QCOMPARE(root.assign_drive_letter(30).out,
                 QStringLiteral("Assigned /media/root/..etc to Disk 0 Partition 1\n"));
    }

    void online_and_read_only_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("state");  // empty: the device has no state file
        QTest::addColumn<QByteArray>("ro");
        QTest::addColumn<QString>("err");
        QTest::newRow("offline stick back online")
            << "online"
            << "QEMU HARDDISK" << QByteArray("offline\n") << QByteArray("0\n") << "";
        QTest::newRow("no SCSI state")
            << "online"
            << "QEMU HARDDISK" << QByteArray() << QByteArray("0\n") << "SCSI device state";
        QTest::newRow("online, another stick now")
            << "online"
            << "Other" << QByteArray("offline\n") << QByteArray("0\n") << "SAFETY";
        QTest::newRow("read-only cleared")
            << "readonly"
            << "QEMU HARDDISK" << QByteArray("running\n") << QByteArray("0\n") << "";
        QTest::newRow("lock switch keeps it read-only")
            << "readonly"
            << "QEMU HARDDISK" << QByteArray("running\n") << QByteArray("1\n") << "write-protect";
        QTest::newRow("read-only, another stick now")
            << "readonly"
            << "Other" << QByteArray("running\n") << QByteArray("1\n") << "SAFETY";
    }
    void online_and_read_only() {
        QFETCH(QString, request);
        QFETCH(QString, model);
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, ro);
        QFETCH(QString, err);
        LinuxMachine m;
        m.set_lsblk(guest_sticks());
        if (!state.isEmpty()) {
            m.write("/sys/block/sdc/device/state", state);
        }
        m.write("/sys/block/sdc/ro", ro);
        m.write("/sys/block/sda/device/state", "offline\n");  // a stick not targeted
        LinuxBackend backend(m.settings(true));
        const platform::PsResult r = request == "online"
                                         ? backend.set_disk_online(2, model, 67108864, 30)
                                         : backend.clear_disk_read_only(2, model, 67108864, 30);
        QCOMPARE(r.exit_code, err.isEmpty() ? 0 : 1);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(m.read("/sys/block/sda/device/state"), QByteArray("offline\n"));
        if (request == "online") {
            QCOMPARE(m.read("/sys/block/sdc/device/state"),
                     err.isEmpty() ? QByteArray("running\n") : state);
        } else {
            const QStringList setrw{"--setrw", "/dev/sdc", "--setrw", "/dev/sdc1"};
            QCOMPARE(m.args_of("blockdev"), err == "SAFETY" ? QStringList() : setrw);
        }
    }
};

QTEST_GUILESS_MAIN(TestLinuxRepairs)
#include "test_linux_repairs.moc"
