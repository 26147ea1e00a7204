#include "tests/support/window_harness.h"

#include <QPushButton>
#include <QTextEdit>

namespace testing_support {

QStringList log_messages(const ui::ClassicFull& window) {
    QStringList out;
    for (const QString& line :
         window.logbox->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        out << line.mid(line.indexOf(QStringLiteral("] ")) + 2);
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
