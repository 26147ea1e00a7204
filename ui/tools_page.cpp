/*
 * Builds the tools page, one captioned button per outside tool, and lets further boxes be added
 * beneath them. The main window's builder creates the page, connects it to the Recovery page's
 * destination and then adds the disk image and capacity probe boxes.
 */
#include "ui/tools_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/capacity_probe_box.h"
#include "ui/classic_full.h"
#include "ui/disk_image_box.h"
#include "ui/recovery_page.h"

namespace ui {

ToolsPage::ToolsPage(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("أدوات متقدمة"), this);
    auto* form = new QFormLayout(group);
    auto add_row = [this, group, form](const QString& caption, const QString& button_text,
                                       const QString& name, std::function<void()> run) {
        auto* button = new QPushButton(button_text, group);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, std::move(run));
        form->addRow(caption, button);
    };
    add_row(QStringLiteral("TestDisk:"), QStringLiteral("تشغيل"), QStringLiteral("tools_testdisk"),
            [this]() { launch_testdisk(); });
    add_row(QStringLiteral("PhotoRec:"), QStringLiteral("تشغيل"), QStringLiteral("tools_photorec"),
            [this]() { launch_photorec(); });
    add_row(QStringLiteral("إدارة الأقراص:"), QStringLiteral("فتح"),
            QStringLiteral("tools_diskmgmt"), [this]() { open_diskmgmt(); });
    add_row(QStringLiteral("PowerShell Disk:"), QStringLiteral("فتح"),
            QStringLiteral("tools_powershell_disk"), [this]() { open_powershell_disk(); });
    layout->addWidget(group);
    layout->addStretch(1);
}

void ToolsPage::add_box(QWidget* box) {
    // The cast relies on the constructor having installed a QVBoxLayout. The layout starts with
    // the group and the stretch, a count of 2, so the first box goes in at index 1 and the next at
    // 2, which keeps them in the order added.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Above the closing stretch.
    layout->insertWidget(layout->count() - 1, box);
}

QWidget* ClassicFull::make_tools_tab() {
    // Set before the boxes are made, since both receive the page as an argument.
    tools_page_ = new ToolsPage(*this);
    // PhotoRec's results go where the Recovery page says.
    tools_page_->set_photorec_folder([this]() -> std::optional<QString> {
        // The Recovery page is looked up when PhotoRec is launched, not when this tab is built, so
        // either page may be created first. Without it, launch_photorec makes no folder.
        if (recovery_page_ == nullptr) {
            return std::nullopt;
        }
        return recovery_page_->destination();
    });
    tools_page_->add_box(make_disk_image_box(*this, tools_page_, false));
    tools_page_->add_box(make_capacity_probe_box(*this, tools_page_));
    return tools_page_;
}

}  // namespace ui
