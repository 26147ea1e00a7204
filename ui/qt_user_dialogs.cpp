#include "ui/qt_user_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace ui {

void QtUserDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtUserDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool QtUserDialogs::question(QWidget* parent, const QString& title, const QString& text,
                             bool default_yes) {
    const auto answer =
        QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                              default_yes ? QMessageBox::Yes : QMessageBox::No);
    return answer == QMessageBox::Yes;
}

std::optional<QString> QtUserDialogs::text_input(QWidget* parent, const QString& title,
                                                 const QString& label, const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> QtUserDialogs::pick_folder(QWidget* parent, const QString& title,
                                                  const QString& start_folder) {
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start_folder);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(folder);
}

void QtUserDialogs::open_url(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

int QtUserDialogs::exec_dialog(QDialog* dialog) {
    return dialog->exec();
}

}  // namespace ui
