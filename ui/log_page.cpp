/*
 * Keeps the log as one text block per message and removes the drawing's direction marks whenever
 * text leaves the box. append() writes the drawn form; copying, dragging and plain_text() all pass
 * through without_isolates(), so they give the same plain text.
 */
#include "ui/log_page.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include "ui/classic_full.h"
#include "ui/display_text.h"

namespace ui {

namespace {

QString without_isolates(QString text) {
    // The messages were cleaned of every isolate before drawing: each one here is ours.
    for (const char16_t c : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
        text.remove(QChar(c));
    }
    return text;
}

class LogBox : public QTextEdit {
  public:
    using QTextEdit::QTextEdit;

  protected:
    // Only plain text is set, so no rich format can carry the marks out; the caller takes
    // ownership of the returned object.
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData;
        data->setText(without_isolates(textCursor().selection().toPlainText()));
        return data;
    }
};

}  // namespace

LogPage::LogPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    logbox_ = new LogBox(this);
    logbox_->setObjectName(QStringLiteral("logbox"));
    logbox_->setReadOnly(true);
    layout->addWidget(logbox_);
}

void LogPage::append(const QString& msg) {
    // Inserted as plain text: append() would render a file name such as "<h1>x</h1>".
    QScrollBar* bar = logbox_->verticalScrollBar();
    // Read before inserting, because the new line raises the maximum and the bar would no longer
    // seem to be at its end.
    const bool at_end = bar->value() == bar->maximum();
    QTextCursor cursor(logbox_->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; inserting another would leave a blank first line.
    if (!logbox_->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                      QStringLiteral("] ") + drawn_text(msg));
    if (at_end) {
        bar->setValue(bar->maximum());
    }
}

QString LogPage::plain_text() const {
    return without_isolates(logbox_->toPlainText());
}

QWidget* ClassicFull::make_log_tab() {
    log_page_ = new LogPage;
    return log_page_;
}

}  // namespace ui
