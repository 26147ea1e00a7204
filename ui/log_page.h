#pragma once

#include <QWidget>

class QTextEdit;

namespace ui {

// Page 6: the window's log, one line per message, kept for as long as the program runs.
class LogPage : public QWidget {
  public:
    explicit LogPage(QWidget* parent = nullptr);

    // Appends "[hh:mm:ss] msg" as plain text; follows the end when it was shown.
    void append(const QString& msg);

  private:
    QTextEdit* logbox_ = nullptr;
};

}  // namespace ui
