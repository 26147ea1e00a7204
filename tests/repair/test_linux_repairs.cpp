// The Linux backend's disk safety, diagnosis and repairs over lsblk output recorded in the
// real-kernel guest and fake /sys and /proc trees, with recording stand-ins for mount and
// blockdev.
#include <QJsonArray>
#include <QtTest>

#include "platform/linux_backend.h"
#include "tests/repair/linux_machine.h"

using platform::LinuxBackend;

namespace {

// "maj:min point source" mountinfo lines, "file type" swaps, knames with a holder, and
// "kname point" mount points that lsblk shows.
struct InUse {
    // The tables below fill these four lists by position, as in InUse{{mounts}, {swaps},
    // {holders}, {lsblk_mounts}}. All four have the same type, so swapping two fields would still
    // compile and quietly feed the rows to the wrong part of the fake machine.
    QStringList mounts;
    QStringList swaps;
    QStringList holders;
    QStringList lsblk_mounts;
};

// Entries are cut at single spaces and indexed without a check, so a mount needs three words, a
// swap or lsblk mount two, and no path may hold a space. "8:1 /home /dev/sda1" becomes
// mount("8:1", "/home", "/dev/sda1"). An empty InUse is still worth applying, since it installs
// the plain listing of the four sticks.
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
        // A holder is shown by the presence of an entry in the holders folder, so the file has no
        // content. "sda2" gives /sys/class/block/sda2/holders/dm-0.
        m.write(QStringLiteral("/sys/class/block/%1/holders/dm-0").arg(kname), QByteArray());
    }
    // The listing starts fresh from the recorded sticks and goes through mounted() once per entry,
    // each result feeding the next call, so several mount points add up. It is installed after the
    // loop, when it is complete.
    QJsonObject json = guest_sticks();
    for (const QString& line : use.lsblk_mounts) {
        const QStringList f = line.split(' ');
        json = mounted(json, f[0], f[1]);
    }
    m.set_lsblk(json);
}

}  // namespace

// QTest::addColumn and QFETCH carry values in a QVariant, which needs InUse known as a metatype.
// The macro specialises a template of Qt's, so it must stand outside the unnamed namespace and
// before the first table that uses the type.
Q_DECLARE_METATYPE(InUse)

// The guest's four sticks of one model, told apart by their serial numbers.
QJsonObject serials(QJsonObject json) {
    // kname[2] is the disk's letter, so "sda" gets QM0000a and "sdd" gets QM0000d. Tests that swap
    // a stick change this one value and leave number, model and size alike.
    for (const char* kname : {"sda", "sdb", "sdc", "sdd"}) {
        json = with_device(json, QString::fromLatin1(kname), [kname](QJsonObject& o) {
            o.insert(QStringLiteral("serial"), QStringLiteral("QM0000%1").arg(kname[2]));
        });
    }
    return json;
}

// Takes the identity from the backend's own listing, as a choice made before a repair would. For a
// number that is not listed it returns an identity with that number, size 0 and empty texts, so
// that a test can still hand the backend a disk that does not exist.
platform::DiskIdentity identity_of(LinuxBackend& backend, int number) {
    const std::optional<platform::DiskRecord> d = backend.disk(number, 20);
    return d ? d->identity() : platform::DiskIdentity{number, {}, {}, 0, {}, {}};
}

class TestLinuxRepairs : public QObject {
    Q_OBJECT

  private slots:
    void safe_usb_disks_data() {
        QTest::addColumn<InUse>("use");
        QTest::addColumn<QString>("safe");  // the numbers of the safe sticks
        QTest::newRow("nothing in use") << InUse{} << "0 1 2 3";
        // An ordinary mount does not make a stick unsafe; 8:1 is sda1, and all four numbers stay
        // in the result.
        QTest::newRow("mounted elsewhere")
            << InUse{{"8:1 /mnt/x /dev/sda1"}, {}, {}, {}} << "0 1 2 3";
        QTest::newRow("/homework is not /home")
            << InUse{{"8:1 /homework /dev/sda1"}, {}, {}, {}} << "0 1 2 3";
        QTest::newRow("home on the first stick")
            << InUse{{"8:1 /home /dev/sda1"}, {}, {}, {}} << "1 2 3";
        // Here the mountinfo side is empty and lsblk alone reports /var on sda2. Either source
        // must be enough to rule out the stick.
        QTest::newRow("var as lsblk shows it") << InUse{{}, {}, {}, {"sda2 /var"}} << "1 2 3";
        QTest::newRow("active swap partition")
            << InUse{{}, {"/dev/sda2 partition"}, {}, {}} << "1 2 3";
        // The swap entry names a file, not a device, and /data is not a system folder in itself.
        // Stick 0 drops out only if /data/swapfile is traced to the mount at /data, from there to
        // 8:1, which is sda1, and so to sda.
        QTest::newRow("swap file on the stick")
            << InUse{{"8:1 /data /dev/sda1"}, {"/data/swapfile file"}, {}, {}} << "1 2 3";
        QTest::newRow("open LUKS or LVM member") << InUse{{}, {}, {"sda2"}, {}} << "1 2 3";
        // SCSI disks have 16 minor numbers each, so 8:18 is 16 + 2, the second partition of sdb,
        // and 8:33 is 32 + 1, the first of sdc. One system folder on a partition rules out its
        // whole disk, which leaves stick 3.
        QTest::newRow("boot/efi, usr and root on three sticks")
            << InUse{{"8:1 /boot/efi /dev/sda1", "8:18 /usr /dev/sdb2", "8:33 / /dev/sdc1"},
                     {},
                     {},
                     {}}
            << "3";
        // 8:48 is 3 * 16 + 0, the whole disk sdd: that stick has no partition table and is mounted
        // directly, so the check has to cover the disk as well as its partitions.
        QTest::newRow("every stick in use; the virtio disk never counts")
            << InUse{{"8:1 /boot /dev/sda1", "8:18 /usr /dev/sdb2", "8:33 /home /dev/sdc1",
                      "8:48 /var /dev/sdd"},
                     {},
                     {},
                     {}}
            << "";
    }
    void safe_usb_disks() {
        QFETCH(InUse, use);
        QFETCH(QString, safe);
        LinuxMachine m;
        apply(m, use);
        LinuxBackend backend(m.settings());
        QStringList numbers;
        // usb_disks returns sticks in use as well, and is_safe_usb makes the choice. The numbers
        // are joined in list order, so the comparison also fixes the order of the listing.
        for (const platform::DiskRecord& d : backend.usb_disks(20)) {
            if (d.is_safe_usb()) {
                numbers << QString::number(d.number);
            }
        }
        QCOMPARE(numbers.join(' '), safe);
    }

    void identity_line_data() {
        QTest::addColumn<InUse>("use");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("line");  // empty: no such disk
        // The fields are number, model, bus, boot flag, system flag and size in bytes. The rows
        // below tell the two flags apart: / sets both, /boot sets the first alone and /home the
        // second alone.
        QTest::newRow("plain stick") << InUse{} << 0 << "0|QEMU HARDDISK|USB|False|False|67108864";
        QTest::newRow("root on it") << InUse{{"8:1 / /dev/sda1"}, {}, {}, {}} << 0
                                    << "0|QEMU HARDDISK|USB|True|True|67108864";
        QTest::newRow("boot on it")
            << InUse{{}, {}, {}, {"sdb1 /boot"}} << 1 << "1|QEMU HARDDISK|USB|True|False|67108864";
        QTest::newRow("home on it") << InUse{{"8:48 /home /dev/sdd"}, {}, {}, {}} << 3
                                    << "3|QEMU HARDDISK|USB|False|True|67108864";
        QTest::newRow("no such disk") << InUse{} << 4 << "";
    }
    void identity_line() {
        QFETCH(InUse, use);
        QFETCH(int, number);
        QFETCH(QString, line);
        LinuxMachine m;
        apply(m, use);
        LinuxBackend backend(m.settings());
        const std::optional<platform::DiskRecord> d = backend.disk(number, 20);
        // A missing disk is turned into an empty string, so the "no such disk" row can share this
        // comparison with the rows that expect a line.
        QCOMPARE(d ? platform::identity_line(*d) : QString(), line);
    }

    // Four sticks of one model: the number names the disk, the serial pins it.
    void sticks_of_one_model() {
        LinuxMachine m;
        m.set_lsblk(serials(guest_sticks()));
        LinuxBackend backend(m.settings());
        // Numbers count from 0 in the order sda to sdd, so 2 is sdc. Model and size are equal on
        // all four sticks, which leaves device and serial to show that the right record came back.
        const std::optional<platform::DiskRecord> d = backend.disk(2, 20);
        QVERIFY(d.has_value());
        QCOMPARE(d->device, QStringLiteral("/dev/sdc"));
        QCOMPARE(d->serial, QStringLiteral("QM0000c"));
        QCOMPARE(d->model, QStringLiteral("QEMU HARDDISK"));
        QCOMPARE(backend.disk(0, 20)->serial, QStringLiteral("QM0000a"));
    }

    void diagnosis_of_the_guest_sticks() {
        LinuxMachine m;
        m.set_lsblk(guest_sticks());
        for (const char* disk : {"sda", "sdb", "sdc", "sdd"}) {
            // One stick differs in each file: sdb is offline and sdc is read-only. The checks
            // below also look at the other flag of these two, so a value read from a neighbour's
            // folder would show.
            m.write(QStringLiteral("/sys/block/%1/device/state").arg(disk),
                    qstrcmp(disk, "sdb") == 0 ? "offline\n" : "running\n");
            m.write(QStringLiteral("/sys/block/%1/ro").arg(disk),
                    qstrcmp(disk, "sdc") == 0 ? "1\n" : "0\n");
        }
        // The partition number comes from sysfs and not from the place in the list: sdb2 stands
        // second but reports 5. The start is counted in sectors of 512 bytes, so 2048 becomes an
        // offset of 1048576 bytes.
        m.write(QStringLiteral("/sys/class/block/sdb2/partition"), "5\n");  // a logical one
        m.write(QStringLiteral("/sys/class/block/sdb2/start"), "2048\n");
        LinuxBackend backend(m.settings());
        const platform::DiskList disks = backend.usb_disks(30);
        QCOMPARE(disks.size(), 4);  // the virtio root disk is not on the USB bus
        // Both arguments are list positions counted from 0, not disk or partition numbers; part(1,
        // 1) is the record whose number is 5.
        auto part = [&](int d, int p) { return disks[d].partitions[p]; };
        QCOMPARE(disks[0].partition_style, platform::PartitionStyle::Gpt);
        QCOMPARE(part(0, 0).type_name, QStringLiteral("Basic"));
        QCOMPARE(part(0, 0).gpt_type, QStringLiteral("{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}"));
        QCOMPARE(part(0, 0).letter, QString());
        QCOMPARE(part(0, 0).file_system, QString());  // only mounted ones tell
        QCOMPARE(part(0, 1).type_name, QStringLiteral("Unknown"));
        QCOMPARE(disks[1].partition_style, platform::PartitionStyle::Mbr);
        QCOMPARE(disks[1].offline, true);
        QCOMPARE(disks[1].operational, QStringLiteral("Offline"));
        QCOMPARE(disks[1].read_only, false);
        // An MBR partition fills mbr_type and leaves gpt_type empty, the reverse of the GPT stick
        // above. With no drive letters on Linux, the letter field holds the mount point.
        QCOMPARE(part(1, 0).type_name, QStringLiteral("FAT32 XINT13"));
        QCOMPARE(part(1, 0).mbr_type, QStringLiteral("0x0c"));
        QCOMPARE(part(1, 0).gpt_type, QString());
        QCOMPARE(part(1, 0).letter, QStringLiteral("/mnt/fat"));
        QCOMPARE(part(1, 0).file_system, QStringLiteral("FAT32"));
        QCOMPARE(part(1, 0).label, QStringLiteral("MBRFAT"));
        QCOMPARE(part(1, 1).type_name, QStringLiteral("IFS"));
        QCOMPARE(part(1, 1).number, 5);
        QCOMPARE(part(1, 1).offset, 2048 * 512);
        QCOMPARE(disks[2].read_only, true);
        QCOMPARE(disks[2].offline, false);
        // The superfloppy: its file system is partition 1 of type IFS.
        QCOMPARE(disks[3].partition_style, platform::PartitionStyle::Raw);
        // The size is checked before part(3, 0) is used, because a failed QCOMPARE leaves the test
        // and so keeps the index below from running past an empty list.
        QCOMPARE(disks[3].partitions.size(), 1);
        QCOMPARE(part(3, 0).type_name, QStringLiteral("IFS"));
        QCOMPARE(part(3, 0).size, 67108864);
        QCOMPARE(disks[3].device, QStringLiteral("/dev/sdd"));
        QCOMPARE(disks[3].bus, platform::BusType::Usb);
    }

    void diagnosis_marks_a_system_stick() {
        LinuxMachine m;
        // 8:2 is sda2, yet the flag is expected on the disk record. /home sets is_system without
        // is_boot, and the neighbouring stick has to stay unmarked.
        apply(m, InUse{{"8:2 /home /dev/sda2"}, {}, {}, {}});
        LinuxBackend backend(m.settings());
        const platform::DiskList disks = backend.usb_disks(30);
        QCOMPARE(disks[0].is_system, true);
        QCOMPARE(disks[0].is_boot, false);
        QCOMPARE(disks[1].is_system, false);
    }

    // A card reader slot without a card: lsblk lists a disk of size 0.
    void an_empty_slot_is_listed_without_medium() {
        LinuxMachine m;
        m.set_lsblk(with_device(guest_sticks(), "sdc", [](QJsonObject& o) {
            o.insert(QStringLiteral("size"), 0);
            o.remove(QStringLiteral("children"));
        }));
        LinuxBackend backend(m.settings());
        // The slot keeps its place at index 2 instead of vanishing from the list, so the numbers
        // of the disks behind it do not shift. Being listed must not make it a target, which
        // can_be_target has to refuse.
        const platform::DiskRecord slot = backend.usb_disks(30).at(2);
        QCOMPARE(slot.has_medium, false);
        QVERIFY(!slot.can_be_target());
        QCOMPARE(slot.operational, QStringLiteral("No Media"));
    }

    void mount_as_root_data() {
        QTest::addColumn<InUse>("use");
        QTest::addColumn<int>("disk");
        QTest::addColumn<QStringList>("lsblk_mounts");
        QTest::addColumn<QStringList>("busy_folders");  // under /media/root, not empty
        QTest::addColumn<int>("error");                 // DiskError; None: mounted
        QTest::addColumn<QStringList>("mount_args");
        using platform::DiskError;
        const QString media = QStringLiteral("/media/root/");
        // The last argument is written without the fake machine's root folder; mount_as_root puts
        // that root in front before it compares.
        QTest::newRow("GPT basic data on the first stick")
            << InUse{} << 0 << QStringList() << QStringList() << int(DiskError::None)
            << QStringList{"/dev/sda1", media + "GPTDATA"};
        // The FAT partition sdb1 already has a mount point in the recorded listing, /mnt/fat, so
        // the first partition of this stick that can be mounted is sdb2.
        QTest::newRow("the second stick chosen: its MBR exFAT, the first untouched")
            << InUse{} << 1 << QStringList() << QStringList() << int(DiskError::None)
            << QStringList{"/dev/sdb2", media + "MBREXFAT"};
        QTest::newRow("the chosen stick holds /home")
            << InUse{{"8:1 /home /dev/sda1"}, {}, {}, {}} << 0 << QStringList() << QStringList()
            << int(DiskError::Safety) << QStringList();
        // The folder name is tried in the order label, UUID, kernel name. With GPTDATA taken it
        // becomes 9C96-08F7; the next row blocks all three names, sda1 included, and the result is
        // NoFreeLetter.
        QTest::newRow("label folder busy: the UUID")
            << InUse{} << 0 << QStringList() << QStringList{"GPTDATA"} << int(DiskError::None)
            << QStringList{"/dev/sda1", media + "9C96-08F7"};
        QTest::newRow("no folder free")
            << InUse{} << 0 << QStringList() << QStringList{"GPTDATA", "9C96-08F7", "sda1"}
            << int(DiskError::NoFreeLetter) << QStringList();
        // With sda1 mounted, what remains is sda2, whose type the diagnosis calls Unknown. That is
        // told apart from the next row, where nothing is left without a mount.
        QTest::newRow("only a Linux partition lacks a mount")
            << InUse{} << 0 << QStringList{"sda1 /media/x"} << QStringList()
            << int(DiskError::Unsupported) << QStringList();
        QTest::newRow("every partition mounted")
            << InUse{} << 0 << QStringList{"sda1 /media/x", "sda2 /media/y"} << QStringList()
            << int(DiskError::NoMissingLetter) << QStringList();
        QTest::newRow("no such disk") << InUse{} << 7 << QStringList() << QStringList()
                                      << int(DiskError::Safety) << QStringList();
    }
    void mount_as_root() {
        QFETCH(InUse, use);
        QFETCH(int, disk);
        QFETCH(QStringList, lsblk_mounts);
        QFETCH(QStringList, busy_folders);
        QFETCH(int, error);
        QFETCH(QStringList, mount_args);
        LinuxMachine m;
        use.lsblk_mounts += lsblk_mounts;
        apply(m, use);
        for (const QString& folder : busy_folders) {
            // A file inside makes the folder count as taken.
            m.write("/media/root/" + folder + "/file", "x");
        }
        LinuxBackend backend(m.settings(true));
        // The rows expect folders under /media/root, so a SUDO_USER inherited from the shell that
        // started the tests is removed before the backend acts.
        qunsetenv("SUDO_USER");
        const platform::DiskOutcome r = backend.assign_drive_letter(identity_of(backend, disk), 30);
        QCOMPARE(int(r.error), error);
        // On a refusal the mount program must not have been called at all, not merely have failed.
        // These rows carry no mount_args, so the test returns before last() is called on an empty
        // list.
        if (!r.ok()) {
            QVERIFY(m.args_of("mount").isEmpty());
            return;
        }
        const QString folder = mount_args.last();
        // The program gets the path inside the fake root, while the message to the user must show
        // the path without it. That is why folder is saved before the argument is rewritten.
        mount_args.last() = m.root() + folder;
        QCOMPARE(m.args_of("mount"), mount_args);
        QVERIFY(QFileInfo(m.root() + folder).isDir());
        const QString part = mount_args.first() == "/dev/sda1" ? "0 Partition 1" : "1 Partition 2";
        QCOMPARE(r.output, "Assigned " + folder + " to Disk " + part);
    }

    void mount_refuses_a_swapped_stick() {
        LinuxMachine m;
        m.set_lsblk(serials(guest_sticks()));
        // Between the choice and the act another stick of the model took the number.
        m.set_lsblk(with_device(serials(guest_sticks()), "sda",
                                [](QJsonObject& o) { o.insert("serial", "OTHER"); }),
                    3);
        LinuxBackend backend(m.settings(true));
        // The identity is taken from the listing with serial QM0000a, and the act then has to meet
        // OTHER. Number, model and size still agree, so the refusal rests on the serial alone.
        const platform::DiskOutcome r = backend.assign_drive_letter(identity_of(backend, 0), 30);
        QCOMPARE(r.error, platform::DiskError::Safety);
        QVERIFY(r.technical.contains("SAFETY"));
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
        const platform::DiskIdentity first = identity_of(backend, 0);
        const platform::DiskOutcome r = backend.assign_drive_letter(first, 30);
        QVERIFY(r.ok());
        QCOMPARE(r.output, QStringLiteral("Assigned /media/ana/STICK to Disk 0 Partition 1"));
        QVERIFY(m.args_of("mount").isEmpty());
        // Without udisks and without root there is no way to mount: the rights are missing.
        QFile::remove(m.bin() + "/udisksctl");
        // The same backend object is asked again after the program is gone, so it may not rely on
        // having found udisksctl earlier.
        QCOMPARE(backend.assign_drive_letter(first, 30).error, platform::DiskError::Permission);
        // As root, the label's slashes and bidi control do not reach the path.
        LinuxBackend root(m.settings(true));
        qunsetenv("SUDO_USER");
        // From "../", U+202E and "etc" the slash and the control character are dropped, which
        // leaves "..etc": one folder name under /media/root and no step up to its parent.
        QCOMPARE(root.assign_drive_letter(first, 30).output,
                 QStringLiteral("Assigned /media/root/..etc to Disk 0 Partition 1"));
    }

    void online_and_read_only_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("serial");    // of the disk now
        QTest::addColumn<QByteArray>("state");  // empty: the device has no state file
        QTest::addColumn<QByteArray>("ro");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("technical");
        using platform::DiskError;
        QTest::newRow("offline stick back online")
            << "online"
            << "QM0000c" << QByteArray("offline\n") << QByteArray("0\n") << int(DiskError::None)
            << "";
        QTest::newRow("no SCSI state") << "online"
                                       << "QM0000c" << QByteArray() << QByteArray("0\n")
                                       << int(DiskError::ToolFailed) << "SCSI device state";
        QTest::newRow("online, another stick of the model now")
            << "online"
            << "OTHER" << QByteArray("offline\n") << QByteArray("0\n") << int(DiskError::Safety)
            << "SAFETY";
        // blockdev only records its arguments and never changes the ro file, so the value here is
        // what the backend reads after the call. "0" means the clearing worked; "1" in the next
        // row plays a stick that stays locked although blockdev succeeded.
        QTest::newRow("read-only cleared") << "readonly"
                                           << "QM0000c" << QByteArray("running\n")
                                           << QByteArray("0\n") << int(DiskError::None) << "";
        QTest::newRow("lock switch keeps it read-only")
            << "readonly"
            << "QM0000c" << QByteArray("running\n") << QByteArray("1\n")
            << int(DiskError::ToolFailed) << "write-protect";
        QTest::newRow("read-only, another stick of the model now")
            << "readonly"
            << "OTHER" << QByteArray("running\n") << QByteArray("1\n") << int(DiskError::Safety)
            << "SAFETY";
    }
    void online_and_read_only() {
        QFETCH(QString, request);
        QFETCH(QString, serial);
        QFETCH(QByteArray, state);
        QFETCH(QByteArray, ro);
        QFETCH(int, error);
        QFETCH(QString, technical);
        LinuxMachine m;
        m.set_lsblk(with_device(serials(guest_sticks()), "sdc",
                                [serial](QJsonObject& o) { o.insert("serial", serial); }));
        if (!state.isEmpty()) {
            m.write("/sys/block/sdc/device/state", state);
        }
        m.write("/sys/block/sdc/ro", ro);
        // Stick 0 is offline as well and must still be so at the end, which shows that the repair
        // wrote to the chosen disk and to no other.
        m.write("/sys/block/sda/device/state", "offline\n");  // a stick not targeted
        LinuxBackend backend(m.settings(true));
        // The stick chosen: disk 2 of this model and size, serial QM0000c.
        const platform::DiskIdentity chosen{
            2,         QStringLiteral("/dev/sdc"),     QStringLiteral("QM0000c"), 67108864,
            QString(), QStringLiteral("QEMU HARDDISK")};
        const platform::DiskOutcome r = request == "online"
                                            ? backend.set_disk_online(chosen, 30)
                                            : backend.clear_disk_read_only(chosen, 30);
        QCOMPARE(int(r.error), error);
        QVERIFY2(r.technical.contains(technical), qPrintable(r.technical));
        QCOMPARE(m.read("/sys/block/sda/device/state"), QByteArray("offline\n"));
        if (request == "online") {
            // Success must leave "running" in the state file, and a refusal must leave the old
            // text. In the row without a state file both sides are empty, so the file may not be
            // created with content either.
            QCOMPARE(m.read("/sys/block/sdc/device/state"),
                     r.ok() ? QByteArray("running\n") : state);
        } else {
            // The disk and its partition have separate read-only flags in the kernel, so both are
            // cleared, the disk first. Both calls are expected even when the lock switch wins;
            // after a safety refusal there must be none.
            const QStringList setrw{"--setrw", "/dev/sdc", "--setrw", "/dev/sdc1"};
            QCOMPARE(m.args_of("blockdev"), technical == "SAFETY" ? QStringList() : setrw);
        }
    }
};

// These tests need no window, so a QCoreApplication is enough and they run without a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestLinuxRepairs)
#include "test_linux_repairs.moc"
