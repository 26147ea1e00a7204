#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/classic_full.h"

namespace ui {

QWidget* ClassicFull::make_home_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* group = new QGroupBox(QStringLiteral("الحالة"), page);
    auto* group_layout = new QVBoxLayout(group);
    home_status = new QLabel(QStringLiteral("لا يوجد USB متصل."), group);
    home_status->setWordWrap(true);
    auto* hint = new QLabel(
        QStringLiteral("اختر القسم المطلوب مباشرة من الشريط العلوي: الفحص، الملفات، الاسترجاع، "
                       "إصلاح USB، الأدوات، السجل، صحة USB، TestDisk، PhotoRec أو إدارة الأقراص."),
        group);
    hint->setWordWrap(true);
    group_layout->addWidget(home_status);
    group_layout->addWidget(hint);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

}  // namespace ui
