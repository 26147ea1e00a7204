#pragma once

#include <QString>
#include <QUrl>
#include <optional>

class QDialog;
class QWidget;

namespace ui {

// Every modal interaction with the person goes through here, so tests can answer in advance.
class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes or no; default_yes chooses the button that Enter presses.
    virtual bool question(QWidget* parent, const QString& title, const QString& text,
                          bool default_yes) = 0;
    // The same Yes or no, in a warning box: before a change that cannot be undone.
    virtual bool warning_question(QWidget* parent, const QString& title, const QString& text,
                                  bool default_yes) {
        return question(parent, title, text, default_yes);
    }
    // nullopt when the person cancels.
    virtual std::optional<QString> text_input(QWidget* parent, const QString& title,
                                              const QString& label, const QString& initial) = 0;
    virtual std::optional<QString> pick_folder(QWidget* parent, const QString& title,
                                               const QString& start_folder) = 0;
    // A file to read (for_saving false) or to create; nullopt when the person cancels. Where
    // no file dialog is offered, the path is asked for as text.
    virtual std::optional<QString> pick_file(QWidget* parent, const QString& title,
                                             const QString& start_path, bool for_saving) {
        (void)for_saving;
        return text_input(parent, title, QStringLiteral("مسار الملف:"), start_path);
    }
    virtual void open_url(const QUrl& url) = 0;
    // Runs one of the program's own modal dialogs and returns its result code
    // (QDialog::Accepted or QDialog::Rejected).
    virtual int exec_dialog(QDialog* dialog) = 0;
};

}  // namespace ui
