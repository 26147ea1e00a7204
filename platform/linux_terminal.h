#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

// Finds a program by name; returns its full path or empty.
using ProgramFinder = std::function<QString(const QString& name)>;

// A program and its argument list, started without a shell.
struct ProgramCall {
    QString program;
    QStringList arguments;
};

// The terminal emulators tried, in order of preference.
QStringList terminal_names();

// The call that opens the first terminal found and runs command (program and arguments) in
// it, in working_directory where the terminal has an option for it (the others inherit the
// working directory of the starting process). None when no terminal is installed.
std::optional<ProgramCall> terminal_call(const QStringList& command,
                                         const QString& working_directory,
                                         const ProgramFinder& find);

// POSIX shell quoting of one word, for terminals that take the command as one text.
QString shell_quoted(const QString& word);

}  // namespace platform
