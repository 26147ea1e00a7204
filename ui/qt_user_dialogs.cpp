/*
 * Puts the program's questions and messages on screen through Qt's modal dialogs. The four message
 * methods share show_box(), which turns the text into its drawn form and shows it as plain text.
 * The input and picker methods turn a cancelled dialog into an empty optional, and picked paths
 * come back with the platform's separators.
 */
#include "ui/qt_user_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "ui/display_text.h"

namespace ui {

namespace {

// Message texts carry names and paths from the device: shown as plain text, never as rich
// text, in their drawn form (each line and each Latin run in an Arabic line isolated). What
// the operations say, and what the tests' scripted dialogs record, stays the plain text.
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
    // Only the message body goes through drawn_text; the title is passed as it is.
    QMessageBox box(icon, title, drawn_text(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    // exec() blocks until the box is closed and returns the standard button used, hence the cast.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtUserDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtUserDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

// default_yes only sets which button Enter presses. Closing the box or pressing Escape counts as
// No, the box's only button with that role, so the result is false even when Yes is the default.
bool QtUserDialogs::question(QWidget* parent, const QString& title, const QString& text,
                             bool default_yes) {
    const auto answer =
        show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                 default_yes ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool QtUserDialogs::warning_question(QWidget* parent, const QString& title, const QString& text,
                                     bool default_yes) {
    const auto answer =
        show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No,
                 default_yes ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

std::optional<QString> QtUserDialogs::text_input(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // ok separates cancelling from an empty entry: confirming a blank field returns an empty
    // string, not an empty optional.
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> QtUserDialogs::pick_folder(QWidget* parent, const QString& title,
                                                  const QString& start_folder) {
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start_folder);
    // Qt reports a cancelled picker as an empty string.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    // Qt writes paths with forward slashes; on Windows E:/copy becomes E:\copy.
    return QDir::toNativeSeparators(folder);
}

// With for_saving the path may name a file that already exists, and no prompt has been shown for
// it, so the caller has to test for that before writing. Without it the user can pick only an
// existing file.
std::optional<QString> QtUserDialogs::pick_file(QWidget* parent, const QString& title,
                                                const QString& start_path, bool for_saving) {
    // Replacing is never offered: the caller refuses a name that is taken, or resumes.
    const QString path =
        for_saving ? QFileDialog::getSaveFileName(parent, title, start_path, QString(), nullptr,
                                                  QFileDialog::DontConfirmOverwrite)
                   : QFileDialog::getOpenFileName(parent, title, start_path);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(path);
}

void QtUserDialogs::open_url(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

// Blocks until the dialog closes and returns its result code, 1 for accepted and 0 for rejected in
// a plain QDialog. The dialog is not deleted here.
int QtUserDialogs::exec_dialog(QDialog* dialog) {
    return dialog->exec();
}

}  // namespace ui
