// The entries of the Tools and View menus do what they name, and Ctrl+1 ... Ctrl+7 reach the
// pages from the keyboard.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QtTest>

#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

using testing_support::WindowHarness;

namespace {

// Walks the top-level menus in order and returns the first entry whose text matches exactly.
// Titles are compared as displayed, so the callers pass the Arabic captions the window opens with.
QAction* menu_entry(ui::ClassicFull& w, const QString& menu_title, const QString& entry) {
    for (QAction* menu : w.menuBar()->actions()) {
        // An action of the menu bar need not carry a menu, and the null check has to come before
        // its title is read.
        if (menu->menu() == nullptr || menu->menu()->title() != menu_title) {
            continue;
        }
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == entry) {
                return action;
            }
        }
    }
    // Reached when the menu or the entry is not there. The caller must check for null before it
    // triggers the action.
    return nullptr;
}

// Gives -1 when there is no tab widget, a value that equals none of the pages 0 to 6 and so fails
// the comparison.
int current_page(ui::ClassicFull& w) {
    auto* pages = w.findChild<QTabWidget*>();
    return pages ? pages->currentIndex() : -1;
}

}  // namespace

// Both tests open a fresh window, act on it as a menu or the keyboard would, and read the page
// through current_page. The entries are driven by rows that name the expected page, warning and
// started program.
class TestMenus : public QObject {
    Q_OBJECT
  private slots:
    void entries_do_what_they_name_data();
    void entries_do_what_they_name();
    void ctrl_digits_show_the_pages();
};

void TestMenus::entries_do_what_they_name_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("page");         // the page shown after, -1: unchanged
    QTest::addColumn<QString>("warning");  // the warning it leads to, if any
    QTest::addColumn<QString>("started");  // what the machine was asked to start, if any
    QTest::newRow("view home") << "عرض"
                               << "الرئيسية" << 0 << ""
                               << "";
    QTest::newRow("view explorer") << "عرض"
                                   << "مستكشف USB" << 2 << ""
                                   << "";
    QTest::newRow("view recovery") << "عرض"
                                   << "البحث والاسترجاع" << 3 << ""
                                   << "";
    QTest::newRow("view log") << "عرض"
                              << "السجل" << 6 << ""
                              << "";
    // This entry does two things: it shows page 1, and the scan it starts there ends in the
    // fixture's warning.
    QTest::newRow("malware scan") << "أدوات"
                                  << "فحص Defender" << 1 << "No malware scanner in this fixture."
                                  << "";
    // The tool is not found, so the page stays and a warning is the only result.
    QTest::newRow("testdisk") << "أدوات"
                              << "TestDisk" << -1 << "TestDisk غير موجود داخل حزمة البرنامج."
                              << "";
    QTest::newRow("photorec") << "أدوات"
                              << "PhotoRec" << -1 << "PhotoRec غير موجود داخل حزمة البرنامج."
                              << "";
    QTest::newRow("disk management") << "أدوات"
                                     << "إدارة الأقراص" << -1 << ""
                                     << "diskmgmt";
}

void TestMenus::entries_do_what_they_name() {
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(int, page);
    QFETCH(QString, warning);
    QFETCH(QString, started);
    WindowHarness<> h;
    ui::ClassicFull& w = h.open();
    // None of the rows leads to page 5, so starting there makes a change of page visible, and a
    // row with -1 expects to find 5 again.
    w.show_page(5);
    QAction* action = menu_entry(w, menu, entry);
    QVERIFY2(action != nullptr, qPrintable(entry));
    action->trigger();
    QCOMPARE(current_page(w), page < 0 ? 5 : page);
    if (!warning.isEmpty()) {
        // The warning may come from work that ends later, so it is waited for, while the page is
        // compared at once.
        QTRY_VERIFY(h.dialogs->texts(QStringLiteral("warning")).contains(warning));
    }
    // Compares the whole list, so an entry that should start nothing fails if it starts anything.
    QCOMPARE(h.backend->started, started.isEmpty() ? QStringList() : QStringList{started});
}

void TestMenus::ctrl_digits_show_the_pages() {
    WindowHarness<> h;
    ui::ClassicFull& w = h.open();
    // Keyboard shortcuts are delivered to the active window, so it is activated before the keys
    // are sent.
    w.activateWindow();
    // Counts down because the window opens on page 0: each key press then has to change the page,
    // where Ctrl+1 pressed first would prove nothing.
    for (int page = 6; page >= 0; --page) {
        // The digit keys have consecutive codes, so page 6 gives Key_7 and page 0 gives Key_1.
        QTest::keyClick(&w, static_cast<Qt::Key>(Qt::Key_1 + page), Qt::ControlModifier);
        QCOMPARE(current_page(w), page);
    }
}

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
