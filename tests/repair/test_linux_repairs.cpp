// The Linux backend's disk safety, diagnosis and repairs over lsblk output recorded in the
// real-kernel guest and fake /sys and /proc trees, with recording stand-ins for mount and
// blockdev.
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
        QCOMPARE(backend.usb_disk_number_for_model(QStringLiteral("BOB'S STICK"), 20).out,
                 QStringLiteral("2\n"));
        // Four sticks of one model: the first listed.
        QCOMPARE(backend.usb_disk_number_for_model(QStringLiteral("qemu harddisk"), 20).out,
                 QStringLiteral("0\n"));
        QCOMPARE(backend.usb_disk_number_for_model(QStringLiteral("Removable USB"), 20).out,
                 QString());
    }
};

QTEST_GUILESS_MAIN(TestLinuxRepairs)
#include "test_linux_repairs.moc"
