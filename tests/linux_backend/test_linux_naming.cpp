// Disk names and numbers, and the Windows names of file systems and transports.
#include <QtTest>

#include "platform/linux_naming.h"

using platform::disk_name_for_number;
using platform::disk_number_for_name;

// Checks plain conversions with no fake machine or fixture: disk names to numbers and back, then
// file system and transport names to the Windows ones. The tables fix the borders and the special
// cases, while the round trip covers a long unbroken range of numbers.
class TestLinuxNaming : public QObject {
    Q_OBJECT

  private slots:
    void disk_numbers_data() {
        QTest::addColumn<QString>("name");
        // The -1 is only a marker in this table; the function itself returns an empty optional.
        QTest::addColumn<int>("number");  // -1: no number
        QTest::newRow("sda") << "sda" << 0;
        QTest::newRow("sdb") << "sdb" << 1;
        QTest::newRow("sdz") << "sdz" << 25;
        // The letters count from 1 in base 26, and 1 is taken off at the end: "aa" is 1*26 + 1 - 1
        // = 26, "ba" is 2*26 + 1 - 1 = 52 and "zz" is 26*26 + 26 - 1 = 701. Plain base 26 with a
        // as 0 would give "a" and "aa" the same number.
        QTest::newRow("sdaa") << "sdaa" << 26;
        QTest::newRow("sdaz") << "sdaz" << 51;
        QTest::newRow("sdba") << "sdba" << 52;
        QTest::newRow("sdzz") << "sdzz" << 701;
        QTest::newRow("sdaaa") << "sdaaa" << 702;
        QTest::newRow("nvme0n1") << "nvme0n1" << -1;
        QTest::newRow("mmcblk0") << "mmcblk0" << -1;
        QTest::newRow("sd") << "sd" << -1;
        QTest::newRow("sdA") << "sdA" << -1;
        // A partition name must not pass for its disk, so a digit after the letters rejects the
        // whole name.
        QTest::newRow("partition sda1") << "sda1" << -1;
        QTest::newRow("empty") << "" << -1;
        // Eight z's would come to about 217 billion, far beyond a 32-bit int, so the conversion
        // has to give up instead of wrapping round to some other disk's number.
        QTest::newRow("too long") << "sdzzzzzzzz" << -1;
    }
    void disk_numbers() {
        QFETCH(QString, name);
        QFETCH(int, number);
        const std::optional<int> got = disk_number_for_name(name);
        if (number < 0) {
            // The message shows the number that was wrongly returned.
            QVERIFY2(!got, qPrintable(QString::number(got.value_or(-1))));
            // A name without a number has no way back, so the reverse check below applies only to
            // valid rows.
            return;
        }
        QCOMPARE(got, std::optional<int>(number));
        QCOMPARE(disk_name_for_number(number), name);
    }

    void names_and_numbers_round_trip() {
        // The range passes each change of length up to four letters: one letter ends at 25, two at
        // 701 and three at 18277.
        for (int n = 0; n < 20000; ++n) {
            const QString name = disk_name_for_number(n);
            QCOMPARE(disk_number_for_name(name), std::optional<int>(n));
        }
        // A negative number gives an empty name, not an error.
        QCOMPARE(disk_name_for_number(-1), QString());
    }

    void file_system_names_data() {
        QTest::addColumn<QString>("fstype");
        QTest::addColumn<QString>("fsver");
        QTest::addColumn<QString>("windows");
        QTest::newRow("FAT32") << "vfat"
                               << "FAT32"
                               << "FAT32";
        // For vfat the version decides: only FAT32 keeps its own name, while FAT12, FAT16 and a
        // missing version all become "FAT".
        QTest::newRow("FAT16") << "vfat"
                               << "FAT16"
                               << "FAT";
        QTest::newRow("FAT12") << "vfat"
                               << "FAT12"
                               << "FAT";
        QTest::newRow("vfat without version") << "vfat"
                                              << ""
                                              << "FAT";
        QTest::newRow("exFAT") << "exfat"
                               << "1.0"
                               << "exFAT";
        QTest::newRow("NTFS") << "ntfs"
                              << ""
                              << "NTFS";
        QTest::newRow("ext4") << "ext4"
                              << "1.0"
                              << "EXT4";
        QTest::newRow("btrfs") << "btrfs"
                               << ""
                               << "BTRFS";
        // No file system stays an empty name; the bus table below uses "Unknown" for its unmatched
        // case instead.
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void file_system_names() {
        QFETCH(QString, fstype);
        QFETCH(QString, fsver);
        QFETCH(QString, windows);
        QCOMPARE(platform::windows_file_system_name(fstype, fsver), windows);
    }

    void bus_types_data() {
        QTest::addColumn<QString>("tran");
        QTest::addColumn<QString>("kname");
        QTest::addColumn<QString>("windows");
        QTest::newRow("usb") << "usb"
                             << "sdb"
                             << "USB";
        QTest::newRow("sata") << "sata"
                              << "sda"
                              << "SATA";
        QTest::newRow("nvme") << "nvme"
                              << "nvme0n1"
                              << "NVMe";
        QTest::newRow("mmc") << "mmc"
                             << "mmcblk0"
                             << "SD";
        // With no transport given, the kernel name has to identify the card.
        QTest::newRow("mmc reader without transport") << ""
                                                      << "mmcblk0"
                                                      << "SD";
        QTest::newRow("sas") << "sas"
                             << "sdc"
                             << "SAS";
        // Here neither the transport nor the kernel name settles the bus, so the answer is
        // "Unknown" and not an empty string.
        QTest::newRow("virtio without transport") << ""
                                                  << "vda"
                                                  << "Unknown";
    }
    void bus_types() {
        QFETCH(QString, tran);
        QFETCH(QString, kname);
        QFETCH(QString, windows);
        QCOMPARE(platform::windows_bus_type(tran, kname), windows);
    }
};

QTEST_GUILESS_MAIN(TestLinuxNaming)
#include "test_linux_naming.moc"
