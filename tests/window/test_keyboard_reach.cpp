// The window without a mouse: Alt+letter opens each menu in either language, and Tab alone
// walks from the device box through every control of the page shown, in reading order, and
// back, each control with a name a screen reader can say.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

using testing_support::WindowHarness;

namespace {

// The controls of the frame and of page, shown and taking focus by Tab.
QSet<QWidget*> tab_controls(ui::ClassicFull& w, QWidget* page) {
    QSet<QWidget*> out;
    QList<QWidget*> candidates = page->findChildren<QWidget*>();
    // These two belong to the frame and not to the page, so findChildren() on the page misses
    // them, yet Tab passes through them.
    candidates << w.drive_combo << w.refresh_button;
    for (QWidget* widget : candidates) {
        // A child that its parent names as focus proxy is the inner part of a compound control.
        // Only the parent is counted, to match focused(), which reports the parent too.
        const bool proxy =
            widget->parentWidget() != nullptr && widget->parentWidget()->focusProxy() == widget;
        // The policy is a set of bits, so this also accepts StrongFocus and WheelFocus, which
        // include TabFocus.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
            !proxy) {
            out.insert(widget);
        }
    }
    return out;
}

QString name_of(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The widget that has the focus, read as its owner when the focus sits in a proxy.
QWidget* focused() {
    // Climbs while the parent hands its focus to this widget, so nested proxies end at the
    // outermost owner. With no focus at all the result is null.
    QWidget* widget = QApplication::focusWidget();
    while (widget != nullptr && widget->parentWidget() != nullptr &&
           widget->parentWidget()->focusProxy() == widget) {
        widget = widget->parentWidget();
    }
    return widget;
}

}  // namespace

// Drives the window by key events alone. The menu test runs once per language and letter. The page
// test first works out which controls Tab should reach, then walks with Tab from the device box
// and compares the stops with that set, with the listed order and with the accessible names.
class TestKeyboardReach : public QObject {
    Q_OBJECT
  private slots:
    void alt_letter_opens_each_menu_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("menu");
        // The position of a letter here is also the index in the menus array of the test: F is 0
        // for menu_file and H is 3 for menu_help. Both must change together.
        const char* keys = "FTVH";
        for (const char* language : {"ar", "en"}) {
            for (int menu = 0; menu < 4; ++menu) {
                // Qt's letter keys follow the alphabet as ASCII does, so the offset from F carries
                // over: T minus F is 14, and Key_F + 14 is Key_T.
                QTest::addRow("%s alt+%c", language, keys[menu])
                    << QString::fromLatin1(language) << int(Qt::Key_F + (keys[menu] - 'F')) << menu;
            }
        }
    }

    void alt_letter_opens_each_menu() {
        QFETCH(QString, language);
        QFETCH(int, key);
        QFETCH(int, menu);
        WindowHarness<> h;
        ui::ClassicFull& w = h.open();
        w.apply_language(language);
        w.activateWindow();
        // Shortcuts work only in the active window, so the key press has to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QMenu* menus[] = {w.menu_file, w.menu_tools, w.menu_view, w.menu_help};
        QTest::keyClick(&w, static_cast<Qt::Key>(key), Qt::AltModifier);
        QTRY_VERIFY(menus[menu]->isVisible());
        for (QMenu* other : menus) {
            QVERIFY(other == menus[menu] || !other->isVisible());
        }
        // An open menu is a popup that takes the keyboard and mouse, so it is closed before the
        // harness goes away.
        menus[menu]->hide();
    }

    void tab_walks_each_page_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("order");  // the page's named controls, in reading order
        // The first number is the tab's index. An empty order asks only for the general checks: a
        // full round, no control missed and each one named.
        QTest::newRow("home") << 0 << QStringList{};
        QTest::newRow("scan") << 1
                              << QStringList{"scan_defender_quick", "scan_defender_custom",
                                             "scan_suspicious", "scan_table"};
        QTest::newRow("files") << 2 << QStringList{"exp_filter",  "exp_search", "exp_table",
                                                   "exp_dest",    "exp_choose", "exp_copy_selected",
                                                   "exp_copy_all"};
        QTest::newRow("tools") << 5
                               << QStringList{"tools_testdisk", "tools_photorec", "tools_diskmgmt",
                                              "tools_powershell_disk"};
        QTest::newRow("log") << 6 << QStringList{"logbox"};
    }

    void tab_walks_each_page() {
        QFETCH(int, page);
        QFETCH(QStringList, order);
        WindowHarness<> h;
        ui::ClassicFull& w = h.open();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The page by its key, then Tab alone from the device box.
        QTest::keyClick(&w, static_cast<Qt::Key>(Qt::Key_1 + page), Qt::ControlModifier);
        QCOMPARE(w.tabs->currentIndex(), page);
        // Collected only after the page is shown, since the widgets of a hidden tab are not
        // visible and would be left out.
        const QSet<QWidget*> controls = tab_controls(w, w.tabs->widget(page));
        w.drive_combo->setFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), static_cast<QWidget*>(w.drive_combo));
        QList<QWidget*> walk{w.drive_combo};
        // A full round takes as many presses as there are controls, and one more is allowed. With
        // six controls the sixth Tab returns to the device box and ends the loop with six entries.
        // The limit also stops a walk that never comes back.
        for (int step = 0; step <= controls.size(); ++step) {
            // The key goes to the widget that really holds the focus, which may be a proxy, while
            // focused() records its owner.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (focused() == w.drive_combo) {
                break;
            }
            walk << focused();
        }
        QStringList names;
        for (QWidget* widget : walk) {
            names << name_of(widget);
        }
        QCOMPARE(focused(), static_cast<QWidget*>(w.drive_combo));  // the walk came round again
        // Equal sets mean that no control is missed and no unexpected one is visited. A set hides
        // repeats, so the sizes are compared next to catch a stop visited twice.
        QCOMPARE(QSet<QWidget*>(walk.begin(), walk.end()), controls);
        QCOMPARE(walk.size(), controls.size());
        QCOMPARE(names.mid(0, 2), (QStringList{"drive_combo", "refresh_button"}));
        QStringList named_in_page;
        // Starts after the two frame controls. Stops not listed in order, such as unnamed ones
        // shown by class name, are skipped, so only the relative order of the listed ones counts.
        for (const QString& name : names.mid(2)) {
            if (order.contains(name)) {
                named_in_page << name;
            }
        }
        QCOMPARE(named_in_page, order);

        // Every stop has a name to say, in either language.
        for (const QString& language : {QStringLiteral("ar"), QStringLiteral("en")}) {
            w.apply_language(language);
            for (QWidget* widget : walk) {
                // The accessible interface is what a screen reader asks, so this also covers
                // controls that show no text of their own, such as a table.
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
                QVERIFY(face != nullptr);
                QVERIFY2(!face->text(QAccessible::Name).trimmed().isEmpty(),
                         qPrintable(name_of(widget) + QLatin1Char(' ') + language));
            }
        }
    }
};

QTEST_MAIN(TestKeyboardReach)
#include "test_keyboard_reach.moc"
