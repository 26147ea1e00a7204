// The Repair page through the window over the fixture machine: its widgets, the seven
// diagnosis rules and the action each leads to, the drive letter's markers, and the online
// and read-only repairs with their report.
#include <QComboBox>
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
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;
using testing_support::log_messages;

namespace {

// The text shown while a diagnosis runs. A successful run replaces it; a failed one leaves it
// standing, which failed_diagnosis_keeps_the_page relies on.
const QString kDiagnosing = QStringLiteral("جاري التشخيص...");

// Adds to the shared window harness a temporary tools folder, a stick as the selected volume and a
// way to run one diagnosis to its end. Both the folder and the window go away with the harness, so
// each test starts clean.
struct Harness : testing_support::WindowHarness<> {
    QTemporaryDir program;

    // The volume is added before the base class opens the window, so that the window starts with
    // it selected. Its disk number 1 matches the default of fixture_disk and decides which disk
    // the page judges. The call to the base is qualified because this open() hides it.
    ui::ClassicFull& open() {
        FixtureBackend::Volume v;
        v.root = QStringLiteral("E:");
        v.model = QStringLiteral("Fixture Stick");
        v.disk_number = 1;
        backend->add_volume(v);
        testing_support::WindowHarness<>::open().set_tools_folder(program.path());
        // An empty file is enough for the page to find TestDisk, as the fixture backend records a
        // start instead of running it. The QFile is a temporary and closes at the end of the
        // statement.
        QFile(program.filePath(QStringLiteral("testdisk_win.exe"))).open(QIODevice::WriteOnly);
        return *window;
    }
    // Sets what the backend will answer, presses the button and waits for the worker. A null
    // failure means the disks are delivered; other text makes the diagnosis fail. The QCOMPARE and
    // QVERIFY macros return from this helper alone, so after a failed check the calling test goes
    // on, although it is already marked as failed.
    void diagnose(const platform::DiskList& disks, const QString& failure = QString()) {
        backend->disks_override = disks;
        backend->disks_failure = failure;
        repair_detect_btn(*window)->click();
        // This is checked before the event loop runs again, so the worker's answer cannot have
        // arrived yet. The action button must be off during that time, or a click could act on the
        // previous diagnosis.
        QCOMPARE(repair_recommend(*window)->text(), kDiagnosing);
        QVERIFY(!repair_auto_btn(*window)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->workers.isEmpty(), 10000);
    }
    // A cell that was never filled has no item, so it reads as an empty string instead of crashing
    // the test.
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = repair_diag_table(*window)->item(row, column);
        return item != nullptr ? item->text() : QString();
    }
};

// Filled by position in the tables: {true, true} is offline and read-only, {false, false, true} is
// a boot disk, and {} is a healthy stick with no flag set.
struct Flags {
    bool offline = false;
    bool read_only = false;
    bool boot = false;
    bool system = false;
};

// Builds a healthy 8 GB stick and changes only what the flags and arguments say. The size
// 8004304896 divided by 1024 three times is 7.45, which the page shows as "7.5 GB".
platform::DiskRecord fixture_disk(Flags f, const QList<platform::PartitionRecord>& partitions,
                                  int number = 1) {
    platform::DiskRecord d;
    d.number = number;
    d.model = QStringLiteral("Fixture Stick");
    // The serial follows the number, so disk 1 is FIXTURE-1. The fixture backend logs repairs as
    // "online 1 FIXTURE-1", which proves both which disk was acted on and that its identity was
    // passed along.
    d.serial = QStringLiteral("FIXTURE-%1").arg(number);
    d.size = 8004304896;
    d.bus = platform::BusType::Usb;
    d.offline = f.offline;
    d.read_only = f.read_only;
    d.is_boot = f.boot;
    d.is_system = f.system;
    d.partition_style = platform::PartitionStyle::Gpt;
    d.health = QStringLiteral("Healthy");
    // This text says Online even when f.offline is set, so the offline rows test the flag and not
    // the wording.
    d.operational = QStringLiteral("Online");
    d.partitions = partitions;
    return d;
}

platform::PartitionRecord part(int number, const QString& letter, const QString& type,
                               const QString& gpt, qint64 size, const QString& fs = QString(),
                               const QString& label = QString()) {
    platform::PartitionRecord p;
    p.number = number;
    p.letter = letter;
    p.type_name = type;
    p.gpt_type = gpt;
    p.size = size;
    p.file_system = fs;
    p.label = label;
    return p;
}

// Must stay above the partitions that use it: objects at namespace scope are initialised in the
// order they are defined, and the records below copy this string while they are being built.
const QString kBasicGuid = QStringLiteral("{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}");
const platform::PartitionRecord kBasicNoLetter =
    part(2, QString(), QStringLiteral("Basic"), kBasicGuid, 1073741824);
// A partition as an MBR disk gives it, with a type name and no GPT type. It has to count as
// Windows data through the name alone.
const platform::PartitionRecord kIfsNoLetter =
    part(1, QString(), QStringLiteral("IFS"), QString(), 1073741824);
// Has no letter, like the two above, but is of a type that Windows does not mount. It separates
// "lacks a letter" from "a letter would help".
const platform::PartitionRecord kLinuxNoLetter =
    part(1, QString(), QStringLiteral("Unknown"),
         QStringLiteral("{0fc63daf-8483-4772-8e79-3d69d8477de4}"), 1024);
const platform::PartitionRecord kLettered =
    part(3, QStringLiteral("E"), QStringLiteral("Basic"), kBasicGuid, 2048, QStringLiteral("FAT32"),
         QStringLiteral("STICK"));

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
        // The buttons are laid out when the page is shown; wider only for a longer text.
        w.show_page(4);
        // Layout runs in the event loop after the page is shown, so this first size is waited for;
        // the sizes below are settled by then and can be compared at once.
        QTRY_COMPARE(repair_detect_btn(w)->size(), QSize(130, 28));
        QCOMPARE(repair_auto_btn(w)->size(), QSize(170, 28));
        QVERIFY(!repair_auto_btn(w)->isEnabled());
        for (QPushButton* b : {quick_format_btn(w), full_format_btn(w), secure_erase_btn(w)}) {
            QCOMPARE(b->size(), QSize(145, 28));
        }
        QCOMPARE(quick_format_btn(w)->text(), QStringLiteral("تهيئة سريعة"));
        QCOMPARE(secure_erase_btn(w)->text(), QStringLiteral("مسح آمن USB"));
        for (const char* text :
             {"إعطاء حرف قرص", "جعل Online", "إزالة Read Only", "فتح TestDisk", "إدارة الأقراص"}) {
            QPushButton* b = testing_support::find_button(scroll, QString::fromUtf8(text));
            QVERIFY2(b != nullptr, text);
            QCOMPARE(b->height(), 28);
            // The width has an upper limit instead of a fixed value, so a shorter label may give a
            // narrower button, while the height is fixed at 28.
            QCOMPARE(b->maximumWidth(), 150);
        }
        QCOMPARE(repair_diag_table(w)->rowCount(), 0);
        QCOMPARE(repair_diag_table(w)->columnCount(), 2);
        QCOMPARE(repair_diag_table(w)->minimumHeight(), 180);
        QCOMPARE(repair_diag_table(w)->maximumHeight(), 230);
        QCOMPARE(repair_diag_table(w)->horizontalHeader()->sectionResizeMode(1),
                 QHeaderView::Stretch);
        QCOMPARE(repair_recommend(w)->text(), QStringLiteral("لم يتم التشخيص بعد."));
        // No diagnosis has run, so the recommendation still holds its starting text. That text
        // must change language together with the headers and buttons, and the switch back to
        // Arabic below must work on the same open page.
        w.apply_language(QStringLiteral("en"));
        QCOMPARE(repair_diag_table(w)->horizontalHeaderItem(0)->text(), QStringLiteral("Item"));
        QCOMPARE(repair_diag_table(w)->horizontalHeaderItem(1)->text(), QStringLiteral("Result"));
        QCOMPARE(repair_recommend(w)->text(), QStringLiteral("Diagnosis has not been run yet."));
        QCOMPARE(repair_detect_btn(w)->text(), QStringLiteral("Diagnose now"));
        w.apply_language(QStringLiteral("ar"));
        QCOMPARE(repair_diag_table(w)->horizontalHeaderItem(0)->text(), QStringLiteral("العنصر"));
    }

    void seven_rules_data() {
        // The column "ran" has two uses: empty means that no action is offered and the button is
        // off, and other text names what a click must do. Repairs read "action number serial"; a
        // started TestDisk reads "testdisk".
        QTest::addColumn<platform::DiskList>("disks");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("ran");  // what the action button then did
        QTest::newRow("no USB disk")
            << platform::DiskList() << "النتيجة: المشكلة ليست حرف قرص أو قسم فقط."
            << "";
        // The disk is also offline, read-only and has a partition without a letter, so three later
        // rules would match. The boot rule must be asked first, or the page would offer to change
        // the disk the system starts from.
        QTest::newRow("boot disk, whatever its flags")
            << platform::DiskList{fixture_disk({true, true, true, false}, {kBasicNoLetter})}
            << "النتيجة: تم إيقاف الإصلاح التلقائي: القرص Boot/System."
            << "";
        QTest::newRow("system disk")
            << platform::DiskList{fixture_disk({false, false, false, true}, {})}
            << "النتيجة: تم إيقاف الإصلاح التلقائي: القرص Boot/System."
            << "";
        // Both flags are set and Online is proposed, so offline is tested before read-only. The
        // next row clears the offline flag and gets the read-only repair.
        QTest::newRow("offline and read-only")
            << platform::DiskList{fixture_disk({true, true}, {kLettered})}
            << "النتيجة: الإجراء المقترح: جعل القرص Online."
            << "online 1 FIXTURE-1";
        QTest::newRow("read-only") << platform::DiskList{fixture_disk({false, true}, {kLettered})}
                                   << "النتيجة: الإجراء المقترح: إزالة Read Only."
                                   << "readonly 1 FIXTURE-1";
        QTest::newRow("no partitions")
            << platform::DiskList{fixture_disk({}, {})}
            << "النتيجة: لا توجد أقسام. إذا كانت الملفات مهمة استخدم TestDisk أولًا."
            << "testdisk";
        QTest::newRow("GPT basic data")
            << platform::DiskList{fixture_disk({}, {kBasicNoLetter})}
            << "النتيجة: يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص."
            << "letter 1 FIXTURE-1";
        // The first partition already has a letter and must be passed over. The second has no GPT
        // type, so its type name IFS has to be enough.
        QTest::newRow("MBR IFS without letter")
            << platform::DiskList{fixture_disk({}, {kLettered, kIfsNoLetter})}
            << "النتيجة: يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص."
            << "letter 1 FIXTURE-1";
        // The Linux partition comes first and also lacks a letter. The search must go on to the
        // basic one behind it, or this disk would be sent to TestDisk like the one in the next
        // row.
        QTest::newRow("another type beside a basic one")
            << platform::DiskList{fixture_disk({}, {kLinuxNoLetter, kBasicNoLetter})}
            << "النتيجة: يوجد قسم بيانات Windows بدون حرف. الإجراء المقترح: إعطاء حرف قرص."
            << "letter 1 FIXTURE-1";
        QTest::newRow("only another type")
            << platform::DiskList{fixture_disk({}, {kLettered, kLinuxNoLetter})}
            << "النتيجة: يوجد قسم بدون حرف لكنه ليس قسم Windows Basic قابلًا للتركيب مباشرة. "
               "إعطاء حرف لن يصلحه. استخدم TestDisk لعرض الملفات أو استرجاعها قبل أي تهيئة."
            << "testdisk";
        QTest::newRow("every partition lettered")
            << platform::DiskList{fixture_disk({}, {kLettered})}
            << "النتيجة: كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل. إذا لم يظهر الفلاش في "
               "Explorer فالمشكلة ليست نقص حرف قرص."
            << "";
        // The selected volume's disk is judged and repaired, not the first one listed.
        QTest::newRow("the selected volume's disk, after a boot disk")
            << platform::DiskList{fixture_disk({true, false, true}, {}, 7),
                                  fixture_disk({true}, {kLettered})}
            << "النتيجة: الإجراء المقترح: جعل القرص Online."
            << "online 1 FIXTURE-1";
    }
    void seven_rules() {
        QFETCH(platform::DiskList, disks);
        QFETCH(QString, result);
        QFETCH(QString, ran);
        Harness h;
        ui::ClassicFull& w = h.open();
        h.diagnose(disks);
        QCOMPARE(repair_recommend(w)->text(), result);
        QCOMPARE(repair_auto_btn(w)->isEnabled(), !ran.isEmpty());
        QCOMPARE(w.repair_recommended().has_value(), !ran.isEmpty());
        QCOMPARE(repair_disk_combo(w)->count(), disks.size());
        // Without a disk the table holds three rows of advice in place of disk details, so the
        // cell checks below do not apply and the test ends here.
        if (disks.isEmpty()) {
            QCOMPARE(repair_diag_table(w)->rowCount(), 3);
            QCOMPARE(h.cell(0, 0), QStringLiteral("اكتشاف USB"));
            QCOMPARE(h.cell(2, 1), QStringLiteral("جرّب منفذًا أو جهازًا آخر ثم Device Manager"));
            return;
        }
        QCOMPARE(h.cell(0, 1), QStringLiteral("Disk 1"));
        QCOMPARE(h.cell(1, 1), QStringLiteral("Fixture Stick"));
        QCOMPARE(h.cell(2, 1), QStringLiteral("7.5 GB"));
        // Clicked even when no action is offered: click() on a disabled button does nothing, so
        // those rows also prove that no repair is started.
        repair_auto_btn(w)->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
        QStringList did = h.backend->repairs;
        // TestDisk is a program start and not a repair, so the backend records it in another list.
        // It is added here under a fixed word, so that one comparison covers both kinds of action
        // and also shows that nothing else ran.
        if (!h.backend->started.isEmpty()) {
            did << QStringLiteral("testdisk");
        }
        QCOMPARE(did, ran.isEmpty() ? QStringList() : QStringList{ran});
        // The action stays for another click.
        QCOMPARE(repair_auto_btn(w)->isEnabled(), !ran.isEmpty());
    }

    // A stick that is offline, or read-only without a mounted volume, has no volume to
    // select: it is chosen on the page, and its recommended action acts on it.
    void a_disk_without_a_volume_chosen_on_the_page() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // Drops the selected volume, so the page has no disk to prefer and falls back to the first
        // one listed, index 0.
        w.current.reset();
        platform::DiskRecord offline = fixture_disk({true}, {kIfsNoLetter}, 2);
        platform::DiskRecord read_only = fixture_disk({false, true}, {kIfsNoLetter}, 3);
        h.diagnose({fixture_disk({}, {kLettered}), offline, read_only});
        QCOMPARE(repair_disk_combo(w)->count(), 3);
        QCOMPARE(repair_disk_combo(w)->currentIndex(), 0);
        for (const auto& [index, done] : {std::pair<int, QString>{1, "online 2 FIXTURE-2"},
                                          std::pair<int, QString>{2, "readonly 3 FIXTURE-3"}}) {
            repair_disk_combo(w)->setCurrentIndex(index);
            // QComboBox emits activated only for a choice by the user; setCurrentIndex from code
            // does not. The test therefore sends the signal itself, as the page is expected to
            // react to it.
            emit repair_disk_combo(w)->activated(index);
            // The list holds disks 1, 2 and 3 in that order, so index 1 shows Disk 2 and index 2
            // shows Disk 3.
            QCOMPARE(h.cell(0, 1), QStringLiteral("Disk %1").arg(index + 1));
            repair_auto_btn(w)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
            QCOMPARE(h.backend->repairs.last(), done);
        }
        // Another diagnosis keeps the disk chosen.
        h.diagnose({fixture_disk({}, {kLettered}), offline, read_only});
        // The entry's data is the disk number, 3, while its index is 2. Remembering the number
        // keeps the right stick chosen even if the list comes back in another order.
        QCOMPARE(repair_disk_combo(w)->currentData().toInt(), 3);
    }

    void table_rows_of_a_disk() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // The values are picked for their edge cases: a size of 0 shows as "0.0 B", an empty
        // health as "-", and the model keeps its U+202E unchanged in the cell's text.
        platform::DiskRecord d = fixture_disk({false, true}, {kIfsNoLetter, kLettered}, 1);
        d.model = QStringLiteral("Evil\u202Egnp.exe");
        d.size = 0;
        d.health.clear();
        d.partition_style = platform::PartitionStyle::Mbr;
        d.operational = QStringLiteral("Online,Read Only");
        h.diagnose({d});
        // Ten rows describe the disk and one more follows for each partition. Partition rows are
        // named by the partition's number, so the second one is called 3, after kLettered, and not
        // 2.
        const QStringList items{"رقم القرص", "الموديل",     "الحجم",           "BusType",
                                "الحالة",    "Operational", "Partition Style", "Offline",
                                "Read Only", "عدد الأقسام", "قسم 1",           "قسم 3"};
        const QStringList results{
            "Disk 1",
            "Evil\u202Egnp.exe",
            "0.0 B",
            "USB",
            "-",
            "Online,Read Only",
            "MBR",
            "لا",
            "نعم",
            "2",
            "Type=IFS | GPT=- | FS=غير معروف | Letter=لا يوجد | Size=1.0 GB",
            "Type=Basic | GPT={ebd0a0a2-b9e5-4433-87c0-68b6b72699c7} | FS=FAT32 | Letter=E | "
            "Size=2.0 KB"};
        QCOMPARE(repair_diag_table(w)->rowCount(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(h.cell(i, 0), items[i]);
            QCOMPARE(h.cell(i, 1), results[i]);
        }
    }

    void failed_diagnosis_keeps_the_page() {
        Harness h;
        ui::ClassicFull& w = h.open();
        h.diagnose({fixture_disk({}, {kBasicNoLetter})});
        QCOMPARE(w.repair_recommended(), engine::RepairAction::Letter);
        // The spaces and the line break around the message are trimmed before it is shown as a
        // warning.
        h.diagnose({}, QStringLiteral("  Get-Disk : Access denied\n"));
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"Get-Disk : Access denied"});
        QCOMPARE(w.status_message->text(), QStringLiteral("حدث خطأ"));
        QCOMPARE(repair_recommend(w)->text(), kDiagnosing);
        QVERIFY(!repair_auto_btn(w)->isEnabled());
        // The last good result is kept: the recommendation is still Letter and the table still has
        // 11 rows, ten for the disk and one for its partition. The button is off all the same, so
        // this older recommendation cannot be started by a click.
        QCOMPARE(w.repair_recommended(), engine::RepairAction::Letter);
        QCOMPARE(repair_diag_table(w)->rowCount(), 11);
        // A single space still counts as a failure but trims to nothing, so the page must use its
        // own text instead of an empty warning. mid(1) skips the warning of the first failure.
        h.diagnose({}, QStringLiteral(" "));
        QCOMPARE(h.dialogs->texts("warning").mid(1), (QStringList{"تعذر قراءة معلومات USB."}));
    }

    void drive_letter_answers_data() {
        // The error kinds are stored as int, which QtTest can hold in a column without registering
        // the enum, and are turned back into DiskError in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("warning");
        using platform::DiskError;
        QTest::newRow("unsupported")
            << int(DiskError::Unsupported)
            << "القسم الذي بلا حرف ليس قسم Windows Basic قابلًا للتركيب مباشرة. إعطاء حرف لن "
               "يصلحه. استخدم TestDisk أولًا.";
        QTest::newRow("no missing letter") << int(DiskError::NoMissingLetter)
                                           << "كل الأقسام القابلة للتركيب لديها حرف قرص بالفعل.";
        QTest::newRow("no partitions")
            << int(DiskError::NoPartitions)
            << "لا توجد أقسام على الفلاش. إذا كانت الملفات مهمة استخدم TestDisk قبل أي تهيئة.";
        QTest::newRow("no free letter")
            << int(DiskError::NoFreeLetter) << "لا يوجد حرف قرص متاح حاليًا في Windows.";
        QTest::newRow("disk swapped before the act")
            << int(DiskError::Safety) << engine::usb_safety_refused_text();
        // A kind without a text of its own gets the general advice to run the diagnosis.
        QTest::newRow("other failure")
            << int(DiskError::ToolFailed) << "تعذر إعطاء حرف قرص. اضغط «تشخيص الآن» لمعرفة السبب.";
    }
    void drive_letter_answers() {
        QFETCH(int, kind);
        QFETCH(QString, warning);
        Harness h;
        ui::ClassicFull& w = h.open();
        // The technical text is MARKER, which appears in none of the expected warnings. Since the
        // warning must match exactly, this shows that raw tool output does not reach the user
        // here.
        h.backend->drive_letter_result =
            platform::DiskOutcome::failure(platform::DiskError(kind), QStringLiteral("MARKER"));
        testing_support::find_button(w.tabs->widget(4), QStringLiteral("إعطاء حرف قرص"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
        QCOMPARE(h.dialogs->texts("warning"), QStringList{warning});
        QVERIFY(h.dialogs->texts("information").isEmpty());
    }

    void drive_letter_then_refresh_and_diagnosis() {
        Harness h;
        ui::ClassicFull& w = h.open();
        h.backend->drive_letter_result =
            platform::DiskOutcome::success(QStringLiteral("Assigned G: to Disk 1 Partition 2"));
        testing_support::find_button(w.tabs->widget(4), QStringLiteral("إعطاء حرف قرص"))->click();
        // Waits for the dialog and not for the workers to finish, because the success starts a
        // refresh and a new diagnosis afterwards. The result of that diagnosis is awaited
        // separately below.
        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->texts("information"),
                                  QStringList{"Assigned G: to Disk 1 Partition 2"}, 10000);
        QCOMPARE(h.dialogs->shown.last().title, QStringLiteral("إعطاء حرف قرص"));
        QCOMPARE(h.backend->repairs, QStringList{"letter 1 FIXTURE-1"});
        QTRY_VERIFY_WITH_TIMEOUT(repair_recommend(w)->text().startsWith("النتيجة: كل الأقسام"),
                                 10000);
        // Empty output: the fixed text.
        h.backend->drive_letter_result = platform::DiskOutcome::success();
        w.assign_drive_letter();
        // The dialogs of a test add up in one list, so the second success is recognised by the
        // count reaching 2, and last() then gives its text.
        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->texts("information").size(), 2, 10000);
        QCOMPARE(h.dialogs->texts("information").last(), QStringLiteral("تم إعطاء حرف قرص."));
    }

    void borrowed_repairs_data() {
        QTest::addColumn<QString>("setup");  // "boot", "swap", "unselected" or empty
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("technical");
        // The columns "warning" and "box" stand for two different endings. A warning means the
        // repair was refused before it began, with no status and no report; a box is the report
        // after an attempt, together with a status word and a log line.
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("status_word");
        using platform::DiskError;
        QTest::newRow("success") << "" << int(DiskError::None) << ""
                                 << ""
                                 << "تمت العملية بنجاح."
                                 << "نجح";
        QTest::newRow("Set-Disk failed") << "" << int(DiskError::ToolFailed) << "  Not ready.\n"
                                         << ""
                                         << "Not ready."
                                         << "فشل";
        // A refused access gets a fixed explanation in place of the tool's text, unlike the row
        // above, where "Not ready." is shown as it is. The log keeps the technical text in both
        // cases.
        QTest::newRow("Set-Disk refused")
            << "" << int(DiskError::Permission) << "Access denied."
            << ""
            << "رفض Windows الوصول إلى القرص. أعد تشغيل التطبيق كمسؤول ثم جرّب مرة أخرى."
            << "فشل";
        // The refusal comes after the attempt has started, so it is reported in the box with the
        // word for failed. The boot disk below gets the same sentence as a plain warning, because
        // it is turned away earlier.
        QTest::newRow("same model, other serial swapped in after the test")
            << "swap" << int(DiskError::None) << ""
            << "" << engine::usb_safety_refused_text() << "فشل";
        QTest::newRow("nothing selected")
            << "unselected" << int(DiskError::None) << "" << engine::no_usb_disk_number_text() << ""
            << "";
        QTest::newRow("boot disk")
            << "boot" << int(DiskError::None) << "" << engine::usb_safety_refused_text() << ""
            << "";
    }
    void borrowed_repairs() {
        QFETCH(QString, setup);
        QFETCH(int, kind);
        QFETCH(QString, technical);
        QFETCH(QString, warning);
        QFETCH(QString, box);
        QFETCH(QString, status_word);
        // Both buttons must behave alike, so the row is run for each of them with a fresh harness;
        // otherwise dialogs and repairs of the first would be counted for the second.
        for (const QString& title :
             {QStringLiteral("جعل Online"), QStringLiteral("إزالة Read Only")}) {
            Harness h;
            ui::ClassicFull& w = h.open();
            if (setup == QLatin1String("boot")) {
                h.backend->disks_override =
                    platform::DiskList{fixture_disk({false, false, true}, {kLettered})};
            } else if (setup == QLatin1String("unselected")) {
                w.current.reset();
            } else if (setup == QLatin1String("swap")) {
                // The hook is stored inside the backend it changes, so a plain pointer is enough:
                // it is valid whenever the hook can run. It puts in a disk with the same number,
                // model and size and the serial OTHER, just before the change would be made.
                FixtureBackend* backend = h.backend.get();
                backend->before_change = [backend]() {
                    platform::DiskRecord other = fixture_disk({}, {kLettered});
                    other.serial = QStringLiteral("OTHER");
                    backend->disks_override = platform::DiskList{other};
                };
            }
            // The third argument, 5, is the exit code that the log line must show later as rc=5.
            // Without a failure the backend keeps its default success, logged as rc=0.
            if (kind != int(platform::DiskError::None)) {
                h.backend->set_disk_result =
                    platform::DiskOutcome::failure(platform::DiskError(kind), technical, 5);
            }
            testing_support::find_button(w.tabs->widget(4), title)->click();
            QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 10000);
            if (!warning.isEmpty()) {
                QCOMPARE(h.dialogs->texts("warning"), QStringList{warning});
                // The backend must not have been asked to change anything. The report checks below
                // do not apply to a refusal, so the loop moves on to the other button.
                QVERIFY(h.backend->repairs.isEmpty());
                continue;
            }
            QCOMPARE(h.dialogs->shown.last().title, title);
            // Success is news; a failure is a warning.
            const bool succeeded = status_word == QStringLiteral("نجح");
            QCOMPARE(h.dialogs->shown.last().kind,
                     succeeded ? QStringLiteral("information") : QStringLiteral("warning"));
            QCOMPARE(h.dialogs->texts(succeeded ? "information" : "warning"), QStringList{box});
            QCOMPARE(w.status_message->text(), title + ": " + status_word);
            if (setup == QLatin1String("swap")) {
                // The attempt was reported as failed, but the changed serial has to stop it before
                // the disk is touched, so no repair is recorded.
                QVERIFY(h.backend->repairs.isEmpty());
                continue;
            }
            const QString what = title == QStringLiteral("جعل Online") ? "online" : "readonly";
            // A repair that fails is recorded too, so this holds for success and failure alike:
            // one call, on disk 1, with the serial that was chosen.
            QCOMPARE(h.backend->repairs, QStringList{what + " 1 FIXTURE-1"});
            const QString rc = kind == int(platform::DiskError::None) ? "0" : "5";
            // On success the technical text is empty, so the line ends in "rc=0 " with its space
            // kept. On failure the text is trimmed, and "  Not ready.\n" gives "rc=5 Not ready.".
            QCOMPARE(log_messages(w).last(), title + ": rc=" + rc + " " + technical.trimmed());
        }
    }
};

// The page is made of widgets, so unlike the backend tests this needs a full QApplication. The moc
// file follows because the test class is defined in this source file.
QTEST_MAIN(TestRepairPage)
#include "test_repair_page.moc"
