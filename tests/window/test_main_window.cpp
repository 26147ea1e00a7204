// The main window offscreen over the fixture machine: frame, helpers, refresh, workers.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>

#include "engine/worker.h"
#include "platform/bus_type.h"
#include "platform/error.h"
#include "platform/volume_record.h"
#include "platform/windows_volume_json.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"
#include "zelm_version.h"

using testing_support::FixtureBackend;
using testing_support::ScriptedDialogs;

namespace {

// The page widgets, found by name as a person finds them.
QLabel* home_status(const ui::ClassicFull& w) {
    // This label is reached by its object name and not through a field of the window, so renaming
    // the widget breaks these tests at run time, not at compile time.
    return testing_support::named<QLabel>(w, "home_status");
}

using Harness = testing_support::WindowHarness<>;

// "drive|disk" with disk a number, a device (/dev/sdc: a Linux disk without a number) or
// "-" for a volume found apart from any disk; every one of the same model.
QList<platform::VolumeRecord> volume_list(const QStringList& rows) {
    QList<platform::VolumeRecord> out;
    for (const QString& row : rows) {
        // Each row needs its bar, because parts[1] is read without a check. "F:|3" splits into the
        // drive "F:" and the disk "3".
        const QStringList parts = row.split(QLatin1Char('|'));
        platform::VolumeRecord v;
        v.drive = parts[0];
        v.file_system = QStringLiteral("FAT32");
        v.friendly_name = QStringLiteral("SanDisk Cruzer Blade");
        v.bus_type = platform::BusType::Usb;
        // For "H:|-" has_disk becomes false and neither branch below runs, so the record carries
        // no device and no number that a match could use.
        v.has_disk = parts[1] != QLatin1String("-");
        if (parts[1].startsWith(QLatin1String("/dev/"))) {
            // A device row such as "/media/b|/dev/sdc" has a disk but leaves disk_number unset, so
            // the device is the only thing that tells its disk from another.
            v.disk_device = parts[1];
        } else if (v.has_disk) {
            v.disk_number = parts[1].toInt();
        }
        out.append(v);
    }
    return out;
}

// Sets only the root and the model. The rest keeps the fixture's defaults, which refresh() reads
// back as the label FIXTURE, FAT32, 64.0 MB, 32.0 MB and Healthy.
FixtureBackend::Volume volume(const QString& root, const QString& model) {
    FixtureBackend::Volume v;
    v.root = root;
    v.model = model;
    return v;
}

}  // namespace

// Each test builds its own harness, so no window or dialog is carried over to the next one. What
// the start-up refresh should find is set on h.backend before open(), which returns once that
// refresh has run. The tests then read the window's own fields and widgets, while the dialogs it
// raises are collected in h.dialogs. A function ending in _data supplies the rows with which the
// test of the same name runs.
class TestMainWindow : public QObject {
    Q_OBJECT

  private slots:
    void frame_as_built() {
        Harness h;
        // Set before open(), since the text of admin_label is read right after the window is
        // built.
        h.backend->admin = false;
        ui::ClassicFull& w = h.open();
        // The version is joined to the text by the compiler, so ZELM_VERSION has to be a string
        // literal.
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Zelm USB Inspector " ZELM_VERSION " - Classic Windows UI"));
        QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(w.minimumSize(), QSize(920, 580));
        QCOMPARE(w.tabs->count(), 7);
        // The pages are tabs whose bar stays hidden. The toolbar and the menus are the way to
        // them, so a visible bar would be a second, unplanned one.
        QVERIFY(!w.tabs->tabBar()->isVisible());
        QCOMPARE(w.tabs->currentIndex(), 0);
        QCOMPARE(w.admin_label->text(), QStringLiteral("مستخدم عادي"));
        QCOMPARE(w.status_device->text(), QStringLiteral("USB: غير متصل"));
        QCOMPARE(w.status_message->text(), QStringLiteral("جاهز"));
        QCOMPARE(home_status(w)->text(), QStringLiteral("لا يوجد USB متصل."));
        // Separators are noted as "|", so one comparison checks the captions, their order and the
        // grouping together.
        QStringList texts;
        for (QAction* a : w.toolbar->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        }
        QCOMPARE(texts, (QStringList{"تحديث USB", "|", "الرئيسية", "الفحص", "الملفات", "الاسترجاع",
                                     "إصلاح USB", "الأدوات", "السجل", "صحة USB", "TestDisk",
                                     "PhotoRec", "إدارة الأقراص", "|", "English"}));
        QVERIFY(!w.toolbar->isMovable());
        // One caption for each of the six lbl_ value labels that refresh() looks at.
        QCOMPARE(w.form_labels.size(), 6);
        QCOMPARE(w.form_labels.first()->text(), QStringLiteral("الموديل:"));
    }

    void toolbar_shows_pages() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // The captions stand in the order of the tabs, so a position in this list is also the tab
        // index the action must lead to.
        const QStringList pages = {"الرئيسية",  "الفحص",   "الملفات", "الاسترجاع",
                                   "إصلاح USB", "الأدوات", "السجل"};
        for (QAction* a : w.toolbar->actions()) {
            // indexOf gives -1 for separators and for actions such as the refresh or TestDisk, and
            // these are not triggered here.
            const int index = pages.indexOf(a->text());
            if (index >= 0) {
                a->trigger();
                QCOMPARE(w.tabs->currentIndex(), index);
                QVERIFY(!w.tabs->tabBar()->isVisible());
            }
        }
        // The last page action leads to index 6. This also catches a toolbar in which no caption
        // matched: the loop would then check nothing and the window would still be on page 0.
        QCOMPARE(w.tabs->currentIndex(), 6);
    }

    void helpers() {
        Harness h;
        ui::ClassicFull& w = h.open();
        testing_support::named<QTextEdit>(w, "logbox")
            ->clear();  // drops the start-up self-check's line
        w.log(QStringLiteral("x"));
        // Skipping empty parts drops the piece after a closing line break, so the size is the
        // number of written lines.
        const QStringList lines =
            testing_support::log_text(w).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        // Accepts a 24-hour time from 00:00:00 to 23:59:59 before the text, as in "[09:05:30] x".
        // An hour of 24 or a single digit does not match.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d\\] x$"))
                     .match(lines.first())
                     .hasMatch(),
                 qPrintable(lines.first()));

        w.set_status(QStringLiteral("جاري"));
        QCOMPARE(w.status_message->text(), QStringLiteral("جاري"));

        QTableWidget table(0, 3);
        // The cell at row 1, column 2 is the third of the second row, "f".
        w.fill(&table, {{"a", "b", "c"}, {"d", "e", "f"}});
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.item(1, 2)->text(), QStringLiteral("f"));
        // Filling with no rows must empty the table: fill replaces what was there and does not
        // append to it.
        w.fill(&table, {});
        QCOMPARE(table.rowCount(), 0);

        // Without a volume the root path is empty, so callers have to expect an empty text here.
        QCOMPARE(w.root_path(), QString());
        w.warn(QStringLiteral("تنبيه"));
        // Exactly one dialog also shows that opening the window without a USB disk raised none of
        // its own.
        QCOMPARE(h.dialogs->shown.size(), 1);
        QCOMPARE(h.dialogs->shown.first().title, QStringLiteral("Zelm USB Inspector"));
        QCOMPARE(h.dialogs->shown.first().text, QStringLiteral("تنبيه"));
    }

    void refresh_data() {
        QTest::addColumn<int>("volumes");
        QTest::addColumn<QStringList>("items");
        // With no volume the list still has one entry, the placeholder. That is why the test
        // compares the box with items and w.drives with volumes.
        QTest::newRow("none") << 0 << QStringList{"لا يوجد USB"};
        // An entry is the root, two spaces and the model, and ui::isolated wraps the whole of it.
        QTest::newRow("one") << 1 << QStringList{ui::isolated("/media/a  Stick A")};
        QTest::newRow("three, empty model shows USB")
            << 3
            << QStringList{ui::isolated("/media/a  Stick A"), ui::isolated("/media/b  USB"),
                           ui::isolated("/media/c  Stick C")};
    }

    void refresh() {
        QFETCH(int, volumes);
        QFETCH(QStringList, items);
        Harness h;
        const QList<FixtureBackend::Volume> all = {
            volume("/media/a", "Stick A"), volume("/media/b", ""), volume("/media/c", "Stick C")};
        // Takes the first volumes of the list, so the row with 1 gets only Stick A and the row
        // with 3 gets all of them, the one without a model in the middle.
        for (int i = 0; i < volumes; ++i) {
            h.backend->add_volume(all[i]);
        }
        ui::ClassicFull& w = h.open();
        QTRY_COMPARE(w.drive_combo->count(), items.size());
        QStringList got;
        for (int i = 0; i < w.drive_combo->count(); ++i) {
            got << w.drive_combo->itemText(i);
        }
        QCOMPARE(got, items);
        // Counts real volumes: for the row "none" this is 0 although the box shows one entry.
        QCOMPARE(w.drives.size(), volumes);
        QCOMPARE(w.status_message->text(), QStringLiteral("جاهز"));
        if (volumes == 0) {
            QVERIFY(!w.current.has_value());
            for (QLabel* l :
                 {w.lbl_model, w.lbl_drive, w.lbl_fs, w.lbl_size, w.lbl_free, w.lbl_health}) {
                QCOMPARE(l->text(), QStringLiteral("-"));
            }
            QCOMPARE(home_status(w)->text(), QStringLiteral("لا يوجد USB متصل."));
            QCOMPARE(w.status_device->text(), QStringLiteral("USB: غير متصل"));
            return;
        }
        QVERIFY(w.current.has_value());
        // With nothing chosen before, the first volume becomes the current one.
        QCOMPARE(w.current->drive(), QStringLiteral("/media/a"));
        QCOMPARE(w.lbl_model->text(), ui::isolated("Stick A"));
        QCOMPARE(w.lbl_drive->text(), ui::isolated("FIXTURE (/media/a)"));
        QCOMPARE(w.lbl_fs->text(), ui::isolated("FAT32"));
        QCOMPARE(w.lbl_size->text(), ui::isolated("64.0 MB"));
        QCOMPARE(w.lbl_free->text(), ui::isolated("32.0 MB"));
        QCOMPARE(w.lbl_health->text(), ui::isolated("Healthy"));
        QCOMPARE(home_status(w)->text(),
                 QStringLiteral("USB جاهز للاستخدام. اختر أداة من القائمة أو التبويبات."));
        QCOMPARE(w.status_device->text(), "USB: " + ui::isolated("/media/a Stick A"));
        QCOMPARE(w.root_path(), QStringLiteral("/media/a"));
        if (volumes == 3) {
            // Choosing an entry must update the panel at once, so the checks that follow do not
            // wait.
            w.drive_combo->setCurrentIndex(1);
            QCOMPARE(w.lbl_model->text(), QStringLiteral("USB"));
            // The status line joins the drive, a space and the model as it was read, so an empty
            // model leaves the closing space and no "USB" after it.
            QCOMPARE(w.status_device->text(), "USB: " + ui::isolated("/media/b "));
            // A refresh keeps the volume chosen.
            w.refresh_usb();
            QCOMPARE(w.current->drive(), QStringLiteral("/media/b"));
        }
    }

    // A refresh (the button, or the one after a format or a repair) keeps the volume the
    // person chose while it is there, found by its disk and its place, never by its model.
    void refresh_keeps_the_chosen_volume_data() {
        // The rows before and after are in the form volume_list takes. chosen is an index into the
        // first list and kept is the index expected in the second.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("kept");
        const QStringList two = {"E:|2", "F:|3"};
        QTest::newRow("second of two sticks of one model") << two << 1 << two << 1;
        // The chosen F: on disk 3 moves from index 1 to index 2, so keeping the index alone would
        // select E:.
        QTest::newRow("a stick listed ahead of it")
            << two << 1 << QStringList{"D:|1", "E:|2", "F:|3"} << 2;
        // Disk 3 now carries G: in place of F:. The disk is enough to find the volume again, at
        // index 1.
        QTest::newRow("a new letter on its disk after a format")
            << two << 1 << QStringList{"E:|2", "G:|3"} << 1;
        // Nothing is left on disk 3, so the selection falls back to the first entry.
        QTest::newRow("its disk gone") << two << 1 << QStringList{"E:|2"} << 0;
        // F: is still listed, but on disk 4 and not on 3. The letter alone does not count as the
        // same volume, and the first entry is selected.
        QTest::newRow("its letter now on another disk")
            << two << 1 << QStringList{"E:|2", "F:|4"} << 0;
        // Both volumes are on disk 2, so the disk cannot decide between them and the letter has
        // to.
        QTest::newRow("second volume of one disk")
            << QStringList{"E:|2", "F:|2"} << 1 << QStringList{"E:|2", "F:|2"} << 1;
        // The two volumes change places, and /dev/sdc is expected at its new index 0.
        QTest::newRow("Linux disk by its device")
            << QStringList{"/media/a|/dev/sdb", "/media/b|/dev/sdc"} << 1
            << QStringList{"/media/b|/dev/sdc", "/media/a|/dev/sdb"} << 0;
        // H: has no disk to compare, so only its drive letter can identify it.
        QTest::newRow("a card reader's volume without a disk")
            << QStringList{"E:|2", "H:|-"} << 1 << QStringList{"H:|-", "E:|2"} << 0;
    }

    void refresh_keeps_the_chosen_volume() {
        QFETCH(QStringList, before);
        QFETCH(int, chosen);
        QFETCH(QStringList, after);
        QFETCH(int, kept);
        Harness h;
        h.backend->enumeration_result = volume_list(before);
        ui::ClassicFull& w = h.open();
        QCOMPARE(w.drive_combo->count(), before.size());
        w.drive_combo->setCurrentIndex(chosen);
        // Replacing the result changes nothing in the window by itself. The new list is read when
        // the button is clicked below.
        h.backend->enumeration_result = volume_list(after);
        w.refresh_button->click();
        QCOMPARE(w.drive_combo->currentIndex(), kept);
        QVERIFY(w.current.has_value());
        // Compares the whole record with the new list, so an old record kept under the right index
        // fails. After the format, current must say G: and not F:.
        QCOMPARE(w.current->volume, volume_list(after).at(kept));
        // These records have no label, so the panel shows the drive alone. The section is the part
        // of the row before the bar.
        QCOMPARE(w.lbl_drive->text(), ui::isolated(after.at(kept).section(QLatin1Char('|'), 0, 0)));
    }

    // The panel names the volume by its label beside where it is, as Explorer does.
    void volume_label_beside_the_drive_data() {
        // Each record is the JSON of a single volume, and shown is the complete text expected in
        // lbl_drive.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown");
        QTest::newRow("label") << R"({"Drive":"E:","Label":"STICK","FriendlyName":"X"})"
                               << ui::isolated("STICK (E:)");
        QTest::newRow("no label") << R"({"Drive":"E:","Label":"","FriendlyName":"X"})"
                                  << ui::isolated("E:");
        // A null label has to read like an empty one: the drive stands alone, without brackets.
        QTest::newRow("null label")
            << R"({"Drive":"E:","Label":null,"FriendlyName":"X"})" << ui::isolated("E:");
        // Without a drive the panel shows the bare dash, even though the record has a label.
        QTest::newRow("no drive") << R"({"Drive":"","Label":"STICK","FriendlyName":"X"})"
                                  << "-";
        QTest::newRow("label with an override")
            << "{\"Drive\":\"E:\",\"Label\":\"\\u202eKCITS\",\"FriendlyName\":\"X\"}"
            << ui::isolated("KCITS (E:)");
    }

    void volume_label_beside_the_drive() {
        QFETCH(QString, record);
        QFETCH(QString, shown);
        Harness h;
        // The record goes through the JSON reader and is not filled in by hand, so nulls and
        // escapes arrive as a script's output would bring them.
        h.backend->enumeration_result =
            platform::volume_records_from_json(platform::PsResult{0, record, QString()});
        ui::ClassicFull& w = h.open();
        QCOMPARE(w.lbl_drive->text(), shown);
    }

    void enumeration_time_out_lists_nothing() {
        Harness h;
        h.backend->add_volume(volume("/media/a", "Stick A"));
        // The stick is present but the enumeration runs out of time, so a list that showed it
        // would have to come from somewhere else.
        h.backend->enumeration_times_out = true;
        ui::ClassicFull& w = h.open();
        // A second time-out, after the one at start-up, must again leave only the placeholder and
        // raise no dialog.
        w.refresh_usb();
        QCOMPARE(w.drive_combo->count(), 1);
        QCOMPARE(w.drive_combo->itemText(0), QStringLiteral("لا يوجد USB"));
        QVERIFY(h.dialogs->shown.isEmpty());
    }

    // The window's start-up refresh has run by the time the harness hands the window over,
    // so it cannot overwrite the status of work a test starts (under load it came late).
    void harness_opens_after_the_first_refresh() {
        Harness h;
        h.backend->add_volume(volume("/media/a", "Stick A"));
        ui::ClassicFull& w = h.open();
        // Compared without waiting, because the point is that the refresh is already over when
        // open() returns.
        QCOMPARE(w.drive_combo->count(), 1);
        QVERIFY(w.current.has_value());
        QCOMPARE(w.status_message->text(), QStringLiteral("جاهز"));
    }

    void workers_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("returns nothing") << false;
        QTest::newRow("throws") << true;
    }

    void workers() {
        QFETCH(bool, fails);
        Harness h;
        ui::ClassicFull& w = h.open();
        int done_calls = 0;
        // Starts as a valid value, so finding it invalid later proves that the handler was given
        // the empty result and did not merely stay silent.
        QVariant received(QStringLiteral("unset"));
        w.run_worker(
            [fails]() -> QVariant {
                if (fails) {
                    throw platform::Error(QStringLiteral("تعذر قراءة Boot Sector."));
                }
                // An empty return is an invalid QVariant, and the handler must still be called
                // with it.
                return {};
            },
            [&](const QVariant& v) {
                ++done_calls;
                received = v;
            });
        // The worker must be listed when run_worker returns and stay so, however fast its job is,
        // until events are processed. The wait on the next line does that.
        QCOMPARE(w.workers.size(), 1);
        QTRY_VERIFY(w.workers.isEmpty());
        if (fails) {
            // After a throw the result handler is not called. The error's text becomes a warning
            // and the status line reports the failure.
            QCOMPARE(done_calls, 0);
            QCOMPARE(h.dialogs->texts("warning"), QStringList{"تعذر قراءة Boot Sector."});
            QCOMPARE(w.status_message->text(), QStringLiteral("حدث خطأ"));
        } else {
            QCOMPARE(done_calls, 1);
            QVERIFY(!received.isValid());
            QVERIFY(h.dialogs->shown.isEmpty());
        }
    }

    // Two workers run at once; each handler sees its own result, in finishing order.
    void two_workers_overlap() {
        Harness h;
        ui::ClassicFull& w = h.open();
        QStringList order;
        // Starts with no permits, so the first job blocks in acquire() until the handler of the
        // second one releases it.
        QSemaphore first_may_end;
        w.run_worker(
            [&first_may_end]() -> QVariant {
                first_may_end.acquire();
                return QStringLiteral("slow");
            },
            [&](const QVariant& v) { order << v.toString(); });
        w.run_worker([&first_may_end]() -> QVariant { return QStringLiteral("fast"); },
                     [&](const QVariant& v) {
                         order << v.toString();
                         // Released only after "fast" has been noted, which fixes the order fast,
                         // slow without relying on timing. Were the jobs run one after another,
                         // the first would wait for a release that never comes.
                         first_may_end.release();
                     });
        QCOMPARE(w.workers.size(), 2);
        QTRY_COMPARE(order, (QStringList{"fast", "slow"}));
        // The jobs and handlers refer to local variables of this test, so both workers have to be
        // gone before it returns.
        QTRY_VERIFY(w.workers.isEmpty());
    }

    // A handler that raises still lets its worker leave the list.
    void failing_handler_still_removes_worker() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // The job itself succeeds and the error comes from the handler, yet it must end in the
        // same kind of warning as a failing job.
        w.run_worker([]() -> QVariant { return 1; },
                     [](const QVariant&) { throw platform::Error(QStringLiteral("handler")); });
        QTRY_VERIFY(w.workers.isEmpty());
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"handler"});
    }
};

// The tests need a QApplication for their widgets, which this main function creates. The generated
// moc file is included after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
