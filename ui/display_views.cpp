/*
 * Changes text only while it is painted, so the stored values stay as they were. Table cells pass
 * through a delegate and sentences through a custom paint, and both get their drawn form from
 * drawn_text. A separate helper fixes the format of labels that already exist.
 */
#include "ui/display_views.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include "ui/display_text.h"

namespace ui {

namespace {

class IsolatingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        return text.isEmpty() ? text : drawn_text(text);
    }
};

}  // namespace

void isolate_cells(QAbstractItemView* view) {
    // Only over the view's own default delegate: a page that draws its cells itself keeps
    // its delegate.
    if (view == nullptr || view->itemDelegate() == nullptr ||
        view->itemDelegate()->metaObject() != &QStyledItemDelegate::staticMetaObject) {
        return;
    }
    // The view does not take ownership of its delegate; being its parent is what deletes it with
    // the view.
    view->setItemDelegate(new IsolatingDelegate(view));
}

void SentenceLabel::paintEvent(QPaintEvent* event) {
    // QFrame paints the frame alone; QLabel's own painting would draw the text a second time.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const bool rtl = holds_right_to_left(text());
    // AlignAbsolute stops Qt from mirroring left and right in a right-to-left window, so the edge
    // follows the text alone.
    const int flags = Qt::AlignAbsolute | Qt::AlignVCenter |
                      (rtl ? Qt::AlignRight | Qt::TextForceRightToLeft
                           : Qt::AlignLeft | Qt::TextForceLeftToRight) |
                      (wordWrap() ? Qt::TextWordWrap : 0);
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(),
                          drawn_text(text()), foregroundRole());
}

void make_labels_plain(QWidget* root) {
    if (root == nullptr) {
        return;
    }
    // Searches every level below root, but not root itself.
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())) {
            label->setTextFormat(Qt::PlainText);
        }
    }
}

}  // namespace ui
