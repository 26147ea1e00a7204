#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/capacity_probe_box.h"
#include "ui/classic_full.h"
#include "ui/disk_image_box.h"

namespace ui {

QWidget* ClassicFull::make_tools_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("أدوات متقدمة"), page);
    auto* form = new QFormLayout(group);
    auto add_row = [this, group, form](const QString& caption, const QString& button_text,
                                       const QString& name, void (EngineV220::*slot)()) {
        auto* button = new QPushButton(button_text, group);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, slot]() { (this->*slot)(); });
        form->addRow(caption, button);
    };
    add_row(QStringLiteral("TestDisk:"), QStringLiteral("تشغيل"), QStringLiteral("tools_testdisk"),
            &EngineV220::launch_testdisk);
    add_row(QStringLiteral("PhotoRec:"), QStringLiteral("تشغيل"), QStringLiteral("tools_photorec"),
            &EngineV220::launch_photorec);
    add_row(QStringLiteral("إدارة الأقراص:"), QStringLiteral("فتح"),
            QStringLiteral("tools_diskmgmt"), &EngineV220::open_diskmgmt);
    add_row(QStringLiteral("PowerShell Disk:"), QStringLiteral("فتح"),
            QStringLiteral("tools_powershell_disk"), &EngineV220::open_powershell_disk);
    layout->addWidget(group);
    layout->addWidget(make_disk_image_box(*this, page, false));
    layout->addWidget(make_capacity_probe_box(*this, page));
    layout->addStretch(1);
    return page;
}

}  // namespace ui
