/*
 * Stands in for the window's message boxes, so a test runs without a person. Each call first
 * appends what would be shown to one shared list, then takes its answer from the queue for that
 * kind of box. An empty queue gives a fixed answer instead of waiting.
 */
#include "tests/support/scripted_dialogs.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace testing_support {

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text) {
    shown.append({QStringLiteral("warning"), title, text});
}

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text) {
    shown.append({QStringLiteral("information"), title, text});
}

bool ScriptedDialogs::question(QWidget*, const QString& title, const QString& text,
                               bool default_yes) {
    shown.append({QStringLiteral("question"), title, text});
    // Each answer is used once; after the last one, questions get their default again.
    return question_answers.isEmpty() ? default_yes : question_answers.dequeue();
}

bool ScriptedDialogs::warning_question(QWidget* parent, const QString& title,
                                       const QString& text, bool default_yes) {
    // Through question(), so a test's own question hook sees this box too.
    const int before = shown.size();
    const bool answer = question(parent, title, text, default_yes);
    // An override of question() may answer without recording a box, and then there is no entry at
    // this index to mark.
    if (shown.size() > before) {
        shown[before].warning_icon = true;
    }
    return answer;
}

std::optional<QString> ScriptedDialogs::text_input(QWidget*, const QString& title,
                                                   const QString& label, const QString&) {
    shown.append({QStringLiteral("text"), title, label});
    // A queued nullopt cancels just as an empty queue does; the initial text is never taken as the
    // answer.
    return text_answers.isEmpty() ? std::nullopt : text_answers.dequeue();
}

std::optional<QString> ScriptedDialogs::pick_folder(QWidget*, const QString& title,
                                                    const QString& start_folder) {
    shown.append({QStringLiteral("folder"), title, start_folder});
    return folder_answers.isEmpty() ? std::nullopt : folder_answers.dequeue();
}

void ScriptedDialogs::open_url(const QUrl& url) {
    shown.append({QStringLiteral("url"), QString(), url.toString()});
}

int ScriptedDialogs::exec_dialog(QDialog* dialog) {
    QString text;
    // Read before any action runs, so the record holds the text as the dialog opened, not what the
    // action typed. A plain text view is preferred over a rich one.
    if (auto* plain = dialog->findChild<QPlainTextEdit*>()) {
        text = plain->toPlainText();
    } else if (auto* rich = dialog->findChild<QTextEdit*>()) {
        text = rich->toPlainText();
    }
    shown.append({QStringLiteral("dialog"), dialog->windowTitle(), text});
    // Set before the action, so the result stays Rejected unless the action accepts the dialog or
    // sets another one.
    dialog->setResult(QDialog::Rejected);
    if (!dialog_actions.isEmpty()) {
        dialog->show();
        // The action leaves the queue before it runs, so a second dialog opened from within it
        // takes the next action.
        dialog_actions.dequeue()(dialog);
    }
    dialog->hide();
    return dialog->result();
}

QStringList ScriptedDialogs::texts(const QString& kind) const {
    QStringList out;
    for (const Shown& s : shown) {
        if (s.kind == kind) {
            out << s.text;
        }
    }
    return out;
}

}  // namespace testing_support
