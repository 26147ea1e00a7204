#include "tests/support/window_harness.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace testing_support {

void wait_for_first_refresh(ui::ClassicFull& window) {
    // Every refresh leaves at least one item ("لا يوجد USB" when there is no volume).
    if (!QTest::qWaitFor([&window]() { return window.drive_combo->count() > 0; }, 30000)) {
        qFatal("the start-up refresh of the window never ran");
    }
    // The self-check writes its line 400 ms after start; a test that reads the log's last
    // line must not race it on a loaded machine.
    if (!QTest::qWaitFor(
            [&window]() { return log_text(window).contains(QStringLiteral("UI SELF-CHECK")); },
            30000)) {
        qFatal("the start-up self-check of the window never ran");
    }
}

QString log_text(const ui::ClassicFull& window) {
    // The box holds the drawn form; the log's text is what a copy from it gives.
    QString text = named<QTextEdit>(window, "logbox")->toPlainText();
    for (const char16_t c : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
        text.remove(QChar(c));
    }
    return text;
}

QStringList log_messages(const ui::ClassicFull& window) {
    QStringList out;
    for (const QString& line : log_text(window).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString message = line.mid(line.indexOf(QStringLiteral("] ")) + 2);
        // Every window writes the start-up self-check's line; its own test reads it.
        if (message.startsWith(QLatin1String("UI SELF-CHECK"))) {
            continue;
        }
        out << message;
    }
    return out;
}

QPushButton* find_button(const QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        // After a switch to English a button keeps its Arabic text as base_ar.
        if (b->text() == text || b->property("base_ar").toString() == text) {
            return b;
        }
    }
    return nullptr;
}

}  // namespace testing_support
