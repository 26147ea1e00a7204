#include "platform/linux_terminal.h"

namespace platform {

namespace {

// How each terminal is told to run a program with its arguments.
ProgramCall call_for(const QString& name, const QString& path, const QStringList& command,
                     const QString& dir) {
    ProgramCall call{path, {}};
    const bool has_dir = !dir.isEmpty();
    if (name == QLatin1String("gnome-terminal")) {
        if (has_dir) {
            call.arguments << QStringLiteral("--working-directory=") + dir;
        }
        call.arguments << QStringLiteral("--") << command;
    } else if (name == QLatin1String("konsole")) {
        if (has_dir) {
            call.arguments << QStringLiteral("--workdir") << dir;
        }
        call.arguments << QStringLiteral("-e") << command;
    } else if (name == QLatin1String("xfce4-terminal") || name == QLatin1String("mate-terminal")) {
        if (has_dir) {
            call.arguments << QStringLiteral("--working-directory=") + dir;
        }
        // -x runs the rest of the command line as it stands; -e would re-split one text.
        call.arguments << QStringLiteral("-x") << command;
    } else if (name == QLatin1String("lxterminal")) {
        if (has_dir) {
            call.arguments << QStringLiteral("--working-directory=") + dir;
        }
        // lxterminal joins everything after -e into one text and splits it again as a shell
        // would, so each word goes in quoted.
        QStringList words;
        for (const QString& word : command) {
            words << shell_quoted(word);
        }
        call.arguments << QStringLiteral("-e") << words.join(QLatin1Char(' '));
    } else {
        // x-terminal-emulator (Debian requires -e with program and arguments) and xterm.
        call.arguments << QStringLiteral("-e") << command;
    }
    return call;
}

}  // namespace

QStringList terminal_names() {
    return {QStringLiteral("x-terminal-emulator"),
            QStringLiteral("gnome-terminal"),
            QStringLiteral("konsole"),
            QStringLiteral("xfce4-terminal"),
            QStringLiteral("mate-terminal"),
            QStringLiteral("lxterminal"),
            QStringLiteral("xterm")};
}

std::optional<ProgramCall> terminal_call(const QStringList& command,
                                         const QString& working_directory,
                                         const ProgramFinder& find) {
    for (const QString& name : terminal_names()) {
        const QString path = find(name);
        if (!path.isEmpty()) {
            return call_for(name, path, command, working_directory);
        }
    }
    return std::nullopt;
}

QString shell_quoted(const QString& word) {
    QString quoted = word;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace platform
