// Device text through the window: hostile file names and a hostile model on a real folder
// standing for the stick. Cells draw them isolated and cleaned but keep the raw names that
// the copies read back; labels and the log never render them as rich text.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;

namespace {

// The page widgets, found by name as a person finds them.
QLineEdit* exp_dest(const ui::ClassicFull& w) {
    return testing_support::named<QLineEdit>(w, "exp_dest");
}
QTableWidget* exp_table(const ui::ClassicFull& w) {
    return testing_support::named<QTableWidget>(w, "exp_table");
}

// The first name hides its real .exe ending behind a right-to-left override, the second carries
// markup, and the third starts with a neutral character that can move in a right-to-left line. The
// markup has "_" where a closing tag has "/", because a slash cannot be part of a file name.
const QStringList kNames = {QString::fromUtf16(u"invoice\u202Etxt.exe"),
                            QStringLiteral("<h1>big<_h1>.jpg"), QStringLiteral("?RCHIV~1.ZIP")};
// A model is not a file name, so it can hold a real closing tag next to the override.
const QString kModel = QString::fromUtf16(u"<h1>Stick</h1>\u202Eevil");

// The harness is declared last and so destroyed first, before the folders it works on are removed.
struct Stick {
    QTemporaryDir root;
    QTemporaryDir dest;
    testing_support::WindowHarness<> h;

    // The files and the volume have to exist before the window opens. A file that cannot be
    // created is skipped here and shows up later as a wrong row count.
    ui::ClassicFull& open() {
        for (const QString& name : kNames) {
            QFile f(root.filePath(name));
            if (f.open(QIODevice::WriteOnly)) {
                f.write(name.toUtf8());
            }
        }
        FixtureBackend::Volume v;
        v.root = root.path();
        v.model = kModel;
        h.backend->add_volume(v);
        return h.open();
    }

    // The button is searched for inside the given page, so the same text on another page cannot
    // match. QVERIFY2 returns from this helper only: a missing button marks the test failed, but
    // the caller runs on.
    void press(int page, const QString& text) {
        h.window->show_page(page);
        QPushButton* b = testing_support::find_button(h.window->tabs->widget(page), text);
        QVERIFY2(b != nullptr, qPrintable(text));
        b->click();
    }

    // Hidden files are listed too, so an unexpected dot file left by a copy would make the
    // comparison fail.
    QStringList copied() const {
        QStringList names = QDir(dest.path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
};

// Asks the table's delegate for the text it would draw, since the item itself holds the raw value.
// Without a delegate the result is empty, which cannot equal isolated(), whose result carries its
// two marks even for empty text.
QString shown(const QTableWidget* table, int row, int column) {
    auto* delegate = qobject_cast<QStyledItemDelegate*>(table->itemDelegate());
    return delegate == nullptr ? QString()
                               : delegate->displayText(table->item(row, column)->text(), QLocale());
}

// Takes its list by value, so the constant kNames can be passed and stays in its order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

}  // namespace

class TestDeviceTextWindow : public QObject {
    Q_OBJECT

  private slots:
    void files_page_shows_isolated_and_copies_raw() {
        Stick s;
        ui::ClassicFull& w = s.open();
        exp_dest(w)->setText(s.dest.path());
        s.press(2, QStringLiteral("بحث"));
        // The rows may arrive after the click has returned, so the count is polled before any cell
        // is read.
        QTRY_COMPARE(exp_table(w)->rowCount(), kNames.size());
        QStringList names;
        for (int r = 0; r < exp_table(w)->rowCount(); ++r) {
            const QString name = exp_table(w)->item(r, 0)->text();
            names << name;
            QCOMPARE(shown(exp_table(w), r, 0), ui::isolated(name));
            QCOMPARE(shown(exp_table(w), r, 2), ui::isolated(exp_table(w)->item(r, 2)->text()));
            // The path is compared with one built from the raw name: a cleaned or isolated path
            // would name no file on the stick.
            QCOMPARE(exp_table(w)->item(r, 4)->text(), QDir(s.root.path()).filePath(name));
        }
        // Both sides are sorted because the order of the rows is not part of the check.
        QCOMPARE(sorted(names), sorted(kNames));
        // names was filled row by row, so an index in it is also the row where the first name
        // landed.
        QVERIFY(!shown(exp_table(w), names.indexOf(kNames[0]), 0).contains(QChar(0x202E)));

        s.press(2, QStringLiteral("نسخ الكل"));
        // The closing message tells that the copy has ended; listing the target folder earlier
        // could see part of the files.
        QTRY_COMPARE(s.h.dialogs->texts("information").size(), 1);
        QCOMPARE(s.copied(), sorted(kNames));
        for (const QString& name : s.copied()) {
            QVERIFY(!name.contains(QChar(0x2068)) && !name.contains(QChar(0x2069)));
        }
    }

    void recovery_page_shows_isolated_and_copies_raw() {
        Stick s;
        ui::ClassicFull& w = s.open();
        rec_dest(w)->setText(s.dest.path());
        s.press(3, QStringLiteral("عرض الموجود"));
        QTRY_COMPARE(rec_table(w)->rowCount(), kNames.size());
        for (int r = 0; r < rec_table(w)->rowCount(); ++r) {
            // The columns are all covered here, so a new one that is drawn raw fails without a
            // change to the test.
            for (int c = 0; c < rec_table(w)->columnCount(); ++c) {
                QCOMPARE(shown(rec_table(w), r, c), ui::isolated(rec_table(w)->item(r, c)->text()));
            }
        }
        s.press(3, QStringLiteral("نسخ / استرجاع الكل"));
        QTRY_COMPARE(s.h.dialogs->texts("information").size(), 1);
        // The files and the copy's index of them.
        QCOMPARE(s.copied(), sorted(kNames + QStringList{"restore-index.tsv"}));
    }

    // The model is shown as the text it is, without its override, isolated; no label of
    // the window is left to guess whether later text is rich.
    void labels_are_plain_text() {
        Stick s;
        ui::ClassicFull& w = s.open();
        QCOMPARE(w.lbl_model->text(), ui::isolated(kModel));
        QCOMPARE(w.lbl_model->textFormat(), Qt::PlainText);
        // The tags must survive as characters: the label shows them literally because its format
        // is plain text.
        QVERIFY(w.status_device->text().contains(QStringLiteral("<h1>Stick</h1>")));
        QVERIFY(!w.status_device->text().contains(QChar(0x202E)));
        QCOMPARE(w.status_device->textFormat(), Qt::PlainText);
        // AutoText is QLabel's default and turns rich as soon as a text looks like markup. A label
        // that never had its format set therefore fails here, even if its present text is
        // harmless.
        for (QLabel* label : w.findChildren<QLabel*>()) {
            QVERIFY2(label->textFormat() != Qt::AutoText, qPrintable(label->text()));
        }
    }

    // The log is drawn with each Latin run isolated; what a person copies from it is the
    // text itself, without invisible characters.
    void log_draws_isolated_and_copies_plain() {
        Stick s;
        ui::ClassicFull& w = s.open();
        const QString path_line = QStringLiteral("تعذر فتح /home/user/a.img");
        // The override between "a" and "b" is dropped on the way into the log, hence "ab" in the
        // expected line.
        w.log(QStringLiteral("<h1>big</h1>.jpg: ") + QString::fromUtf16(u"a\u202Eb"));
        w.log(path_line);
        // The window may have logged lines of its own while opening, so the last two are compared.
        QCOMPARE(testing_support::log_messages(w).mid(testing_support::log_messages(w).size() - 2),
                 (QStringList{QStringLiteral("<h1>big</h1>.jpg: ab"), path_line}));

        auto* box = testing_support::named<QTextEdit>(w, "logbox");
        box->selectAll();
        // Copying through the box itself takes the same route as a person's copy, where the drawn
        // text's invisible marks could leak out.
        box->copy();
        const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QVERIFY(copied.size() >= 2);
        QVERIFY(!ui::has_bidi_controls(copied.join(QLatin1Char('\n'))));
        // A log line has a prefix ending in "] " before its message, so the end of the line is
        // compared.
        QVERIFY2(copied.last().endsWith(QStringLiteral("] ") + path_line),
                 qPrintable(copied.last()));

        // As drawn, right to left: the path's "/" stands left of its "h".
        w.show_page(6);
        // A block has no lines until it has been laid out, and lineAt(0) below needs one.
        QTRY_VERIFY(box->document()->lastBlock().layout()->lineCount() > 0);
        const QTextBlock block = box->document()->lastBlock();
        QCOMPARE(block.textDirection(), Qt::RightToLeft);
        const int slash = block.text().indexOf(QStringLiteral("/home"));
        // The prefix and the Arabic words come first, so index 0 would be as wrong as -1.
        QVERIFY(slash > 0);
        const QTextLine line = block.layout()->lineAt(0);
        const QList<QGlyphRun> at_slash = line.glyphRuns(slash, 1);
        const QList<QGlyphRun> at_h = line.glyphRuns(slash + 1, 1);
        QVERIFY(!at_slash.isEmpty() && !at_h.isEmpty());
        // Without isolation the slash, a neutral character after Arabic text, takes the line's
        // direction and is drawn to the right of "home".
        QVERIFY(at_slash.first().positions().first().x() < at_h.first().positions().first().x());
    }
};

QTEST_MAIN(TestDeviceTextWindow)
#include "test_device_text_window.moc"
