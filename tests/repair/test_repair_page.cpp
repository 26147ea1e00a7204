// The Repair page through the window over the fixture machine: its widgets, the seven
// diagnosis rules and the action each leads to, the drive letter's markers, and the online
// and read-only repairs with their report.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/disk_verification.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"

using testing_support::FixtureBackend;
using testing_support::log_messages;

namespace {

const QString kDiagnosing = QStringLiteral("جاري التشخيص...");

struct Harness : testing_support::WindowHarness<> {
    QTemporaryDir program;

    ui::ClassicFull& open() {
        FixtureBackend::Volume v;
        v.root = QStringLiteral("E:");
        v.model = QStringLiteral("Fixture Stick");
        v.disk_number = 1;
        backend->add_volume(v);
        testing_support::WindowHarness<>::open().set_tools_folder(program.path());
        QFile(program.filePath(QStringLiteral("testdisk_win.exe"))).open(QIODevice::WriteOnly);
        return *window;
    }
    void diagnose(const QByteArray& json, int exit_code = 0, const QString& err = QString()) {
        backend->diagnosis_result = platform::PsResult{exit_code, QString::fromUtf8(json), err};
        window->repair_detect_btn->click();
        QCOMPARE(window->repair_recommend->text(), kDiagnosing);
        QVERIFY(!window->repair_auto_btn->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->workers.isEmpty(), 10000);
    }
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = window->repair_diag_table->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
};

QByteArray disk_json(const QString& flags, const QString& partitions) {
    return QStringLiteral(R"({"Number":1,"Model":"Fixture Stick","Size":8004304896,)"
                          R"("BusType":"USB",%1"PartitionStyle":"GPT","Health":"Healthy",)"
                          R"("Operational":"Online"%2})")
        .arg(flags, partitions)
        .toUtf8();
}

const char kFlags[] = R"("IsOffline":false,"IsReadOnly":false,"IsBoot":false,"IsSystem":false,)";
const char kBasicNoLetter[] =
    R"({"PartitionNumber":2,"DriveLetter":"","Type":"Basic",)"
    R"("GptType":"{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}","Size":1073741824,)"
    R"("FileSystem":"","FileSystemLabel":""})";
const char kIfsNoLetter[] =
    R"({"PartitionNumber":1,"DriveLetter":"","Type":"IFS","GptType":"","Size":1073741824,)"
    R"("FileSystem":"","FileSystemLabel":""})";
const char kLinuxNoLetter[] = R"({"PartitionNumber":1,"DriveLetter":"","Type":"Unknown",)"
                              R"("GptType":"{0fc63daf-8483-4772-8e79-3d69d8477de4}","Size":1024,)"
                              R"("FileSystem":"","FileSystemLabel":""})";
const char kLettered[] = R"({"PartitionNumber":3,"DriveLetter":"E","Type":"Basic",)"
                         R"("GptType":"{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}","Size":2048,)"
                         R"("FileSystem":"FAT32","FileSystemLabel":"STICK"})";

QString parts(std::initializer_list<const char*> list) {
    QStringList p;
    for (const char* s : list) {
        p << QString::fromLatin1(s);
    }
    return QStringLiteral(",\"Partitions\":[") + p.join(',') + ']';
}

}  // namespace

class TestRepairPage : public QObject {
    Q_OBJECT

  private slots:
    void page_as_built() {
        Harness h;
        ui::ClassicFull& w = h.open();
        auto* scroll = qobject_cast<QScrollArea*>(w.tabs->widget(4));
        QVERIFY(scroll != nullptr);
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
        QCOMPARE(w.repair_detect_btn->size(), QSize(130, 28));
        QCOMPARE(w.repair_auto_btn->size(), QSize(170, 28));
        QVERIFY(!w.repair_auto_btn->isEnabled());
        for (QPushButton* b : {w.quick_format_btn, w.full_format_btn, w.secure_erase_btn}) {
            QCOMPARE(b->size(), QSize(145, 28));
        }
        QCOMPARE(w.quick_format_btn->text(), QStringLiteral("تهيئة سريعة"));
        QCOMPARE(w.secure_erase_btn->text(), QStringLiteral("مسح آمن USB"));
        for (const char* text :
             {"إعطاء حرف قرص", "جعل Online", "إزالة Read Only", "فتح TestDisk", "إدارة الأقراص"}) {
            QPushButton* b = testing_support::find_button(scroll, QString::fromUtf8(text));
            QVERIFY2(b != nullptr, text);
            QCOMPARE(b->height(), 28);
            QCOMPARE(b->maximumWidth(), 150);
        }
        QCOMPARE(w.repair_diag_table->rowCount(), 0);
        QCOMPARE(w.repair_diag_table->columnCount(), 2);
        QCOMPARE(w.repair_diag_table->minimumHeight(), 180);
        QCOMPARE(w.repair_diag_table->maximumHeight(), 230);
        QCOMPARE(w.repair_diag_table->horizontalHeader()->sectionResizeMode(1),
                 QHeaderView::Stretch);
        QCOMPARE(w.repair_recommend->text(), QStringLiteral("لم يتم التشخيص بعد."));
        w.apply_language(QStringLiteral("en"));
        QCOMPARE(w.repair_diag_table->horizontalHeaderItem(0)->text(), QStringLiteral("Item"));
        QCOMPARE(w.repair_diag_table->horizontalHeaderItem(1)->text(), QStringLiteral("Result"));
        QCOMPARE(w.repair_recommend->text(), QStringLiteral("Diagnosis has not been run yet."));
        QCOMPARE(w.repair_detect_btn->text(), QStringLiteral("Diagnose now"));
        w.apply_language(QStringLiteral("ar"));
        QCOMPARE(w.repair_diag_table->horizontalHeaderItem(0)->text(), QStringLiteral("العنصر"));
    }

    void seven_rules_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("ran");  // what the action button then did
        const QByteArray no_parts = disk_json(kFlags, QString());
        QTest::newRow("no USB disk") << QByteArray() << "النتيجة: المشكلة ليست حرف قرص أو قسم فقط."
                                     << "";
        QTest::newRow("boot disk first, whatever its flags")
            << "[" +
                   disk_json(
                       R"("IsOffline":true,"IsReadOnly":true,"IsBoot":true,"IsSystem":false,)",
                       parts({kBasicNoLetter})) +
                   "," + disk_json(kFlags, parts({kBasicNoLetter})) + "]"
            << "النتيجة: تم إيقاف الإصلاح التلقائي: القرص Boot/System."
            << "";
        QTest::newRow("system disk")
            << disk_json(R"("IsOffline":false,"IsReadOnly":false,"IsBoot":false,"IsSystem":true,)",
                         QString())
            << "النتيجة: تم إيقاف الإصلاح التلقائي: القرص Boot/System."
            << "";
        QTest::newRow("offline and read-only")
            << disk_json(R"("IsOffline":true,"IsReadOnly":true,"IsBoot":false,"IsSystem":false,)",
                         parts({kLettered}))
            << "النتيجة: الإجراء المقترح: جعل القرص Online."
            << "online 1 Fixture Stick 67108864";
        QTest::newRow("read-only")
            << disk_json(R"("IsOffline":false,"IsReadOnly":true,"IsBoot":false,"IsSystem":false,)",
                         parts({kLettered}))
            << "النتيجة: الإجراء المقترح: إزالة Read Only."
            << "readonly 1 Fixture Stick 67108864";
        QTest::newRow("Partitions missing")
            << no_parts << "النتيجة: لا توجد أقسام. إذا كانت الملفات مهمة استخدم TestDisk أولًا."
            << "testdisk";
        QTest::newRow("one partition as a single object, GPT basic data")
            << disk_json(kFlags, QStringLiteral(",\"Partitions\":") + kBasicNoLetter)
            << "النتيجة: يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص."
            << "letter";
        QTest::newRow("MBR IFS without letter")
            << disk_json(kFlags, parts({kLettered, kIfsNoLetter}))
            << "النتيجة: يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص."
            << "letter";
        QTest::newRow("another type beside a basic one")
            << disk_json(kFlags, parts({kLinuxNoLetter, kBasicNoLetter}))
            << "النتيجة: يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص."
            << "letter";
        QTest::newRow("only another type")
            << disk_json(kFlags, parts({kLettered, kLinuxNoLetter}))
            << "النتيجة: يوجد قسم بدون حرف لكنه ليس قسم Windows Basic قابلًا للتركيب مباشرة. "
               "إعطاء حرف لن يصلحه. استخدم TestDisk لعرض الملفات أو استرجاعها قبل أي تهيئة."
            << "testdisk";
        QTest::newRow("every partition lettered")
            << disk_json(kFlags, parts({kLettered}))
            << "النتيجة: كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل. إذا لم يظهر الفلاش في "
               "Explorer فالمشكلة ليست نقص حرف قرص."
            << "";
    }
    void seven_rules() {
        QFETCH(QByteArray, json);
        QFETCH(QString, result);
        QFETCH(QString, ran);
        Harness h;
        ui::ClassicFull& w = h.open();
        h.diagnose(json);
        QCOMPARE(w.repair_recommend->text(), result);
        QCOMPARE(w.repair_auto_btn->isEnabled(), !ran.isEmpty());
        QCOMPARE(w._repair_recommended.has_value(), !ran.isEmpty());
        if (json.isEmpty()) {
            QCOMPARE(w.repair_diag_table->rowCount(), 3);
            QCOMPARE(h.cell(0, 0), QStringLiteral("اكتشاف USB"));
            QCOMPARE(h.cell(2, 1), QStringLiteral("جرّب منفذًا أو جهازًا آخر ثم Device Manager"));
            return;
        }
        QCOMPARE(h.cell(0, 1), QStringLiteral("Disk 1"));
        QCOMPARE(h.cell(1, 1), QStringLiteral("Fixture Stick"));
        QCOMPARE(h.cell(2, 1), QStringLiteral("7.5 GB"));
        w.repair_auto_btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
        QStringList did = h.backend->repairs;
        if (!h.backend->started.isEmpty()) {
            did << QStringLiteral("testdisk");
        }
        QCOMPARE(did, ran.isEmpty() ? QStringList() : QStringList{ran});
        // The action stays for another click.
        QCOMPARE(w.repair_auto_btn->isEnabled(), !ran.isEmpty());
    }

    void table_rows_of_a_disk() {
        Harness h;
        ui::ClassicFull& w = h.open();
        h.diagnose(R"({"Number":4,"Model":"Evil\u202Egnp.exe","Size":null,"BusType":"",)"
                   R"("IsOffline":false,"IsReadOnly":true,"IsBoot":false,"IsSystem":false,)"
                   R"("PartitionStyle":"MBR","Health":"","Operational":"Online,Read Only",)"
                   R"("Partitions":[)" +
                   QByteArray(kIfsNoLetter) + "," + kLettered + "]}");
        const QStringList items{"رقم القرص", "الموديل",     "الحجم",           "BusType",
                                "الحالة",    "Operational", "Partition Style", "Offline",
                                "Read Only", "عدد الأقسام", "قسم 1",           "قسم 3"};
        const QStringList results{
            "Disk 4",
            "Evil\u202Egnp.exe",
            "0.0 B",
            "-",
            "-",
            "Online,Read Only",
            "MBR",
            "لا",
            "نعم",
            "2",
            "Type=IFS | GPT=- | FS=غير معروف | Letter=لا يوجد | Size=1.0 GB",
            "Type=Basic | GPT={ebd0a0a2-b9e5-4433-87c0-68b6b72699c7} | FS=FAT32 | Letter=E | "
            "Size=2.0 KB"};
        QCOMPARE(w.repair_diag_table->rowCount(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(h.cell(i, 0), items[i]);
            QCOMPARE(h.cell(i, 1), results[i]);
        }
    }

    void failed_diagnosis_keeps_the_page() {
        Harness h;
        ui::ClassicFull& w = h.open();
        h.diagnose(disk_json(kFlags, parts({kBasicNoLetter})));
        QCOMPARE(w._repair_recommended, QStringLiteral("letter"));
        h.diagnose(QByteArray(), 1, QStringLiteral("  Get-Disk : Access denied\n"));
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"Get-Disk : Access denied"});
        QCOMPARE(w.status_message->text(), QStringLiteral("حدث خطأ"));
        QCOMPARE(w.repair_recommend->text(), kDiagnosing);
        QVERIFY(!w.repair_auto_btn->isEnabled());
        QCOMPARE(w._repair_recommended, QStringLiteral("letter"));
        QCOMPARE(w.repair_diag_table->rowCount(), 11);
        h.diagnose(QByteArray(), 1);
        h.diagnose("not json");
        QCOMPARE(h.dialogs->texts("warning").mid(1),
                 (QStringList{"تعذر قراءة معلومات USB.", "تعذر قراءة معلومات USB."}));
    }

    void drive_letter_answers_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unsupported before missing")
            << 1 << "UNSUPPORTED_NO_LETTER_PARTITION NO_MISSING_LETTER"
            << "القسم الذي بلا حرف ليس قسم Windows Basic قابلًا للتركيب مباشرة. إعطاء حرف لن "
               "يصلحه. استخدم TestDisk أولًا.";
        QTest::newRow("no missing letter") << 1 << "NO_MISSING_LETTER\nAt line:9"
                                           << "كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل.";
        QTest::newRow("no partitions")
            << 1 << "NO_PARTITIONS"
            << "لا توجد أقسام على الفلاش. إذا كانت الملفات مهمة استخدم TestDisk قبل أي تهيئة.";
        QTest::newRow("no usb disk") << 1 << "NO_USB_DISK"
                                     << "Windows لا يرى أي قرص USB فعلي حاليًا.";
        QTest::newRow("no free letter") << 1 << "NO_FREE_LETTER"
                                        << "لا يوجد حرف قرص متاح حاليًا في Windows.";
        QTest::newRow("disk swapped before the act")
            << 1 << "SAFETY" << engine::usb_safety_refused_text();
        QTest::newRow("markers are case-sensitive")
            << 1 << "no_usb_disk"
            << "تعذر إعطاء حرف قرص. اضغط «تشخيص الآن» لمعرفة السبب.";
        QTest::newRow("other failure") << 5 << ""
                                       << "تعذر إعطاء حرف قرص. اضغط «تشخيص الآن» لمعرفة السبب.";
    }
    void drive_letter_answers() {
        QFETCH(int, exit_code);
        QFETCH(QString, err);
        QFETCH(QString, warning);
        Harness h;
        ui::ClassicFull& w = h.open();
        h.backend->drive_letter_result = platform::PsResult{exit_code, QString(), err};
        testing_support::find_button(w.tabs->widget(4), QStringLiteral("إعطاء حرف قرص"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
        QCOMPARE(h.dialogs->texts("warning"), QStringList{warning});
        QVERIFY(h.dialogs->texts("information").isEmpty());
    }

    void drive_letter_then_refresh_and_diagnosis() {
        Harness h;
        ui::ClassicFull& w = h.open();
        h.backend->drive_letter_result =
            platform::PsResult{0, QStringLiteral("Assigned G: to Disk 1 Partition 2\r\n"), {}};
        h.backend->diagnosis_result =
            platform::PsResult{0, disk_json(kFlags, parts({kLettered})), {}};
        testing_support::find_button(w.tabs->widget(4), QStringLiteral("إعطاء حرف قرص"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->texts("information"),
                                  QStringList{"Assigned G: to Disk 1 Partition 2"}, 10000);
        QCOMPARE(h.dialogs->shown.last().title, QStringLiteral("إعطاء حرف قرص"));
        QTRY_VERIFY_WITH_TIMEOUT(w.repair_recommend->text().startsWith("النتيجة: كل الأقسام"),
                                 10000);
        // Empty output: the fixed text.
        h.backend->drive_letter_result = platform::PsResult{};
        w.assign_drive_letter();
        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->texts("information").size(), 2, 10000);
        QCOMPARE(h.dialogs->texts("information").last(), QStringLiteral("تم إعطاء حرف قرص."));
    }

    void borrowed_repairs_data() {
        QTest::addColumn<QString>("identity");  // empty: the fixture's own line
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("status_word");
        QTest::newRow("success") << "" << true << 0 << "  done \n"
                                 << ""
                                 << ""
                                 << "تمت العملية بنجاح."
                                 << "نجح";
        QTest::newRow("Set-Disk refused") << "" << true << 1 << ""
                                          << "  Access denied.\n"
                                          << ""
                                          << "Access denied."
                                          << "فشل";
        QTest::newRow("disk changed after the test")
            << "" << true << 1 << ""
            << "SAFETY\nAt line:1"
            << "" << engine::usb_safety_refused_text() << "فشل";
        QTest::newRow("nothing selected") << "" << false << 0 << ""
                                          << "" << engine::no_usb_disk_number_text() << ""
                                          << "";
        QTest::newRow("boot disk") << "1|Fixture Stick|USB|True|False|5" << true << 0 << ""
                                   << "" << engine::usb_safety_refused_text() << ""
                                   << "";
    }
    void borrowed_repairs() {
        QFETCH(QString, identity);
        QFETCH(bool, select);
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, warning);
        QFETCH(QString, box);
        QFETCH(QString, status_word);
        for (const QString& title :
             {QStringLiteral("جعل Online"), QStringLiteral("إزالة Read Only")}) {
            Harness h;
            ui::ClassicFull& w = h.open();
            if (!identity.isEmpty()) {
                h.backend->identity_line = identity;
            }
            if (!select) {
                w.current.reset();
            }
            h.backend->set_disk_result = platform::PsResult{exit_code, out, err};
            testing_support::find_button(w.tabs->widget(4), title)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
            if (!warning.isEmpty()) {
                QCOMPARE(h.dialogs->texts("warning"), QStringList{warning});
                QVERIFY(h.backend->repairs.isEmpty());
                continue;
            }
            const QString kind = title == QStringLiteral("جعل Online") ? "online" : "readonly";
            QCOMPARE(h.backend->repairs, QStringList{kind + " 1 Fixture Stick 67108864"});
            QCOMPARE(h.dialogs->shown.last().title, title);
            QCOMPARE(h.dialogs->texts("information"), QStringList{box});
            QCOMPARE(w.status_message->text(), title + ": " + status_word);
            const QString message = exit_code == 0 ? out.trimmed() : box;
            QCOMPARE(log_messages(w).last(),
                     title + ": rc=" + QString::number(exit_code) + " " + message);
        }
    }
};

QTEST_MAIN(TestRepairPage)
#include "test_repair_page.moc"
