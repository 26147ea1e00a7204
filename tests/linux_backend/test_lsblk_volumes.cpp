// Reading lsblk's JSON, and the enumeration records built from recorded output of real
// machine shapes (lsblk 2.38: sizes are numbers, flags booleans, mountpoints an array).
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "platform/linux_usb_volumes.h"
#include "platform/lsblk_parser.h"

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
        QTest::newRow("vendor and model") << "SanDisk" << "Cruzer Blade" << "SanDisk Cruzer Blade";
        QTest::newRow("no vendor") << "" << "Flash" << "Flash";
        QTest::newRow("no model") << "Generic" << "" << "Generic";
        QTest::newRow("neither") << "" << "" << "";
        QTest::newRow("model starts with its vendor")
            << "Kingston" << "Kingston DataTraveler 3.0" << "Kingston DataTraveler 3.0";
        QTest::newRow("in another case") << "SANDISK" << "SanDisk Ultra" << "SanDisk Ultra";
        QTest::newRow("only a prefix of a word") << "Sam" << "Samsung T5" << "Sam Samsung T5";
        QTest::newRow("ATA disks carry no vendor")
            << "ATA" << "KINGSTON SA400S37240G" << "KINGSTON SA400S37240G";
    }

    void model_names() {
        QFETCH(QString, vendor);
        QFETCH(QString, model);
        QFETCH(QString, name);
        QCOMPARE(platform::joined_model_name(vendor, model), name);
        // As read from lsblk's JSON, padded as the kernel pads them.
        const QByteArray json = QStringLiteral(
                                    R"({"blockdevices":[{"name":"sdb","kname":"sdb","type":"disk",)"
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
        QCOMPARE(platform::usb_volumes_json(parse.devices),
                 QString(R"({"Drive":"/media/u/STICK","Label":"","FileSystem":"FAT32",)"
                         R"("Size":2000,"Free":1000,"Health":"Healthy","DiskNumber":1,)"
                         R"("FriendlyName":"Flash","BusType":"USB"})"));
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
        QTest::addColumn<QString>("expected");
        // A stick with one mounted and one unmounted partition, beside a system NVMe disk
        // (FAT32 EFI partition, root, swap) and a mounted DVD: one record, printed as an
        // object.
        QTest::newRow("USB stick beside a system NVMe disk")
            << "laptop_usb_stick.json"
            << R"({"Drive":"/media/user/KINGUSB","Label":"KINGUSB","FileSystem":"FAT32",)"
               R"("Size":8585740288,"Free":6442450944,"Health":"Healthy","DiskNumber":0,)"
               R"("FriendlyName":"SanDisk Cruzer Blade","BusType":"USB"})";
        // A whole-disk exFAT on USB, SD cards in built-in readers (TRAN mmc and none), an SD
        // partition mounted over the USB disk's folder (listed once, from the USB disk), a
        // FAT12 partition without file-system sizes; sorted by Drive.
        QTest::newRow("SD cards in built-in readers")
            << "sd_card_reader.json"
            << R"([{"Drive":"/media/user/CAMERA","Label":"CAMERA","FileSystem":"FAT",)"
               R"("Size":31900000000,"Free":1000000,"Health":"Healthy","DiskNumber":null,)"
               R"("FriendlyName":"Removable USB","BusType":"Removable"},)"
               R"({"Drive":"/media/user/T5","Label":"T5","FileSystem":"exFAT",)"
               R"("Size":61530406912,"Free":60000000000,"Health":"Healthy","DiskNumber":1,)"
               R"("FriendlyName":"Samsung Portable SSD T5","BusType":"USB"},)"
               R"({"Drive":"/media/user/TINY","Label":"TINY","FileSystem":"FAT",)"
               R"("Size":4194304,"Free":0,"Health":"Healthy","DiskNumber":null,)"
               R"("FriendlyName":"Removable USB","BusType":"Removable"}])";
        // No model (the vendor alone names the disk, as on Windows), a label with quotes, a
        // mount point with a space, two mount points (the first is the Drive), no
        // file-system sizes (partition size, Free 0).
        QTest::newRow("USB disk without a model")
            << "usb_disk_no_model.json"
            << "{\"Drive\":\"/media/user/My Backup\",\"Label\":\"My \\\"Backup\\\"\","
               "\"FileSystem\":\"NTFS\",\"Size\":2000397795328,\"Free\":0,\"Health\":\"Healthy\","
               "\"DiskNumber\":2,\"FriendlyName\":\"Generic\",\"BusType\":\"USB\"}";
        // A mounted loop image is neither USB nor removable; an unmounted stick has no Drive.
        QTest::newRow("no USB volume") << "no_usb_volume.json"
                                       << "";
    }
    void enumeration_records() {
        QFETCH(QString, fixture_name);
        QFETCH(QString, expected);
        const platform::LsblkParse parse = parse_lsblk_json(fixture(fixture_name));
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        const QString json = platform::usb_volumes_json(parse.devices);
        QCOMPARE(json, expected);
        if (!json.isEmpty()) {
            QVERIFY(!QJsonDocument::fromJson(json.toUtf8()).isNull());
        }
    }

    void json_text_is_escaped() {
        const QByteArray json = R"({"blockdevices":[{"name":"sdd","kname":"sdd","type":"disk",
            "tran":"usb","size":1,"fstype":"vfat","fsver":"FAT32","label":"a\\b\tc\u0001",
            "mountpoints":["/media/\u0645\u0641\u062a\u0627\u062d"],"model":"X"}]})";
        const platform::LsblkParse parse = parse_lsblk_json(json);
        QVERIFY2(parse.ok(), qPrintable(parse.error));
        const QString out = platform::usb_volumes_json(parse.devices);
        QVERIFY2(out.startsWith(
                     QString::fromUtf8(R"({"Drive":"/media/مفتاح","Label":"a\\b\tc\u0001",)")),
                 qPrintable(out));
        const QJsonObject back = QJsonDocument::fromJson(out.toUtf8()).object();
        QCOMPARE(back.value("Label").toString(), QString("a\\b\tc\x01"));
        QCOMPARE(back.value("DiskNumber").toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestLsblkVolumes)
#include "test_lsblk_volumes.moc"
