// The start-up self-check on the real window: the line it writes 400 ms after start, for a
// window with every page and for windows that lack pages or toolbar entries.
#include <QAction>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QtTest>
#include <memory>
#include <vector>

#include "tests/support/window_harness.h"

namespace {

using Harness = testing_support::WindowHarness<>;

// Until the Scan and Repair pages are built their places hold empty placeholders.
bool every_page_built(const ui::ClassicFull& w) {
    // Indexes 1 and 4 are the tab places of the Scan and Repair pages. The search covers all
    // descendants, so a page counts as built as soon as it holds one widget.
    for (const int index : {1, 4}) {
        if (w.tabs->widget(index)->findChildren<QWidget*>().isEmpty()) {
            return false;
        }
    }
    return true;
}

// The text up to and including "] " is cut off each log line, because it comes before the message
// and would defeat the comparison. Lines are returned in log order, and repeated ones are kept.
QStringList self_check_lines(const ui::ClassicFull& w) {
    QStringList lines;
    for (const QString& line : testing_support::log_text(w).split(QLatin1Char('\n'))) {
        QString message = line.mid(line.indexOf(QStringLiteral("] ")) + 2);
        // These are the invisible Unicode marks that open and close a direction-isolated run. They
        // would make the text differ from the expected line although both look alike.
        message.remove(QChar(0x2068)).remove(QChar(0x2069));
        if (message.startsWith(QLatin1String("UI SELF-CHECK"))) {
            lines << message;
        }
    }
    return lines;
}

}  // namespace

// Each row builds a window, takes parts out of it before the start-up timer can fire, and then
// waits for the line in the log. The order matters: a part removed after the check has run would
// be reported as present.
class TestSelfCheck : public QObject {
    Q_OBJECT

  private slots:
    // Page indexes refer to the complete window. The expected text also fixes the order of the
    // names: widgets in page order first, then the toolbar entry.
    void start_line_data() {
        QTest::addColumn<QList<int>>("removed_pages");
        QTest::addColumn<bool>("without_health_entry");
        QTest::addColumn<bool>("without_toolbar");
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("needs_every_page");
        QTest::addColumn<QString>("line");

        const QString ok = QStringLiteral("UI SELF-CHECK: OK");
        const QString missing = QStringLiteral("UI SELF-CHECK missing: ");
        const QString scan_and_repair = QStringLiteral(
            "scan_progress, scan_status, scan_table, repair_diag_table, repair_detect_btn, "
            "repair_auto_btn");

        QTest::newRow("every page") << QList<int>{} << false << false << false << true << ok;
        QTest::newRow("english before the check")
            << QList<int>{} << false << false << true << true << ok;
        QTest::newRow("no recovery page") << QList<int>{3} << false << false << false << true
                                          << missing + "rec_table, rec_progress";
        QTest::newRow("no health entry")
            << QList<int>{} << true << false << false << true << missing + "toolbar:صحة USB";
        // The entry is named by its Arabic base text. The row that switches to English expects the
        // same name, so the report does not follow the display language.
        QTest::newRow("attributes first") << QList<int>{3} << true << false << false << true
                                          << missing + "rec_table, rec_progress, toolbar:صحة USB";
        // These two pages are removed anyway, so needs_every_page is false and the row also holds
        // while they are still placeholders.
        QTest::newRow("no scan and repair pages")
            << QList<int>{1, 4} << false << false << false << false << missing + scan_and_repair;
        QTest::newRow("three pages gone, english, no health entry")
            << QList<int>{1, 3, 4} << true << false << true << false
            << missing +
                   "scan_progress, scan_status, scan_table, rec_table, rec_progress, "
                   "repair_diag_table, repair_detect_btn, repair_auto_btn, toolbar:صحة USB";
        // Without a toolbar there are no entries to go through, so one general "toolbar-check"
        // stands in place of the entry names.
        QTest::newRow("no toolbar") << QList<int>{1, 4} << false << true << false << false
                                    << missing + scan_and_repair + ", toolbar-check";
    }

    void start_line() {
        QFETCH(QList<int>, removed_pages);
        QFETCH(bool, without_health_entry);
        QFETCH(bool, without_toolbar);
        QFETCH(bool, english);
        QFETCH(bool, needs_every_page);
        QFETCH(QString, line);

        // Pages taken out of the window outlive it, so no field points at a deleted widget.
        std::vector<std::unique_ptr<QWidget>> taken;
        Harness h;
        // Built without running events, so the 400 ms timer cannot fire before the window is
        // changed below.
        h.window = std::make_unique<ui::ClassicFull>(h.backend, h.dialogs);
        h.window->show();
        ui::ClassicFull& w = *h.window;
        if (needs_every_page) {
            QVERIFY2(every_page_built(w), "the Scan or Repair page is missing from the window");
        }
        // The pages are looked up before any is removed, because removing a tab moves the later
        // ones down: once page 1 is gone, the old page 4 sits at index 3.
        std::vector<QWidget*> pages;
        for (const int index : removed_pages) {
            pages.push_back(w.tabs->widget(index));
        }
        for (QWidget* page : pages) {
            w.tabs->removeTab(w.tabs->indexOf(page));
            // removeTab() does not delete the page. Clearing the parent makes the unique_ptr its
            // sole owner; otherwise the window could delete it as well.
            page->setParent(nullptr);
            taken.emplace_back(page);
        }
        if (english) {
            w.toggle_language();
        }
        if (without_health_entry) {
            // actions() returns a list by value, so removing from the toolbar does not disturb the
            // loop. The base_ar property identifies the entry even after the switch to English.
            for (QAction* action : w.toolbar->actions()) {
                if (action->property("base_ar").toString() == QStringLiteral("صحة USB")) {
                    w.toolbar->removeAction(action);
                }
            }
        }
        if (without_toolbar) {
            delete w.toolbar;
            w.toolbar = nullptr;
        }
        // If the line were already in the log, it would describe the window before the changes
        // above.
        QVERIFY(self_check_lines(w).isEmpty());

        // QTRY_COMPARE runs the event loop while it waits, which is what lets the 400 ms timer
        // fire.
        QTRY_COMPARE(self_check_lines(w), QStringList{line});
        // Run again by hand: the result agrees with the line.
        QCOMPARE(w.self_check_ui(), line == QStringLiteral("UI SELF-CHECK: OK"));
        // A second run adds an equal line and leaves the first one in place.
        QCOMPARE(self_check_lines(w), (QStringList{line, line}));
    }
};

QTEST_MAIN(TestSelfCheck)
#include "test_self_check.moc"
