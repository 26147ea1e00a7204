// The display rule for device text: what is removed, how values are isolated, that Qt's
// own layout then keeps a Latin value in order inside a right-to-left line, and the
// message boxes that show it as plain text.
#include <QApplication>
#include <QGlyphRun>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

#include "ui/display_text.h"
#include "ui/display_views.h"
#include "ui/qt_user_dialogs.h"

namespace {

const QChar kFsi(0x2068);
const QChar kPdi(0x2069);

// Where Qt draws the glyph of the character at index, laid out in a right-to-left line.
qreal glyph_x(const QString& text, int index) {
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const QList<QGlyphRun> runs = line.glyphRuns(index, 1);
    if (runs.isEmpty() || runs.first().positions().isEmpty()) {
        return -1;
    }
    return runs.first().positions().first().x();
}

// Where Qt draws the character at index of plain, inside drawn (plain with isolates added).
qreal drawn_glyph_x(const QString& drawn, int index) {
    int seen = -1;
    for (int i = 0; i < drawn.size(); ++i) {
        if (drawn[i] != kFsi && drawn[i] != kPdi && ++seen == index) {
            return glyph_x(drawn, i);
        }
    }
    return -1;
}

// The text and format of the box that opens next, read once it is up, then closed with
// its default button, or with Yes when press is set.
struct BoxReader {
    QString text;
    Qt::TextFormat format = Qt::AutoText;

    void read_next(const QString& press = QString()) {
        QTimer::singleShot(0, [this, press]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            text = box->text();
            format = box->textFormat();
            QPushButton* def = box->defaultButton();
            for (QAbstractButton* b : box->buttons()) {
                if (press.isEmpty() ? b == def : box->standardButton(b) == QMessageBox::Yes) {
                    b->click();
                    return;
                }
            }
            box->done(0);
        });
    }
};

}  // namespace

class TestDisplayText : public QObject {
    Q_OBJECT

  private slots:
    void cleaning_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short name") << "?RCHIV~1.ZIP"
                                    << "?RCHIV~1.ZIP";
        QTest::newRow("override poses as .txt")
            << QString::fromUtf16(u"invoice\u202Etxt.exe") << "invoicetxt.exe";
        QTest::newRow("embeddings")
            << QString::fromUtf16(u"a\u202Ab\u202Bc\u202Cd\u202De") << "abcde";
        QTest::newRow("isolates") << QString::fromUtf16(u"\u2066x\u2067y\u2068z\u2069") << "xyz";
        QTest::newRow("marks") << QString::fromUtf16(u"\u200Eleft\u200Fright\u061C") << "leftright";
        QTest::newRow("zero width")
            << QString::fromUtf16(u"\u200Bz\u200Cw\u200Dj\u2060\uFEFF") << "zwj";
        QTest::newRow("controls") << QString::fromUtf16(u"tab\tline\nesc\u001B del\u007F")
                                  << QString::fromUtf16(u"tab\uFFFDline\uFFFDesc\uFFFD del\uFFFD");
        QTest::newRow("arabic name kept")
            << QString::fromUtf16(u"صورة العيد.jpg") << QString::fromUtf16(u"صورة العيد.jpg");
        QTest::newRow("size") << "488.3 KB"
                              << "488.3 KB";
        QTest::newRow("empty") << ""
                               << "";
    }

    void cleaning() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(ui::clean_display_text(raw), shown);
        QCOMPARE(ui::isolated(raw), kFsi + shown + kPdi);
        // Isolating twice isolates once: text from a page that isolated it already.
        QCOMPARE(ui::isolated(ui::isolated(raw)), ui::isolated(raw));
    }

    void drawn_lines() {
        QCOMPARE(ui::drawn_text(QStringLiteral("a\n\nb\r\nc")),
                 ui::isolated("a") + "\n\n" + ui::isolated("b") + "\n" + ui::isolated("c"));
        QCOMPARE(ui::drawn_text(QString()), QString());
    }

    // The fault as the user saw it, in Qt's own layout: bare, the leading "?" of a short
    // name and the number of a size run to the right end of a right-to-left line; isolated,
    // they stay where a left-to-right reader expects them.
    void isolated_values_keep_their_order_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("first");   // index of the character that must come first
        QTest::addColumn<int>("second");  // index of one that must stand to its right
        QTest::newRow("short name") << "?RCHIV~1.ZIP" << 0 << 1;
        QTest::newRow("extension") << ".zip" << 0 << 1;
        QTest::newRow("size") << "488.3 KB" << 0 << 6;
        QTest::newRow("path") << "/media/stick/a.txt" << 0 << 1;
    }

    void isolated_values_keep_their_order() {
        QFETCH(QString, value);
        QFETCH(int, first);
        QFETCH(int, second);
        QVERIFY2(glyph_x(value, first) > glyph_x(value, second),
                 "bare, the value is not mirrored: the check would prove nothing");
        const QString shown = ui::isolated(value);
        QVERIFY(glyph_x(shown, first + 1) >= 0);
        QVERIFY(glyph_x(shown, first + 1) < glyph_x(shown, second + 1));
    }

    // Inside an Arabic sentence, a path, a URL, a size or a command keeps its own order as
    // drawn, and a list of Latin names separated by Arabic commas reads right to left; the bare
    // sentence shows the fault where Qt's layout reorders it.
    void latin_runs_keep_their_order_data() {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("run");
        QTest::addColumn<int>("first");   // offset in run of the character that comes first
        QTest::addColumn<int>("second");  // offset of one that must stand to its right
        QTest::addColumn<bool>("bare_reordered");
        QTest::newRow("path") << "تعذر فتح /home/user/a.img الآن"
                              << "/home/user/a.img" << 0 << 1 << true;
        QTest::newRow("path in quotes, sentence end") << "سيتم مسح «/media/ZELMA»."
                                                      << "/media/ZELMA" << 0 << 1 << true;
        QTest::newRow("url") << "صفحة التحميل: https://example.org/zelm/ ثم التثبيت"
                             << "https://example.org/zelm/" << 23 << 24 << true;
        QTest::newRow("size") << "السعة 256.0 MB على القرص"
                              << "256.0 MB" << 0 << 6 << true;
        QTest::newRow("command line") << "الخطوات: diskpart ثم select disk 2 ثم attributes disk"
                                      << "select disk 2" << 0 << 12 << false;
        QTest::newRow("list of names") << "صحة USB، TestDisk، PhotoRec أو إدارة الأقراص"
                                       << "TestDisk، PhotoRec" << 11 << 0 << true;
        QTest::newRow("english line") << "Cannot open /home/a.img."
                                      << "Cannot open /home/a.img." << 22 << 23 << true;
    }

    void latin_runs_keep_their_order() {
        QFETCH(QString, sentence);
        QFETCH(QString, run);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, bare_reordered);
        const int at = sentence.indexOf(run);
        QVERIFY(at >= 0);
        if (bare_reordered) {
            QVERIFY2(glyph_x(sentence, at + first) > glyph_x(sentence, at + second),
                     "bare, the run is not reordered: the check would prove nothing");
        }
        const QString drawn = ui::drawn_text(sentence);
        const qreal x_first = drawn_glyph_x(drawn, at + first);
        QVERIFY(x_first >= 0);
        QVERIFY2(x_first < drawn_glyph_x(drawn, at + second), qPrintable(drawn));
        // Only isolates are added: the text read is the sentence itself.
        QString read = drawn;
        read.remove(kFsi).remove(kPdi);
        QCOMPARE(read, sentence);
    }

    // Cells are drawn isolated while the cell keeps the raw value that copies read back.
    void cells_draw_isolated_and_keep_the_raw_value() {
        QTableWidget table(1, 1);
        const QString raw = QString::fromUtf16(u"invoice\u202Etxt.exe");
        table.setItem(0, 0, new QTableWidgetItem(raw));
        ui::isolate_cells(&table);
        ui::isolate_cells(&table);  // once only
        auto* delegate = qobject_cast<QStyledItemDelegate*>(table.itemDelegate());
        QVERIFY(delegate != nullptr);
        QCOMPARE(delegate->displayText(table.item(0, 0)->data(Qt::DisplayRole), QLocale()),
                 ui::drawn_text(raw));
        QCOMPARE(table.item(0, 0)->text(), raw);
    }

    void boxes_are_plain_text_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("warning") << "warning";
        QTest::newRow("information") << "information";
        QTest::newRow("question") << "question";
    }

    void boxes_are_plain_text() {
        QFETCH(QString, kind);
        ui::QtUserDialogs dialogs;
        const QString text = QStringLiteral("تعذر نسخ:\n<h1>big</h1>.txt\n") +
                             QString::fromUtf16(u"invoice\u202Etxt.exe");
        BoxReader reader;
        reader.read_next();
        if (kind == QLatin1String("warning")) {
            dialogs.warning(nullptr, QStringLiteral("Zelm USB Inspector"), text);
        } else if (kind == QLatin1String("information")) {
            dialogs.information(nullptr, QStringLiteral("Zelm USB Inspector"), text);
        } else {
            // The default button is No, and pressing it answers no.
            QVERIFY(!dialogs.question(nullptr, QStringLiteral("Zelm USB Inspector"), text, false));
            reader.read_next(QStringLiteral("yes"));
            QVERIFY(dialogs.question(nullptr, QStringLiteral("Zelm USB Inspector"), text, false));
        }
        QCOMPARE(reader.format, Qt::PlainText);
        QCOMPARE(reader.text, ui::drawn_text(text));
    }
};

QTEST_MAIN(TestDisplayText)
#include "test_display_text.moc"
