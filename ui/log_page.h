#pragma once

#include <QWidget>

class QTextEdit;

namespace ui {

// Page 6: the window's log, one line per message, kept for as long as the program runs.
// The box holds each line in its drawn form (ui::drawn_text); what leaves it, a copy or a
// drag, is the plain text again.
class LogPage : public QWidget {
  public:
    explicit LogPage(QWidget* parent = nullptr);

    // Appends "[hh:mm:ss] msg" as plain text; follows the end when it was shown.
    void append(const QString& msg);

    // The log as it was written, one line per message, without the drawing's isolates.
    QString plain_text() const;

  private:
    QTextEdit* logbox_ = nullptr;
};

}  // namespace ui
