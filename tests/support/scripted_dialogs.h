#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

#include "ui/user_dialogs.h"

namespace testing_support {

// Records every box the window shows and answers as the test told it to.
class ScriptedDialogs : public ui::UserDialogs {
  public:
    struct Shown {
        QString kind;  // "warning", "information", "question", "text", "folder", "url", "dialog"
        QString title;
        QString text;               // for a dialog: the text of its first text view, if any
        bool warning_icon = false;  // a question asked in a warning box
    };

    QList<Shown> shown;
    QQueue<bool> question_answers;                  // empty: the default button
    QQueue<std::optional<QString>> folder_answers;  // empty: cancel
    QQueue<std::optional<QString>> text_answers;    // empty: cancel
    // What the person does in the next dialogs, in order (press buttons, type); the dialog's
    // result afterwards is returned. Empty: the dialog is closed, as by its close button.
    QQueue<std::function<void(QDialog*)>> dialog_actions;

    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text,
                  bool default_yes) override;
    bool warning_question(QWidget* parent, const QString& title, const QString& text,
                          bool default_yes) override;
    std::optional<QString> text_input(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) override;
    std::optional<QString> pick_folder(QWidget* parent, const QString& title,
                                       const QString& start_folder) override;
    void open_url(const QUrl& url) override;
    int exec_dialog(QDialog* dialog) override;

    // The texts of the boxes of one kind, in order.
    QStringList texts(const QString& kind) const;
};

}  // namespace testing_support
