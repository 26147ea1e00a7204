#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <memory>

#include "platform/backend.h"
#include "platform/ps_result.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

// The report names disks and partitions as the devices call themselves; each line is
// cleaned so that no control character reorders or hides what is read. PowerShell prints a
// partition without letter as the character 0, which a console shows as a blank.
QString clean_report(const QString& text) {
    QString blanked = text;
    blanked.replace(QChar(0), QLatin1Char(' '));
    QStringList lines = blanked.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line = clean_display_text(line);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void ClassicFull::show_usb_health() {
    if (!current) {
        warn(QStringLiteral("اختر USB أولًا."));
        return;
    }
    platform::Backend* machine = &backend();
    run_worker([machine]() { return QVariant::fromValue(machine->usb_health_report(60)); },
               [this](const QVariant& result) { usb_health_done(result); });
}

void ClassicFull::usb_health_done(const QVariant& result) {
    const auto report = result.value<platform::PsResult>();
    // Blank output counts as none, so errors are shown rather than an empty box.
    QString text = report.out.trimmed();
    if (text.isEmpty()) {
        text = report.err.trimmed();
    }
    if (text.isEmpty()) {
        text = QStringLiteral("لا توجد معلومات.");
    }
    auto dialog = std::make_unique<QDialog>(this);
    dialog->setWindowTitle(QStringLiteral("صحة USB"));
    dialog->resize(700, 460);
    auto* layout = new QVBoxLayout(dialog.get());
    auto* box = new QPlainTextEdit(dialog.get());
    box->setObjectName(QStringLiteral("health_report"));
    box->setReadOnly(true);
    // PowerShell lays the report out in columns of blanks: a fixed-width font keeps them,
    // and the report is read from its first line.
    // The window's style sheet names a proportional family for every widget; the box's own
    // sheet wins over it.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    box->setFont(fixed);
    box->setStyleSheet(QStringLiteral("font-family:'%1';").arg(fixed.family()));
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setPlainText(clean_report(text));
    box->moveCursor(QTextCursor::Start);
    box->verticalScrollBar()->setValue(0);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog.get());
    connect(buttons, &QDialogButtonBox::rejected, dialog.get(), &QDialog::reject);
    layout->addWidget(buttons);
    dialogs().exec_dialog(dialog.get());
}

}  // namespace ui
