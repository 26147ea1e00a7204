#include "ui/log_page.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include "ui/classic_full.h"
#include "ui/display_text.h"

namespace ui {

LogPage::LogPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    logbox_ = new QTextEdit(this);
    logbox_->setObjectName(QStringLiteral("logbox"));
    logbox_->setReadOnly(true);
    layout->addWidget(logbox_);
}

void LogPage::append(const QString& msg) {
    // Inserted as plain text: append() would render a file name such as "<h1>x</h1>".
    QScrollBar* bar = logbox_->verticalScrollBar();
    const bool at_end = bar->value() == bar->maximum();
    QTextCursor cursor(logbox_->document());
    cursor.movePosition(QTextCursor::End);
    if (!logbox_->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                      QStringLiteral("] ") + isolated_lines(msg));
    if (at_end) {
        bar->setValue(bar->maximum());
    }
}

QWidget* ClassicFull::make_log_tab() {
    log_page_ = new LogPage;
    return log_page_;
}

}  // namespace ui
