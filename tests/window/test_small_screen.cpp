// At 1024x600, the smallest screen the window is meant for, no caption, button or list of
// the frame and of any page is cut short, in either language, and a scrolled page needs no
// sideways scrolling.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QtTest>

#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

using testing_support::WindowHarness;

namespace {

// "name: text (shown width < needed width)" for each shown widget below root whose text
// does not fit.
QStringList cut_short(QWidget* root) {
    QStringList out;
    auto report = [&out](QWidget* widget, const QString& text, int needed) {
        if (widget->isVisible() && widget->width() < needed) {
            out << QStringLiteral("%1: %2 (%3 < %4)")
                       .arg(widget->objectName(), text)
                       .arg(widget->width())
                       .arg(needed);
        }
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A word-wrapped label breaks its lines instead.
        if (!label->wordWrap() && !label->text().isEmpty()) {
            report(label, label->text(), label->sizeHint().width());
        }
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        report(button, button->text(), button->sizeHint().width());
    }
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        // The field the entry is drawn in holds its longest entry, measured anew (the list's
        // own size hint is kept from its first showing, before a switch of language), with
        // one character of room: the style sheet's frame eats into the field Qt reports, so
        // a text that only just fits is drawn cut ("كل الملفا").
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        int longest = 0;
        QString longest_text;
        for (int i = 0; i < combo->count(); ++i) {
            const int advance = combo->fontMetrics().horizontalAdvance(combo->itemText(i)) +
                                combo->fontMetrics().averageCharWidth();
            if (advance > longest) {
                longest = advance;
                longest_text = combo->itemText(i);
            }
        }
        if (combo->isVisible() && field.width() < longest) {
            out << QStringLiteral("%1: %2 (%3 < %4)")
                       .arg(combo->objectName(), longest_text)
                       .arg(field.width())
                       .arg(longest);
        }
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        report(group, group->title(), group->fontMetrics().horizontalAdvance(group->title()));
    }
    return out;
}

}  // namespace

class TestSmallScreen : public QObject {
    Q_OBJECT
  private slots:
    void nothing_is_cut_short_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("page");
        const struct {
            const char* name;
            int index;
        } pages[] = {{"home", 0},   {"scan", 1},  {"files", 2}, {"recovery", 3},
                     {"repair", 4}, {"tools", 5}, {"log", 6}};
        for (const char* language : {"ar", "en"}) {
            for (const auto& page : pages) {
                QTest::addRow("%s %s", language, page.name)
                    << QString::fromLatin1(language) << page.index;
            }
        }
    }

    void nothing_is_cut_short() {
        QFETCH(QString, language);
        QFETCH(int, page);
        WindowHarness<> h;
        ui::ClassicFull& w = h.open();
        w.apply_language(language);
        w.resize(1024, 600);
        w.show_page(page);
        QTRY_COMPARE(w.size(), QSize(1024, 600));
        QTest::qWait(50);  // the layouts settle on the new size
        QStringList faults = cut_short(w.tabs->widget(page));
        // The Recovery and Repair pages scroll down; everything on them fits across.
        if (auto* scroll = qobject_cast<QScrollArea*>(w.tabs->widget(page))) {
            if (scroll->horizontalScrollBar()->isVisible()) {
                faults << QStringLiteral("page wider than the window: %1 > %2")
                              .arg(scroll->widget()->minimumSizeHint().width())
                              .arg(scroll->viewport()->width());
            }
        }
        faults << cut_short(w.device_group) << cut_short(w.info_group);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
    }
};

QTEST_MAIN(TestSmallScreen)
#include "test_small_screen.moc"
