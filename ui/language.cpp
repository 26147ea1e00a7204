#include <QAction>
#include <QLabel>

#include "platform/backend.h"
#include "ui/classic_full.h"

namespace ui {

void ClassicFull::apply_language(const QString& code) {
    ui_lang = code == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ar");
    const bool arabic = ui_lang == QLatin1String("ar");
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(QStringLiteral("Zelm USB Inspector 2.5.9 - Classic Windows UI"));
    const bool admin = backend().is_admin();
    if (admin_label != nullptr) {
        admin_label->setText(
            arabic ? (admin ? QStringLiteral("مسؤول") : QStringLiteral("مستخدم عادي"))
                   : (admin ? QStringLiteral("Administrator") : QStringLiteral("Standard User")));
    }
    if (lang_action != nullptr) {
        lang_action->setText(arabic ? QStringLiteral("English") : QStringLiteral("العربية"));
    }
    if (status_message != nullptr) {
        status_message->setText(arabic ? QStringLiteral("جاهز") : QStringLiteral("Ready"));
    }
}

void ClassicFull::toggle_language() {
    apply_language(ui_lang == QLatin1String("ar") ? QStringLiteral("en") : QStringLiteral("ar"));
}

}  // namespace ui
