#include "ui/home_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/classic_full.h"
#include "ui/display_text.h"

namespace ui {

HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* group = new QGroupBox(QStringLiteral("الحالة"), this);
    auto* group_layout = new QVBoxLayout(group);
    home_status_ = new QLabel(QStringLiteral("لا يوجد USB متصل."), group);
    home_status_->setObjectName(QStringLiteral("home_status"));
    home_status_->setWordWrap(true);
    hint_ = new QLabel(
        QStringLiteral("اختر القسم المطلوب مباشرة من الشريط العلوي: الفحص، الملفات، الاسترجاع، "
                       "إصلاح USB، الأدوات، السجل، صحة USB، TestDisk، PhotoRec أو إدارة الأقراص."),
        group);
    hint_->setWordWrap(true);
    group_layout->addWidget(home_status_);
    group_layout->addWidget(hint_);
    layout->addWidget(group);
    layout->addStretch(1);
}

void HomePage::show_connected(bool connected) {
    home_status_->setText(
        connected ? QStringLiteral("USB جاهز للاستخدام. اختر أداة من القائمة أو التبويبات.")
                  : QStringLiteral("لا يوجد USB متصل."));
    follow_text_direction();
}

void HomePage::follow_text_direction() {
    for (QLabel* label : {home_status_, hint_}) {
        label->setLayoutDirection(holds_right_to_left(label->text()) ? Qt::RightToLeft
                                                                     : Qt::LeftToRight);
    }
}

QWidget* ClassicFull::make_home_tab() {
    home_page_ = new HomePage;
    return home_page_;
}

}  // namespace ui
