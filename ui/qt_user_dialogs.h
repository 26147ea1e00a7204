/*
 * Declares the on-screen implementation of UserDialogs, which keeps no state of its own, so one
 * object can serve any number of parent windows.
 */
#pragma once

#include "ui/user_dialogs.h"

namespace ui {

// The real Qt dialogs.
class QtUserDialogs : public UserDialogs {
  public:
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool warning_question(QWidget* parent, const QString& title, const QString& text,
                          bool default_yes) override;
    bool question(QWidget* parent, const QString& title, const QString& text,
                  bool default_yes) override;
    // An empty optional means cancelled; an empty string is a confirmed blank entry.
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    std::optional<QString> pick_folder(QWidget* parent, const QString& title,
                                       const QString& start_folder) override;
    // for_saving picks the save dialog, which returns a taken name without asking about it.
    std::optional<QString> pick_file(QWidget* parent, const QString& title,
                                     const QString& start_path, bool for_saving) override;
    void open_url(const QUrl& url) override;
    // The caller keeps ownership of the dialog.
    int exec_dialog(QDialog* dialog) override;
};

}  // namespace ui
