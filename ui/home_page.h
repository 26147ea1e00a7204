#pragma once

#include <QWidget>

class QLabel;

namespace ui {

// Page 0: the connection state of the selected drive and a hint to the pages.
class HomePage : public QWidget {
  public:
    explicit HomePage(QWidget* parent = nullptr);

    // The status text for a selected drive, or for none.
    void show_connected(bool connected);

  private:
    QLabel* home_status_ = nullptr;
};

}  // namespace ui
