// Reading lsblk's JSON, and the enumeration records built from recorded output of real
// machine shapes (lsblk 2.38: sizes are numbers, flags booleans, mountpoints an array).
#include <QFile>
#include <QtTest>

#include "platform/linux_usb_volumes.h"
#include "platform/lsblk_parser.h"
#include "tests/support/record_text.h"

using platform::LsblkDevice;
using platform::parse_lsblk_json;

namespace {

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(ZELM_SOURCE_DIR "/tests/linux_backend/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return f.readAll();
}

const LsblkDevice* find(const QList<LsblkDevice>& devices, const QString& kname) {
    for (const LsblkDevice& d : devices) {
        if (d.kname == kname) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace

class TestLsblkVolumes : public QObject {
    Q_OBJECT

  private slots:
    // The name Windows' FriendlyName gives a disk, from lsblk's VENDOR and MODEL.
    void model_names_data() {
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::newRow("vendor and model") << "SanDisk"
                                          << "Cruzer Blade"
                                          << "SanDisk Cruzer Blade";
        QTest::newRow("no vendor") << ""
                                   << "Flash"
                                   << "Flash";
        QTest::newRow("no model") << "Generic"
                                  << ""
                                  << "Generic";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
        QTest::newRow("model starts with its vendor") << "Kingston"
                                                      << "Kingston DataTraveler 3.0"
                                                      << "Kingston DataTraveler 3.0";
        QTest::newRow("in another case") << "SANDISK"
                                         << "SanDisk Ultra"
                                         << "SanDisk Ultra";
        QTest::newRow("only a prefix of a word") << "Sam"
                                                 << "Samsung T5"
                                                 << "Sam Samsung T5";
        QTest::newRow("ATA disks carry no vendor") << "ATA"
                                                   << "KINGSTON SA400S37240G"
                                                   << "KINGSTON SA400S37240G";
    }

    void model_names() {
        QFETCH(QString, vendor);
        QFETCH(QString, model);
        QFETCH(QString, name);
        QCOMPARE(platform::joined_model_name(vendor, model), name);
        // As read from lsblk's JSON, padded as the kernel pads them.
        const QByteArray json =
            QStringLiteral(R"({"blockdevices":[{"name":"sdb","kname":"sdb","type":"disk",)"
                           R"("tran":"usb","size":1,"vendor":"%1  ","model":"%2   "}]})")
                .arg(vendor, model)
                .toUtf8();
        const platform::LsblkParse parse = parse_lsblk_json(json);
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        QCOMPARE(parse.devices.first().friendly_name, name);
    }

    void parses_the_tree_of_a_recorded_machine() {
        const platform::LsblkParse parse = parse_lsblk_json(fixture("laptop_usb_stick.json"));
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        QCOMPARE(parse.devices.size(), 8);
        const LsblkDevice* sda = find(parse.devices, "sda");
        const LsblkDevice* sda1 = find(parse.devices, "sda1");
        const LsblkDevice* sda2 = find(parse.devices, "sda2");
        const LsblkDevice* swap = find(parse.devices, "nvme0n1p3");
        QVERIFY(sda && sda1 && sda2 && swap);
        QCOMPARE(sda->tran, QString("usb"));
        QVERIFY(sda->removable && sda->hotplug && !sda->read_only);
        QCOMPARE(sda->vendor, QString("SanDisk"));
        QCOMPARE(sda->size, Q_INT64_C(15631122432));
        QCOMPARE(parse.devices.at(sda1->disk).kname, QString("sda"));
        QCOMPARE(parse.devices.at(sda1->parent).kname, QString("sda"));
        QCOMPARE(sda1->mountpoints, QStringList{"/media/user/KINGUSB"});
        QCOMPARE(sda1->fssize, std::optional<qint64>(8585740288));
        QVERIFY(sda2->mountpoints.isEmpty());  // [null]
        QVERIFY(!sda2->fsavail);
        QVERIFY(swap->is_swap());
        QCOMPARE(swap->first_mount_point(), QString());
        QCOMPARE(parse.devices.at(swap->disk).kname, QString("nvme0n1"));
    }

    // lsblk --list and lsblk before 2.37 (flags and numbers as strings, one mountpoint).
    void parses_flat_lists_and_older_value_forms() {
        const QByteArray json = R"({"blockdevices": [
            {"name":"sdb", "kname":"sdb", "pkname":null, "type":"disk", "tran":"usb",
             "rm":"1", "ro":"0", "size":"8004304896", "mountpoint":null, "model":"Flash  "},
            {"name":"sdb1", "kname":"sdb1", "pkname":"sdb", "type":"part", "rm":"1",
             "size":"8003256320", "fstype":"vfat", "fsver":"FAT32",
             "mountpoint":"/media/u/STICK", "fsavail":"1000", "fssize":"2000"}
        ]})";
        const platform::LsblkParse parse = parse_lsblk_json(json);
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        QCOMPARE(parse.devices.size(), 2);
        const LsblkDevice& disk = parse.devices.at(0);
        const LsblkDevice& part = parse.devices.at(1);
        QVERIFY(disk.removable && !disk.read_only);
        QCOMPARE(disk.size, Q_INT64_C(8004304896));
        QCOMPARE(disk.model, QString("Flash"));
        QCOMPARE(disk.path, QString("/dev/sdb"));  // no PATH column: made from KNAME
        QCOMPARE(part.parent, 0);
        QCOMPARE(part.disk, 0);
        QCOMPARE(part.mountpoints, QStringList{"/media/u/STICK"});
        QCOMPARE(part.fsavail, std::optional<qint64>(1000));
        QCOMPARE(record_texts(platform::usb_volume_records(parse.devices)),
                 QStringList{"/media/u/STICK||FAT32|2000|1000|Healthy|1|/dev/sdb|Flash|USB|disk"});
    }

    void rejects_what_is_not_lsblk_json_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << fixture("laptop_usb_stick.json").left(300);
        QTest::newRow("error text") << QByteArray("lsblk: unknown column: FSVER\n");
        QTest::newRow("other JSON") << QByteArray(R"({"devices": []})");
        QTest::newRow("array") << QByteArray("[1, 2]");
    }
    void rejects_what_is_not_lsblk_json() {
        QFETCH(QByteArray, text);
        const platform::LsblkParse parse = parse_lsblk_json(text);
        QVERIFY(!parse.ok());
        QVERIFY(parse.devices.isEmpty());
        QVERIFY(parse.error.contains("lsblk"));
    }

    void enumeration_records_data() {
        QTest::addColumn<QString>("fixture_name");
        // drive|label|file system|size|free|health|disk number|disk device|name|bus|disk
        QTest::addColumn<QStringList>("expected");
        // A stick with one mounted and one unmounted partition, beside a system NVMe disk
        // (FAT32 EFI partition, root, swap) and a mounted DVD: one record.
        QTest::newRow("USB stick beside a system NVMe disk")
            << "laptop_usb_stick.json"
            << QStringList{
                   "/media/user/KINGUSB|KINGUSB|FAT32|8585740288|6442450944|Healthy|0|"
                   "/dev/sda|SanDisk Cruzer Blade|USB|disk"};
        // A whole-disk exFAT on USB, SD cards in built-in readers (TRAN mmc and none), an SD
        // partition mounted over the USB disk's folder (listed once, from the USB disk), a
        // FAT12 partition without file-system sizes; sorted by Drive.
        QTest::newRow("SD cards in built-in readers")
            << "sd_card_reader.json"
            << QStringList{
                   "/media/user/CAMERA|CAMERA|FAT|31900000000|1000000|Healthy|-||Removable "
                   "USB|Unknown|no disk",
                   "/media/user/T5|T5|exFAT|61530406912|60000000000|Healthy|1|/dev/sdb|Samsung "
                   "Portable SSD T5|USB|disk",
                   "/media/user/TINY|TINY|FAT|4194304|0|Healthy|-||Removable USB|Unknown|no disk"};
        // No model (the vendor alone names the disk, as on Windows), a label with quotes, a
        // mount point with a space, two mount points (the first is the Drive), no
        // file-system sizes (partition size, Free 0).
        QTest::newRow("USB disk without a model")
            << "usb_disk_no_model.json"
            << QStringList{
                   "/media/user/My Backup|My \"Backup\"|NTFS|2000397795328|0|Healthy|2|"
                   "/dev/sdc|Generic|USB|disk"};
        // A mounted loop image is neither USB nor removable; an unmounted stick has no Drive.
        QTest::newRow("no USB volume") << "no_usb_volume.json" << QStringList{};
    }
    void enumeration_records() {
        QFETCH(QString, fixture_name);
        QFETCH(QStringList, expected);
        const platform::LsblkParse parse = parse_lsblk_json(fixture(fixture_name));
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        QCOMPARE(record_texts(platform::usb_volume_records(parse.devices)), expected);
    }

    // Labels and mount points reach the record exactly, control characters and Arabic
    // included.
    void text_is_kept_exactly() {
        const QByteArray json = R"({"blockdevices":[{"name":"sdd","kname":"sdd","type":"disk",
            "tran":"usb","size":1,"fstype":"vfat","fsver":"FAT32","label":"a\\b\tc\u0001",
            "mountpoints":["/media/\u0645\u0641\u062a\u0627\u062d"],"model":"X"}]})";
        const platform::LsblkParse parse = parse_lsblk_json(json);
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        const QList<platform::VolumeRecord> records = platform::usb_volume_records(parse.devices);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().drive, QString::fromUtf8("/media/مفتاح"));
        QCOMPARE(records.first().label, QString("a\\b\tc\x01"));
        QCOMPARE(records.first().disk_number, std::optional<int>(3));
        QCOMPARE(records.first().disk_device, QString("/dev/sdd"));
    }
};

QTEST_GUILESS_MAIN(TestLsblkVolumes)
#include "test_lsblk_volumes.moc"
