// The Recovery page's estimates in the window: tooltips, tints and the search's log line
// in both languages, the view by estimate with the copy of what it shows, and the option to
// skip overwritten files. Over a real FAT32 image whose freed clusters mtools reused.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/restore_estimate.h"
#include "engine/worker.h"
#include "tests/support/page_widgets.h"
#include "tests/support/reused_clusters_volume.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;
using testing_support::log_messages;

// The macro runs the event loop while it waits, so results queued by the workers reach the window.
// It gives up after 30 seconds, and on failure it returns from the enclosing function, so it fits
// only where a plain return compiles.
#define WAIT_FOR_WORKERS(w) QTRY_VERIFY_WITH_TIMEOUT((w).workers.isEmpty(), 30000)

namespace {

// The three tints are compared for exact equality with the background of a row's first cell, so a
// colour change on the page has to be repeated here.
const QColor kIntactTint(0xE3, 0xF4, 0xE3);
const QColor kPartialTint(0xFB, 0xF1, 0xD9);
const QColor kOverwrittenTint(0xF8, 0xE0, 0xE0);

// Builds the Arabic summary line a copy is expected to show. The counts for copied live files and
// for files already there are fixed at 0, since the tests that use it copy deleted rows into a
// fresh folder.
QString summary(int restored, int checking, int errors) {
    return QStringLiteral(
               "موجود تم نسخه: 0 | محذوف تم استرجاعه: %1 | موجود مسبقًا: 0 | يحتاج تحقق: %2 | "
               "أخطاء: %3")
        .arg(restored)
        .arg(checking)
        .arg(errors);
}

// Reads column 1, the name, of the rows that are not hidden, from top to bottom. One result
// therefore shows both the order and the filter of the current view.
QStringList names_shown(const QTableWidget* table) {
    QStringList names;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->isRowHidden(r)) {
            names << table->item(r, 1)->text();
        }
    }
    return names;
}

// The files a copy wrote, without its index.
QStringList files_in(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The prefix and the suffix are tested apart, so numbered indexes such as restore-index_1.tsv
    // are dropped too when several copies go into one folder.
    files.removeIf([](const QString& name) {
        return name.startsWith(QLatin1String("restore-index")) &&
               name.endsWith(QLatin1String(".tsv"));
    });
    return files;
}

// A file that cannot be opened reads as empty, so comparing it with non-empty expected content
// fails the test.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The tests share one disk image, built once in initTestCase, while each test opens its own window
// over it. What a test writes goes to a numbered output folder, so the order of the tests does not
// matter.
class TestRecoveryEstimatesPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Built in initTestCase rather than with the object, because its constructor can throw and
    // needs the path from dir_. Declared after dir_, it is destroyed before the temporary folder
    // is removed.
    std::unique_ptr<ReusedClustersVolume> usb_;

    // The window with the volume as USB disk 1, after a quick search.
    ui::ClassicFull& searched(testing_support::WindowHarness<>& h, bool english = false) {
        FixtureBackend::Volume volume;
        volume.root = dir_.filePath("mounted");
        QDir().mkpath(volume.root);
        // The volume is registered before the window opens, so that it is there when the window
        // first looks for drives.
        h.backend->add_volume(volume, usb_->image());
        ui::ClassicFull& w = h.open();
        // The waiting macros contain a bare return, which would not compile in a function that
        // returns a reference. The lambda gives them a void function to leave; a failed wait is
        // recorded there, and searched still goes on to return the window.
        [&] { QTRY_VERIFY(w.current.has_value()); }();
        if (english) {
            w.toggle_language();
        }
        // Each call takes the next number, so the first window copies into out-1 and the second
        // into out-2. In a shared folder, files from an earlier test would push later ones to
        // names such as _EPT_1.BIN.
        rec_dest(w)->setText(dir_.filePath("out-" + QString::number(++runs_)));
        testing_support::find_button(&w, english ? "Quick deleted search" : "بحث سريع عن المحذوف")
            ->click();
        [&] { WAIT_FOR_WORKERS(w); }();
        return w;
    }
    int runs_ = 0;

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        try {
            usb_ = std::make_unique<ReusedClustersVolume>(dir_.filePath("stick.img"));
        } catch (const std::exception& e) {
            // Skipping in initTestCase skips all the test functions of the class, so a machine
            // that cannot build the image reports a skip with the reason instead of failures.
            QSKIP(e.what());
        }
    }

    void estimates_shown_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Arabic") << false;
        QTest::newRow("English") << true;
    }

    // The expected estimate is looked up by the name in each row, so this test does not depend on
    // the order of the rows. view_by_estimate checks the order.
    void estimates_shown() {
        QFETCH(bool, english);
        testing_support::WindowHarness<> h;
        ui::ClassicFull& w = searched(h, english);
        const QMap<QString, QString> text =
            english ? QMap<QString, QString>{{"intact", "Intact"},
                                             {"partial", "Partly overwritten"},
                                             {"overwritten", "Overwritten"}}
                    : QMap<QString, QString>{{"intact", "سليم"},
                                             {"partial", "مكتوب فوقه جزئيًا"},
                                             {"overwritten", "مكتوب فوقه"}};
        const QMap<QString, QColor> tint = {
            {"intact", kIntactTint}, {"partial", kPartialTint}, {"overwritten", kOverwrittenTint}};
        // Without this check an empty or short table would pass the loop below with little or
        // nothing compared.
        QCOMPARE(rec_table(w)->rowCount(), usb_->expected.size());
        for (int r = 0; r < rec_table(w)->rowCount(); ++r) {
            const QString estimate = usb_->expected.value(rec_table(w)->item(r, 1)->text());
            for (int c = 0; c < rec_table(w)->columnCount(); ++c) {
                QCOMPARE(rec_table(w)->item(r, c)->toolTip(), text.value(estimate));
            }
            QCOMPARE(rec_table(w)->item(r, 0)->background().color(), tint.value(estimate));
        }
        // The counts add up to the four rows: ?EPT.BIN and ?EW1.BIN intact, ?AIL.BIN partly
        // overwritten, ?IPED.BIN overwritten. It is checked before the language switch, while the
        // search's line is still known to be the last.
        QVERIFY(log_messages(w).last().endsWith(" | " + text["intact"] + ": 2 | " +
                                                text["partial"] + ": 1 | " + text["overwritten"] +
                                                ": 1"));

        // The switch retells the rows already shown.
        w.toggle_language();
        // The word expected after the switch is the one of the other language, so each data row
        // tests the change in one direction.
        const QString back = english ? "سليم" : "Intact";
        for (int r = 0; r < rec_table(w)->rowCount(); ++r) {
            if (usb_->expected.value(rec_table(w)->item(r, 1)->text()) == "intact") {
                QCOMPARE(rec_table(w)->item(r, 4)->toolTip(), back);
            }
        }
    }

    // Goes through the three views on one window, copies while rows are hidden, then goes back to
    // the full view and searches again. The later steps rely on the table and the output folder
    // left by the earlier ones.
    void view_by_estimate() {
        testing_support::WindowHarness<> h;
        ui::ClassicFull& w = searched(h);
        QComboBox* view = w.findChild<QComboBox*>("rec_estimate_view");
        QCOMPARE(view, rec_estimate_view(w));
        QStringList items;
        for (int i = 0; i < view->count(); ++i) {
            items << view->itemText(i);
        }
        // The positions matter as much as the texts: the steps below choose index 1 for intact
        // first and index 2 for intact only.
        QCOMPARE(items, (QStringList{"الكل", "السليم أولًا", "السليم فقط"}));
        QCOMPARE(view->currentIndex(), 0);
        const QStringList scan_order = names_shown(rec_table(w));
        // Deleting a FAT entry overwrites the first byte of its name, which is why the names begin
        // with a question mark. In this order the overwritten file comes first, so sorting by
        // estimate has a visible effect.
        QCOMPARE(scan_order, (QStringList{"?IPED.BIN", "?AIL.BIN", "?EPT.BIN", "?EW1.BIN"}));

        view->setCurrentIndex(1);
        // The sort is stable: the two intact files keep their scan order, followed by the partly
        // overwritten file and then the overwritten one.
        QCOMPARE(names_shown(rec_table(w)),
                 (QStringList{"?EPT.BIN", "?EW1.BIN", "?AIL.BIN", "?IPED.BIN"}));
        // Tints and sources travel with their rows.
        QCOMPARE(rec_table(w)->item(0, 0)->background().color(), kIntactTint);
        QCOMPARE(rec_table(w)->item(3, 0)->background().color(), kOverwrittenTint);
        // Column 5 holds the source data a copy works from. If it stayed in place while the names
        // moved, a row would be restored from another file's clusters.
        QVERIFY(rec_table(w)->item(3, 5)->text().startsWith("FAT32 metadata|"));

        view->setCurrentIndex(2);
        // The filter hides rows and does not remove them: four remain in the table while two are
        // shown. That is why the tests have to look at the hidden state and not at rowCount.
        QCOMPARE(rec_table(w)->rowCount(), 4);
        QCOMPARE(names_shown(rec_table(w)), (QStringList{"?EPT.BIN", "?EW1.BIN"}));
        // "Copy all" takes what the view shows, and so does a selection over hidden rows.
        rec_table(w)->selectAll();
        testing_support::find_button(&w, "نسخ / استرجاع المحدد")->click();
        WAIT_FOR_WORKERS(w);
        QCOMPARE(rec_action_status(w)->text(), summary(2, 0, 0));
        testing_support::find_button(&w, "نسخ / استرجاع الكل")->click();
        WAIT_FOR_WORKERS(w);
        QCOMPARE(rec_action_status(w)->text(), summary(2, 0, 0));
        // Both copies wrote two files into the same folder. The second found the names taken and
        // added _1, and the question mark became an underscore on disk.
        QCOMPARE(files_in(rec_dest(w)->text()),
                 (QStringList{"_EPT.BIN", "_EPT_1.BIN", "_EW1.BIN", "_EW1_1.BIN"}));
        QCOMPARE(read_all(rec_dest(w)->text() + "/_EPT.BIN"),
                 usb_->deleted_content.value("?EPT.BIN"));

        view->setCurrentIndex(0);
        // Returning to the first view has to undo the sort as well as the filter, so the scan
        // order must outlive the reordering of the rows.
        QCOMPARE(names_shown(rec_table(w)), scan_order);

        // The view stays when a new search fills the table, and its list follows the language.
        view->setCurrentIndex(2);
        testing_support::find_button(&w, "بحث سريع عن المحذوف")->click();
        WAIT_FOR_WORKERS(w);
        QCOMPARE(names_shown(rec_table(w)), (QStringList{"?EPT.BIN", "?EW1.BIN"}));
        w.toggle_language();
        QCOMPARE(view->currentIndex(), 2);
        QCOMPARE(view->itemText(2), QStringLiteral("Intact only"));
        bool label_found = false;
        for (QLabel* label : w.findChildren<QLabel*>()) {
            label_found = label_found || label->text() == "Show by estimate:";
        }
        QVERIFY(label_found);
    }

    // Files that exist come back whole: they stay with the intact rows, in the search's order.
    void combined_search_view() {
        testing_support::WindowHarness<> h;
        FixtureBackend::Volume volume;
        // A folder of its own keeps LIVE.TXT out of the mounted folder that searched uses for the
        // other tests.
        volume.root = dir_.filePath("mounted-live");
        QDir().mkpath(volume.root);
        QFile live(volume.root + "/LIVE.TXT");
        QVERIFY(live.open(QIODevice::WriteOnly) && live.write("live") == 4);
        live.close();
        h.backend->add_volume(volume, usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        w.toggle_language();
        // The view is chosen while the table is still empty, so the search has to apply it when it
        // fills the rows.
        rec_estimate_view(w)->setCurrentIndex(1);
        testing_support::find_button(&w, "بحث شامل")->click();
        WAIT_FOR_WORKERS(w);
        QCOMPARE(names_shown(rec_table(w)),
                 (QStringList{"LIVE.TXT", "?EPT.BIN", "?EW1.BIN", "?AIL.BIN", "?IPED.BIN"}));
        // A live file has no estimate, hence no tooltip, and it is left out of the log's counts: 5
        // results, but 2 + 1 + 1 = 4 with an estimate.
        QVERIFY(rec_table(w)->item(0, 0)->toolTip().isEmpty());
        QCOMPARE(log_messages(w).last(),
                 QStringLiteral("Combined recovery: 5 results | Intact: "
                                "2 | Partly overwritten: 1 | Overwritten: 1"));
        rec_estimate_view(w)->setCurrentIndex(2);
        QCOMPARE(names_shown(rec_table(w)), (QStringList{"LIVE.TXT", "?EPT.BIN", "?EW1.BIN"}));
    }

    void skip_overwritten_option_data() {
        QTest::addColumn<bool>("skip");
        QTest::newRow("on, as it starts") << true;
        QTest::newRow("off") << false;
    }

    // Copies all four deleted files with the option on and off, and checks the summary, the log
    // and the folder for the one overwritten file.
    void skip_overwritten_option() {
        QFETCH(bool, skip);
        testing_support::WindowHarness<> h;
        ui::ClassicFull& w = searched(h);
        QCheckBox* option = w.findChild<QCheckBox*>("rec_skip_overwritten");
        QCOMPARE(option, rec_skip_overwritten(w));
        QVERIFY(option->isChecked());
        QCOMPARE(option->text(), QStringLiteral("تخطي الملفات المكتوب فوقها"));
        option->setChecked(skip);

        testing_support::find_button(&w, "نسخ / استرجاع الكل")->click();
        WAIT_FOR_WORKERS(w);
        const QString out = rec_dest(w)->text();
        const QString wiped = ReusedClustersVolume::overwritten_name();
        // The log gives the reason under either setting, but from a different text: one for a file
        // left out, one for a file written that needs checking. With the option on, three files
        // are restored and the partly overwritten one needs checking; with it off, four are
        // restored and two need checking.
        const QString reason =
            skip ? engine::skipped_overwritten_text()
                 : engine::restore_check_text(fat32::RecoveryEstimate::overwritten);
        // Never a clean restore: skipped with its reason, or written and counted for checking.
        // Each row once: skipped, or written and needing a check; none failed.
        QCOMPARE(rec_action_status(w)->text(),
                 skip ? summary(3, 1, 0) + QStringLiteral(" | تم تخطيه (مكتوب فوقه): 1")
                      : summary(4, 2, 0));
        QVERIFY(log_messages(w).contains(wiped + ": " + reason));
        QCOMPARE(files_in(out).contains("_IPED.BIN"), !skip);
        if (!skip) {
            // The freed clusters now hold a newer file, so the restored copy has that file's bytes
            // and not the deleted ones. This is why the row may not count as a clean restore.
            QCOMPARE(read_all(out + "/_IPED.BIN"), usb_->new0);
        }

        w.toggle_language();
        QCOMPARE(option->text(), QStringLiteral("Skip overwritten files"));
        w.toggle_language();
        QCOMPARE(option->text(), QStringLiteral("تخطي الملفات المكتوب فوقها"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc source has to be
// included after it; without that the test does not link.
QTEST_MAIN(TestRecoveryEstimatesPage)
#include "test_recovery_estimates_page.moc"
