#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/classic_full.h"

namespace ui {

QWidget* ClassicFull::make_log_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    logbox = new QTextEdit(page);
    logbox->setObjectName(QStringLiteral("logbox"));
    logbox->setReadOnly(true);
    layout->addWidget(logbox);
    return page;
}

}  // namespace ui
