#pragma once

#include <QLabel>

class QAbstractItemView;
class QWidget;

// Where device text meets the widgets: cells and labels that can never render it as rich
// text or let it run in the wrong direction.
namespace ui {

// Draws every cell of view in its drawn form (ui::drawn_text) while the cell itself keeps the raw
// value, which copies read back. Installs once; later calls do nothing.
void isolate_cells(QAbstractItemView* view);

// A plain-text label for a sentence, drawn in the direction of its own words: a text holding
// Arabic letters reads right to left from the right edge, even when its first word is Latin
// ("USB جاهز ..."), which QLabel alone would lay out left to right.
class SentenceLabel : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// Every label below root that is left to guess its format and does not hold rich text now
// shows plain text only, so a name such as "<h1>x</h1>" written there later stays text.
void make_labels_plain(QWidget* root);

}  // namespace ui
