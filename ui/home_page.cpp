/*
 * Shows whether a USB drive is selected, above a fixed hint that names the other pages. The page
 * keeps only the status label, which show_connected rewrites; the window creates the page and
 * holds a pointer to it.
 */
#include "ui/home_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/classic_full.h"
#include "ui/display_views.h"

namespace ui {

// Starts with the same text show_connected(false) sets, so the page is right before the first
// call.
HomePage::HomePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* group = new QGroupBox(QStringLiteral("الحالة"), this);
    auto* group_layout = new QVBoxLayout(group);
    // The operations' Arabic texts stay Arabic in the English window: each is drawn in the
    // direction of its own words.
    home_status_ = new SentenceLabel(QStringLiteral("لا يوجد USB متصل."), group);
    home_status_->setObjectName(QStringLiteral("home_status"));
    home_status_->setWordWrap(true);
    auto* hint = new SentenceLabel(
        QStringLiteral("اختر القسم المطلوب مباشرة من الشريط العلوي: الفحص، الملفات، الاسترجاع، "
                       "إصلاح USB، الأدوات، السجل، صحة USB، TestDisk، PhotoRec أو إدارة الأقراص."),
        group);
    hint->setWordWrap(true);
    group_layout->addWidget(home_status_);
    group_layout->addWidget(hint);
    layout->addWidget(group);
    layout->addStretch(1);
}

// Replaces the whole text, so repeated calls with the same value change nothing.
void HomePage::show_connected(bool connected) {
    home_status_->setText(
        connected ? QStringLiteral("USB جاهز للاستخدام. اختر أداة من القائمة أو التبويبات.")
                  : QStringLiteral("لا يوجد USB متصل."));
}

QWidget* ClassicFull::make_home_tab() {
    // Created without a parent, so whoever receives the returned widget has to place it under an
    // owner.
    home_page_ = new HomePage;
    return home_page_;
}

}  // namespace ui
