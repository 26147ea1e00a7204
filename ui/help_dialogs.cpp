/*
 * Builds the window's settings, about and detailed help dialogs in code and shows each through
 * dialogs().exec_dialog. Settings and help live on the stack and are gone when their method
 * returns, while the about dialog is owned by the window and outlives its closing. Settings copies
 * the current language and recovery folder into its fields and writes them back only after OK. Web
 * links in the about dialog, whether clicked in the text or opened by a button, go through
 * dialogs().open_url.
 */
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/program_site.h"
#include "engine/update_check.h"
#include "platform/invoking_user.h"
#include "ui/classic_full.h"
#include "ui/help_document.h"
#include "ui/recovery_page.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

// The folder the Recovery page is built with.
QString built_in_recovery_folder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\RecoveredUSB_Deleted");
#else
    // A home of /home/user gives /home/user/RecoveredUSB_Deleted. The Linux note in the detailed
    // help spells out the same folder name, so the two must change together.
    return QDir::toNativeSeparators(platform::user_home_folder() +
                                    QStringLiteral("/RecoveredUSB_Deleted"));
#endif
}

}  // namespace

// Nothing outside the dialog changes while it is open; both values are read from the fields after
// OK.
void ClassicFull::show_settings() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("إعدادات Zelm USB Inspector"));
    dialog.resize(460, 220);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* language = new QComboBox(&dialog);
    language->setObjectName(QStringLiteral("settings_language"));
    language->addItems({QStringLiteral("العربية"), QStringLiteral("English")});
    // Index 0 is Arabic and 1 is English. The same order is read back after OK, so reordering the
    // items means changing both places.
    language->setCurrentIndex(ui_lang == QLatin1String("ar") ? 0 : 1);
    form->addRow(QStringLiteral("اللغة:"), language);
    auto* folder = new QLineEdit(&dialog);
    folder->setObjectName(QStringLiteral("settings_recovery_folder"));
    // The page's present destination is shown when there is a page; the built-in folder only fills
    // the field when there is none.
    folder->setText(recovery_page_ != nullptr ? recovery_page_->destination()
                                              : built_in_recovery_folder());
    form->addRow(QStringLiteral("مجلد الاسترجاع الافتراضي:"), folder);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancel, Escape and closing the window all end here, with language and folder untouched.
    if (dialogs().exec_dialog(&dialog) != QDialog::Accepted) {
        return;
    }
    // Runs even when the language was not changed, so the window's texts are set again and the
    // status message goes back to ready.
    apply_language(language->currentIndex() == 0 ? QStringLiteral("ar") : QStringLiteral("en"));
    // The text is passed on as typed, without a check here that the folder exists. With no
    // recovery page it is not kept.
    if (recovery_page_ != nullptr) {
        recovery_page_->set_destination(folder->text());
    }
}

// Each call builds a new dialog and points about_update_state at its label, so a later result goes
// to the newest one. Deleting the dialog on close would take that label away while a check may
// still be running.
void ClassicFull::show_about() {
    // Kept by the window after it closes, so an update result that arrives later still has
    // its label.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("about_dialog"));
    dialog->setWindowTitle(QStringLiteral("حول Zelm USB Inspector"));
    dialog->resize(520, 330);
    auto* layout = new QVBoxLayout(dialog);

    auto* heading = new QLabel(dialog);
    heading->setTextFormat(Qt::RichText);
    heading->setText(QStringLiteral("<b style='font-size:18px'>Zelm USB Inspector</b>"));
    layout->addWidget(heading);

    const QString page = engine::program_web_page();
    // The address appears inside markup, both as the link target and as visible text, so
    // characters such as & must be escaped. The buttons use the unescaped page, because QUrl needs
    // the plain address.
    const QString escaped = page.toHtmlEscaped();
    auto* info = new QLabel(dialog);
    info->setObjectName(QStringLiteral("about_info"));
    info->setTextFormat(Qt::RichText);
    info->setWordWrap(true);
    info->setText(QStringLiteral("الإصدار: <b>") + QString::fromLatin1(engine::kRunningVersion) +
                  QStringLiteral("</b><br>المطور / العلامة: <b>Zelm</b><br>الموقع الرسمي: "
                                 "<a href=\"") +
                  escaped + QStringLiteral("\">") + escaped +
                  QStringLiteral("</a><br><br>فحص وإدارة USB، نسخ الملفات، استرجاع المحذوف، "
                                 "TestDisk / PhotoRec، فحص Defender، صحة USB، الإصلاح، التهيئة "
                                 "والمسح الآمن."));
    // Links go to the default browser through the same opener as the buttons.
    info->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The signal is emitted because the label is not told to open external links itself; turning
    // that on would bypass dialogs().open_url.
    connect(info, &QLabel::linkActivated, this,
            [this](const QString& link) { dialogs().open_url(QUrl(link)); });
    layout->addWidget(info);

    auto* state = new QLabel(QStringLiteral("حالة التحديث: لم يتم التحقق بعد."), dialog);
    state->setObjectName(QStringLiteral("about_update_state"));
    // Plain text keeps any markup in a later status from being interpreted. It also lets the
    // language switch consider this label, since that skips rich-text ones.
    state->setTextFormat(Qt::PlainText);
    state->setWordWrap(true);
    layout->addWidget(state);
    // Must be set before exec_dialog, because the check button can be pressed while that call is
    // still running.
    about_update_state = state;

    auto* row = new QHBoxLayout;
    auto* open_site = new QPushButton(QStringLiteral("فتح الموقع"), dialog);
    auto* check = new QPushButton(QStringLiteral("التحقق من التحديث"), dialog);
    auto* download = new QPushButton(QStringLiteral("صفحة التحميل"), dialog);
    connect(open_site, &QPushButton::clicked, this,
            [this, page]() { dialogs().open_url(QUrl(page)); });
    connect(check, &QPushButton::clicked, this, [this]() { check_for_updates(); });
    connect(download, &QPushButton::clicked, this,
            [this, page]() { dialogs().open_url(QUrl(page)); });
    row->addWidget(open_site);
    row->addWidget(check);
    row->addWidget(download);
    row->addStretch(1);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role in Qt, so the box emits rejected and not accepted.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialogs().exec_dialog(dialog);
}

// The page is built anew at each opening and takes only the home folder, so its text is the same
// in either interface language.
void ClassicFull::show_detailed_help() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("الشرح المفصل - Zelm USB Inspector"));
    dialog.resize(720, 560);
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QTextBrowser(&dialog);
    view->setObjectName(QStringLiteral("help_view"));
    view->setReadOnly(true);
    view->setHtml(detailed_help_html(platform::user_home_folder()));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialogs().exec_dialog(&dialog);
}

}  // namespace ui
