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
    // Each text reads in its own direction: the operations' Arabic texts stay Arabic when
    // the window is English, and an Arabic sentence laid out left to right loses its order.
    void follow_text_direction();

  private:
    QLabel* home_status_ = nullptr;
    QLabel* hint_ = nullptr;
};

}  // namespace ui
