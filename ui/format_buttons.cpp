#include <QBoxLayout>
#include <QHBoxLayout>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "ui/engine_v220.h"

namespace ui {

// The three format buttons, and below them the bar and stop button of a run that reports
// progress (a Linux full format or erase), hidden until one runs.
void EngineV220::connect_format_buttons() {
    QWidget* window = host();
    const std::pair<QPushButton*, void (EngineV220::*)()> wiring[] = {
        {quick_format_btn, &EngineV220::quick_format_usb},
        {full_format_btn, &EngineV220::full_format_usb},
        {secure_erase_btn, &EngineV220::secure_erase_usb},
    };
    for (const auto& [button, slot] : wiring) {
        if (button != nullptr) {
            QObject::connect(button, &QPushButton::clicked, window,
                             [this, slot = slot]() { (this->*slot)(); });
        }
    }
    QWidget* group = quick_format_btn != nullptr ? quick_format_btn->parentWidget() : nullptr;
    auto* box = group != nullptr ? qobject_cast<QBoxLayout*>(group->layout()) : nullptr;
    if (box == nullptr) {
        return;
    }
    format_progress = new QProgressBar(group);
    format_progress->setRange(0, 1000);
    format_progress->setTextVisible(true);
    format_progress->hide();
    format_cancel_btn = new QPushButton(QStringLiteral("إيقاف"), group);
    format_cancel_btn->setFixedSize(100, 28);
    format_cancel_btn->hide();
    QObject::connect(format_cancel_btn, &QPushButton::clicked, window,
                     [this]() { cancel_format(); });
    auto* row = new QHBoxLayout;
    row->addWidget(format_progress, 1);
    row->addWidget(format_cancel_btn);
    box->addLayout(row);
}

}  // namespace ui
