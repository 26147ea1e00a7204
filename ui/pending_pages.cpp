#include <QWidget>

#include "ui/classic_full.h"

namespace ui {

// Pages whose features come later; each keeps its place in the stack.
QWidget* ClassicFull::make_scan_tab() {
    return new QWidget;
}
QWidget* ClassicFull::make_repair_tab() {
    return new QWidget;
}

}  // namespace ui
