#include <QWidget>

#include "ui/classic_full.h"

namespace ui {

QWidget* ClassicFull::make_repair_tab() {
    return new QWidget;
}

}  // namespace ui
