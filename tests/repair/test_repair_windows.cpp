// The Repair page end to end on the Windows path: the window, WindowsBackend, the real
// runner and the program's scripts, with a stand-in PowerShell that answers as Get-Disk,
// Get-Partition and Get-Volume would and applies Set-Partition and Set-Disk to its world.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "engine/disk_verification.h"
#include "platform/powershell_scripts.h"
#include "platform/repair_scripts.h"
#include "platform/windows_backend.h"
#include "tests/repair/fake_windows.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

namespace {

using Harness = testing_support::WindowHarness<platform::WindowsBackend>;

const QString kBasic = QStringLiteral("{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}");

QJsonObject partition(int number, const QString& letter, const QString& type,
                      const QString& gpt = QString()) {
    return QJsonObject{{"PartitionNumber", number},
                       {"DriveLetter", letter},
                       {"Type", type},
                       {"GptType", gpt},
                       {"Size", 1073741824.0}};
}

QJsonObject disk(int number, const QString& model, bool boot, const QJsonArray& partitions) {
    return QJsonObject{{"Number", number},        {"FriendlyName", model},
                       {"BusType", "USB"},        {"IsBoot", boot},
                       {"IsSystem", false},       {"IsOffline", false},
                       {"IsReadOnly", false},     {"Size", 8004304896.0},
                       {"PartitionStyle", "GPT"}, {"Partitions", partitions}};
}

QJsonObject windows_machine() {
    // A SATA system disk holding C:, a USB boot disk, then the stick: D, E and F are taken.
    return QJsonObject{
        {"disks",
         QJsonArray{
             QJsonObject{{"Number", 0},
                         {"FriendlyName", "Samsung SSD"},
                         {"BusType", "SATA"},
                         {"IsBoot", true},
                         {"IsSystem", true},
                         {"Size", 500107862016.0},
                         {"Partitions", QJsonArray{partition(1, "C", "Basic", kBasic)}}},
             disk(3, "Boot Stick", true, QJsonArray{partition(1, "", "Basic", kBasic)}),
             disk(1, "Bob's Stick", false,
                  QJsonArray{partition(1, "", "Reserved", "{e3c9e316-0b5c-4db8-817d-f92df00215ae}"),
                             partition(2, "", "Basic", kBasic), partition(3, "", "IFS")})}},
        {"letters_in_use", QJsonArray{"D", "E", "F"}}};
}

void wait_idle(ui::ClassicFull& w) {
    QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 20000);
}

engine::DriveRecord record_of(const QString& model) {
    engine::DriveRecord r;
    r.volume.drive = QStringLiteral("E:");
    r.volume.friendly_name = model;
    return r;
}

}  // namespace

class TestRepairWindows : public QObject {
    Q_OBJECT

  private slots:
    void diagnosis_then_letter_then_diagnosis_again() {
        FakeWindows fake;
        fake.set_world(windows_machine());
        Harness h;
        ui::ClassicFull& w = h.open();
        const int before = static_cast<int>(fake.scripts().size());  // the start-up refresh
        w.repair_detect_btn->click();
        wait_idle(w);
        // The first USB disk listed is judged: the boot stick, no automatic repair.
        QCOMPARE(w.repair_recommend->text(),
                 QStringLiteral("النتيجة: تم إيقاف الإصلاح التلقائي: القرص Boot/System."));
        QVERIFY(!w.repair_auto_btn->isEnabled());
        QCOMPARE(fake.scripts().mid(before),
                 QStringList{platform::scripts::disk_diagnosis_script()});

        // The letter goes to the first safe stick's first letterless data partition.
        w.assign_drive_letter();
        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->texts("information"),
                                  QStringList{"Assigned G: to Disk 1 Partition 2"}, 20000);
        const QJsonArray parts = fake.world()["disks"][2]["Partitions"].toArray();
        QCOMPARE(parts[1]["DriveLetter"].toString(), QStringLiteral("G"));
        QCOMPARE(parts[2]["DriveLetter"].toString(), QString());  // one per run
        QCOMPARE(fake.world()["disks"][1]["Partitions"][0]["DriveLetter"].toString(), QString());
        // 600 ms: the drive list; 900 ms: the diagnosis once more.
        QTRY_COMPARE_WITH_TIMEOUT(fake.scripts().size(), before + 4, 20000);
        QCOMPARE(fake.scripts().mid(before + 1),
                 (QStringList{platform::scripts::drive_letter_script(),
                              platform::scripts::enumeration_script(),
                              platform::scripts::disk_diagnosis_script()}));
        wait_idle(w);
        // The diagnosis still judges the first USB disk listed: the boot stick.
        QCOMPARE(w.repair_recommend->text(),
                 QStringLiteral("النتيجة: تم إيقاف الإصلاح التلقائي: القرص Boot/System."));
    }

    void letter_markers_data() {
        QTest::addColumn<QJsonObject>("world");
        QTest::addColumn<QString>("warning");
        QJsonObject all_taken = windows_machine();
        QJsonArray letters;
        for (char c = 'C'; c <= 'Z'; ++c) {
            letters << QString(QChar(c));
        }
        all_taken["letters_in_use"] = letters;
        QTest::newRow("D to Z taken, A and B free")
            << all_taken << "لا يوجد حرف قرص متاح حاليًا في Windows.";
        QTest::newRow("only the boot stick")
            << QJsonObject{{"disks", QJsonArray{disk(3, "Boot Stick", true, {})}}}
            << "Windows لا يرى أي قرص USB فعلي حاليًا.";
        QTest::newRow("no partitions")
            << QJsonObject{{"disks", QJsonArray{disk(2, "Raw", false, {})}}}
            << "لا توجد أقسام على الفلاش. إذا كانت الملفات مهمة استخدم TestDisk قبل أي تهيئة.";
        QTest::newRow("only a reserved partition lacks a letter")
            << QJsonObject{{"disks",
                            QJsonArray{disk(2, "Gpt", false,
                                            QJsonArray{partition(1, "", "Reserved"),
                                                       partition(2, "G", "Basic", kBasic)})}}}
            << "القسم الذي بلا حرف ليس قسم Windows Basic قابلًا للتركيب مباشرة. إعطاء حرف لن "
               "يصلحه. استخدم TestDisk أولًا.";
        QTest::newRow("all lettered")
            << QJsonObject{{"disks", QJsonArray{disk(2, "Mbr", false,
                                                     QJsonArray{partition(1, "E", "IFS")})}}}
            << "كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل.";
        QJsonObject swapped = windows_machine();
        swapped["swapped"] = QJsonObject{{"1", QJsonObject{{"FriendlyName", "Other Stick"}}}};
        QTest::newRow("another stick took the number before Set-Partition")
            << swapped << engine::usb_safety_refused_text();
    }
    void letter_markers() {
        QFETCH(QJsonObject, world);
        QFETCH(QString, warning);
        FakeWindows fake;
        fake.set_world(world);
        Harness h;
        ui::ClassicFull& w = h.open();
        w.assign_drive_letter();
        wait_idle(w);
        QCOMPARE(h.dialogs->texts("warning"), QStringList{warning});
        QVERIFY(h.dialogs->texts("information").isEmpty());
        QCOMPARE(fake.world()["disks"], world["disks"]);  // nothing assigned
    }

    void online_for_the_selected_model() {
        FakeWindows fake;
        QJsonObject world = windows_machine();
        QJsonArray disks = world["disks"].toArray();
        QJsonObject stick = disks[2].toObject();
        stick["IsOffline"] = true;
        disks[2] = stick;
        world["disks"] = disks;
        fake.set_world(world);
        Harness h;
        ui::ClassicFull& w = h.open();
        w.current = record_of(QStringLiteral("Bob's Stick"));
        w.make_online();
        wait_idle(w);
        QCOMPARE(h.dialogs->texts("information"), QStringList{"تمت العملية بنجاح."});
        QCOMPARE(w.status_message->text(), QStringLiteral("جعل Online: نجح"));
        QCOMPARE(fake.world()["disks"][2]["IsOffline"].toBool(), false);
        QCOMPARE(fake.scripts().last(),
                 platform::scripts::set_disk_script(1, "Bob's Stick", 8004304896, "IsOffline"));

        // A stick swapped in under the verified number is refused by the script itself.
        world["swapped"] = QJsonObject{{"1", QJsonObject{{"Size", 16008609792.0}}}};
        fake.set_world(world);
        w.clear_readonly();
        wait_idle(w);
        QCOMPARE(h.dialogs->texts("information").last(), engine::usb_safety_refused_text());
        QCOMPARE(w.status_message->text(), QStringLiteral("إزالة Read Only: فشل"));
        QCOMPARE(fake.world()["disks"], world["disks"]);

        // The boot stick of the same name is refused before any Set-Disk.
        fake.set_world(windows_machine());
        w.current = record_of(QStringLiteral("boot stick"));
        w.clear_readonly();
        QCOMPARE(h.dialogs->texts("warning"), QStringList{engine::usb_safety_refused_text()});
        QVERIFY(!fake.scripts().join(' ').contains("Set-Disk"));
    }
};

QTEST_MAIN(TestRepairWindows)
#include "test_repair_windows.moc"
