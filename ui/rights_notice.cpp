/*
 * Tells a user without administrator rights which operations are unavailable, through one log line
 * and a lasting status bar label.
 */
#include "ui/rights_notice.h"

#include <QLabel>
#include <QStatusBar>

#include "ui/classic_full.h"

namespace ui {

QString missing_rights_text() {
    return QStringLiteral(
        "يعمل البرنامج دون صلاحيات المسؤول، لذلك لا تعمل: البحث عن الملفات المحذوفة وصورة "
        "القرص والإصلاح والتهيئة والمسح الآمن. أعد تشغيل البرنامج كمسؤول لاستخدامها.");
}

void show_missing_rights_notice(ClassicFull& window, bool is_admin) {
    if (is_admin) {
        return;
    }
    window.log(missing_rights_text());
    // A permanent widget: the status texts of later operations do not push it away.
    auto* label = new QLabel(QStringLiteral("دون صلاحيات المسؤول"), window.statusBar());
    label->setObjectName(QStringLiteral("missing_rights_label"));
    label->setTextFormat(Qt::PlainText);
    // The visible label is short, so the full explanation goes into the tooltip and into the
    // accessible name that screen readers use.
    label->setToolTip(missing_rights_text());
    label->setAccessibleName(missing_rights_text());
    window.statusBar()->addPermanentWidget(label);
}

}  // namespace ui
