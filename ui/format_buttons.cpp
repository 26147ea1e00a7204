#include <QBoxLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "ui/repair_page.h"

namespace ui {

// Below the three format buttons: the bar and stop button of a run that reports progress (a
// Linux full format or erase), hidden until one runs.
void RepairPage::add_format_progress(QWidget* group) {
    auto* box = group != nullptr ? qobject_cast<QBoxLayout*>(group->layout()) : nullptr;
    if (box == nullptr) {
        return;
    }
    format_progress_ = new QProgressBar(group);
    format_progress_->setObjectName(QStringLiteral("format_progress"));
    format_progress_->setRange(0, 1000);
    format_progress_->setTextVisible(true);
    format_progress_->hide();
    format_cancel_btn_ = new QPushButton(QStringLiteral("إيقاف"), group);
    format_cancel_btn_->setObjectName(QStringLiteral("format_cancel_btn"));
    format_cancel_btn_->setFixedSize(100, 28);
    format_cancel_btn_->hide();
    connect(format_cancel_btn_, &QPushButton::clicked, this, [this]() { cancel_format(); });
    auto* row = new QHBoxLayout;
    row->addWidget(format_progress_, 1);
    row->addWidget(format_cancel_btn_);
    box->addLayout(row);
}

}  // namespace ui
