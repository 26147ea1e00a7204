// The language switch over the whole window: what is re-texted, what keeps its text.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;
using testing_support::ScriptedDialogs;

namespace {

// The page widgets, found by name as a person finds them.
QComboBox* exp_filter(const ui::ClassicFull& w) {
    return testing_support::named<QComboBox>(w, "exp_filter");
}
QTableWidget* exp_table(const ui::ClassicFull& w) {
    return testing_support::named<QTableWidget>(w, "exp_table");
}
QLabel* home_status(const ui::ClassicFull& w) {
    return testing_support::named<QLabel>(w, "home_status");
}

using Harness = testing_support::WindowHarness<>;

// Every text the switch may touch, in a fixed order, to compare whole windows.
QStringList chrome(ui::ClassicFull& w) {
    // Two results can be compared only if they come from the same window: the order of
    // findChildren() follows the widget tree, and one widget added or removed shifts what comes
    // after it.
    QStringList out;
    for (QMenu* m : {w.menu_file, w.menu_tools, w.menu_view, w.menu_help}) {
        out << m->title();
        for (QAction* a : m->actions()) {
            out << a->text();
        }
    }
    for (QAction* a : w.toolbar->actions()) {
        out << a->text();
    }
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
        out << g->title();
    }
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        out << b->text();
    }
    for (QLabel* l : w.findChildren<QLabel*>()) {
        out << l->text();
    }
    for (int i = 0; i < w.tabs->count(); ++i) {
        out << w.tabs->tabText(i);
    }
    for (QComboBox* c : {exp_filter(w), rec_type(w)}) {
        for (int i = 0; i < c->count(); ++i) {
            out << c->itemText(i);
        }
    }
    // horizontalHeaderItem() returns null for a column without an item, so both tables must have a
    // header item set for each column.
    for (QTableWidget* t : {exp_table(w), rec_table(w)}) {
        for (int i = 0; i < t->columnCount(); ++i) {
            out << t->horizontalHeaderItem(i)->text();
        }
    }
    return out;
}

// The base is the Arabic text, also while the window is in English: english_and_back finds a
// button by its Arabic base and then reads "Quick deleted search" from it.
QPushButton* button(ui::ClassicFull& w, const QString& base) {
    return testing_support::find_button(&w, base);
}

}  // namespace

// Opens the window on a fixture backend, switches the language and compares texts, layout
// direction and list positions. The tests separate two kinds of text: the window's fixed ones,
// many of which change with the language, and those that an operation wrote or that hold markup,
// which must stay. Apart from the drawing test, which compares pixels, they read widget
// properties.
class TestLanguage : public QObject {
    Q_OBJECT

  private slots:
    // The English window keeps the operations' Arabic texts; a Home text is drawn in the
    // direction of its own words, so "USB جاهز ..." starts at the right edge with "USB",
    // in either language.
    void home_texts_read_in_their_own_direction_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << "ar";
        QTest::newRow("en") << "en";
    }

    void home_texts_read_in_their_own_direction() {
        QFETCH(QString, language);
        Harness h;
        ui::ClassicFull& w = h.open();
        w.apply_language(language);
        QLabel* label = home_status(w);
#ifdef Q_OS_WIN
        QSKIP(
            "the drawn direction is checked on Linux: Wine draws Arabic without the system's "
            "shaping fonts");
#endif
        // The right edge of the label as drawn, in a column band as wide as "USB".
        auto right_edge = [label](const QString& text) {
            // Overwrites the label's own text, so after the first call the label no longer shows
            // what the window put there.
            label->setText(text);
            const QImage image = label->grab().toImage();
            // The strip is as wide as the word USB in the label's own font plus four pixels, so it
            // shows what stands at the right edge and little else.
            const int band = label->fontMetrics().horizontalAdvance(QStringLiteral("USB")) + 4;
            return image.copy(image.width() - band, 0, band, image.height());
        };
        // Both texts begin with USB and differ in length. Drawn from right to left they have the
        // same word at the right edge, so their strips must be equal although the rest of the line
        // differs.
        const QImage sentence = right_edge(QStringLiteral("USB جاهز للاستخدام."));
        const QImage shorter = right_edge(QStringLiteral("USB جاهز"));
        // The band tells the words apart: a sentence that starts with Arabic ends there.
        QVERIFY(shorter != right_edge(QStringLiteral("جاهز USB")));
        // Two blank strips would be equal as well, so the strip is first compared with that of an
        // empty label.
        QVERIFY(sentence != right_edge(QString()));  // drawn from the right edge
        QCOMPARE(sentence, shorter);
        w.apply_language(language);
    }

    void english_and_back() {
        Harness h;
        // Set before open(), so the window starts as one without administrator rights and the
        // label checked below reads "Standard User".
        h.backend->admin = false;
        ui::ClassicFull& w = h.open();
        // A snapshot of the window before any switch; the round trip at the end must reproduce it
        // entry by entry.
        const QStringList arabic = chrome(w);
        // A passing message is put in the status line to show that the switch does not keep it:
        // the line must read "Ready" afterwards.
        w.set_status(QStringLiteral("جاري البحث…"));
        w.toggle_language();
        QCOMPARE(w.ui_lang, QStringLiteral("en"));
        QCOMPARE(w.layoutDirection(), Qt::LeftToRight);
        // "&File" shows as "File", with Alt+F as its key.
        QCOMPARE(w.menu_file->title(), QStringLiteral("&File"));
        QCOMPARE(w.menu_help->title(), QStringLiteral("&Help"));
        // Menu titles are translated, but this entry stays Arabic, while the toolbar action
        // checked below reads "Refresh USB".
        QCOMPARE(w.menu_file->actions().first()->text(), QStringLiteral("تحديث وحدات USB"));
        // The action is labelled with the language it would switch to: Arabic while the window is
        // English, and "English" once it is back in Arabic.
        QCOMPARE(w.lang_action->text(), QStringLiteral("العربية"));
        QCOMPARE(w.toolbar->actions().first()->text(), QStringLiteral("Refresh USB"));
        QCOMPARE(w.admin_label->text(), QStringLiteral("Standard User"));
        QCOMPARE(w.status_message->text(), QStringLiteral("Ready"));
        QCOMPARE(w.status_device->text(), QStringLiteral("USB: Not connected"));
        QCOMPARE(home_status(w)->text(), QStringLiteral("No USB connected."));
        QCOMPARE(w.tabs->tabText(6), QStringLiteral("Logs"));
        QCOMPARE(exp_filter(w)->itemText(1), QStringLiteral("Images"));
        QCOMPARE(rec_type(w)->itemText(4), QStringLiteral("Audio"));
        QCOMPARE(rec_table(w)->horizontalHeaderItem(5)->text(), QStringLiteral("Source"));
        // Checked on its own so that a missing button fails the test here instead of being
        // dereferenced in the next statement.
        QVERIFY(button(w, QStringLiteral("بحث سريع عن المحذوف")) != nullptr);
        QCOMPARE(button(w, QStringLiteral("بحث سريع عن المحذوف"))->text(),
                 QStringLiteral("Quick deleted search"));
        QCOMPARE(button(w, QStringLiteral("تشغيل"))->text(), QStringLiteral("Run"));
        QCOMPARE(testing_support::named<QPushButton>(w, "tools_capacity_full")->text(),
                 QStringLiteral("Full test"));
        QCOMPARE(testing_support::named<QPushButton>(w, "tools_capacity_speed")->text(),
                 QStringLiteral("Speed test"));
        w.toggle_language();
        QCOMPARE(w.lang_action->text(), QStringLiteral("English"));
        QCOMPARE(chrome(w), arabic);
    }

    void any_other_code_is_arabic_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << QString();
        QTest::newRow("fr") << QStringLiteral("fr");
        // The code is compared with its case, so "EN" is not English.
        QTest::newRow("EN upper case") << QStringLiteral("EN");
    }

    void any_other_code_is_arabic() {
        QFETCH(QString, code);
        Harness h;
        ui::ClassicFull& w = h.open();
        // The window opens in Arabic, so it is first taken to English. Without this step, a call
        // that simply ignored an unknown code would pass too.
        w.apply_language(QStringLiteral("en"));
        w.apply_language(code);
        QCOMPARE(w.ui_lang, QStringLiteral("ar"));
        QCOMPARE(w.status_message->text(), QStringLiteral("جاهز"));
        QCOMPARE(w.layoutDirection(), Qt::RightToLeft);
    }

    void lists_keep_their_position() {
        Harness h;
        ui::ClassicFull& w = h.open();
        exp_filter(w)->setCurrentIndex(5);
        rec_type(w)->setCurrentIndex(4);
        w.toggle_language();
        // Refilling a combo box would normally lose the selection. The index must stay at 5 while
        // the text changes to "Executables", which shows that the entries were changed and not
        // merely left alone.
        QCOMPARE(exp_filter(w)->currentIndex(), 5);
        QCOMPARE(exp_filter(w)->currentText(), QStringLiteral("Executables"));
        QCOMPARE(rec_type(w)->currentIndex(), 4);
        w.toggle_language();
        QCOMPARE(rec_type(w)->currentText(), QStringLiteral("صوت"));
    }

    // Texts an operation wrote, and rich-text labels, are left as they are.
    void written_texts_stay() {
        Harness h;
        // With a volume present, the home text describes a device. It must survive the switch,
        // unlike "No USB connected." in english_and_back, which is a fixed text and is translated.
        FixtureBackend::Volume v;
        v.root = QStringLiteral("/media/stick");
        v.model = QStringLiteral("Kingston");
        h.backend->add_volume(v);
        ui::ClassicFull& w = h.open();
        w.refresh_usb();
        const QString home = home_status(w)->text();
        QLabel* rich = nullptr;
        for (QLabel* l : w.findChildren<QLabel*>()) {
            // The label is found by its exact markup. Should several match, the last is taken, and
            // the check after the loop stops the test if there is none.
            if (l->text() == QStringLiteral("<b>TestDisk</b>")) {
                rich = l;
            }
        }
        QVERIFY(rich != nullptr);
        w.toggle_language();
        QCOMPARE(home_status(w)->text(), home);
        // The device's path and model are wrapped by ui::isolated, so the expected text is built
        // with the same function rather than written out.
        QCOMPARE(w.status_device->text(), "USB: " + ui::isolated("/media/stick Kingston"));
        QCOMPARE(rich->text(), QStringLiteral("<b>TestDisk</b>"));
    }
};

// QTEST_MAIN creates the QApplication that widgets need before the first test builds a window.
QTEST_MAIN(TestLanguage)
#include "test_language.moc"
