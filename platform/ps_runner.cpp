/*
 * Starts a program, waits for it and returns its exit code with both output streams as text.
 * run_process does this for any program; the two run_ps functions choose a PowerShell executable,
 * put the UTF-8 preamble before the script and pass the rest on. They differ in their search for
 * PowerShell, their switches and whether the output is trimmed. Failure to start and time-outs
 * leave as exceptions, while a script that fails comes back as an ordinary result.
 */
#include "platform/ps_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/error.h"
#include "platform/process_wait.h"
#include "platform/windows_folder.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

// CR LF must be replaced before lone CR; the other way round, each Windows line end would become
// two line feeds.
QString decode_output(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString utf8_output_preamble() {
    // A console that cannot take the setting leaves the script to run as it would have.
    return QStringLiteral(
        "try { [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false } catch { }; "
        "$OutputEncoding = New-Object System.Text.UTF8Encoding $false\n");
}

PsResult run_process(const QString& program, const QStringList& arguments, int timeout_seconds,
                     const QString& timeout_label) {
    QProcess process;
#ifdef Q_OS_WIN
    // No console window flashes up for a hidden script.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    process.setProgram(program);
    process.setArguments(arguments);
    // The child gets an empty input, so a program that tries to read from it meets the end at once
    // instead of waiting for someone to type.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Waits without limit for the start; the time-out counts only from wait_for_end on.
    if (!process.waitForStarted(-1)) {
        throw Error(process.errorString());
    }
    // Waits in short steps, so work that is asked to stop (the window closing) ends the
    // script at once instead of after it.
    if (!wait_for_end(process, timeout_seconds)) {
        // With a time-out of 0 or less wait_for_end has no deadline, so this is not reached. A
        // stop request passes through here as its own exception, not as an Error.
        throw Error(QStringLiteral("%1 command timed out after %2 seconds.")
                        .arg(timeout_label)
                        .arg(timeout_seconds));
    }
    PsResult result;
    // The exit code means nothing after a crash, so -1 stands in for it and callers that test for
    // zero see a failure.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = decode_output(process.readAllStandardOutput());
    result.err = decode_output(process.readAllStandardError());
    // A crashed process often leaves no error text; Qt's description then fills the gap, but text
    // the process did write is kept.
    if (process.exitStatus() == QProcess::CrashExit && result.err.isEmpty()) {
        result.err = process.errorString();
    }
    return result;
}

}  // namespace platform

namespace {

// findExecutable gives an empty string when it finds nothing, so empty candidates are expected
// here.
bool exists_on_disk(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool is_regular_file(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

}  // namespace

namespace engine_v220 {

// Takes the first candidate that exists, the Windows folder before PATH. When none does, it
// returns the bare program name, and the failure shows up as run_process's start error.
QString ps_exe() {
    const QStringList candidates = {
        platform::windows_path(platform::windows_folder(),
                               {QStringLiteral("System32"), QStringLiteral("WindowsPowerShell"),
                                QStringLiteral("v1.0"), QStringLiteral("powershell.exe")}),
        QStandardPaths::findExecutable(QStringLiteral("powershell.exe")),
        QStandardPaths::findExecutable(QStringLiteral("powershell")),
    };
    for (const QString& candidate : candidates) {
        if (exists_on_disk(candidate)) {
            return candidate;
        }
    }
    return QStringLiteral("powershell.exe");
}

platform::PsResult run_ps(const QString& script, int timeout_seconds) {
    const QStringList args = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                              QStringLiteral("Bypass"), QStringLiteral("-Command"),
                              platform::utf8_output_preamble() + script};
    return platform::run_process(ps_exe(), args, timeout_seconds, QStringLiteral("PowerShell"));
}

}  // namespace engine_v220

namespace legacy_engine {

// Stricter than ps_exe: a candidate must be a regular file, pwsh is accepted as a last choice, and
// finding nothing throws with the expected path in the message. Sysnative exists only for 32-bit
// processes on 64-bit Windows, whose view of System32 is redirected; it leads them to the 64-bit
// PowerShell.
QString find_powershell() {
    const QString root = platform::windows_folder();
    const QString expected = platform::windows_path(
        root, {QStringLiteral("System32"), QStringLiteral("WindowsPowerShell"),
               QStringLiteral("v1.0"), QStringLiteral("powershell.exe")});
    const QStringList candidates = {
        expected,
        platform::windows_path(root,
                               {QStringLiteral("Sysnative"), QStringLiteral("WindowsPowerShell"),
                                QStringLiteral("v1.0"), QStringLiteral("powershell.exe")}),
        QStandardPaths::findExecutable(QStringLiteral("powershell.exe")),
        QStandardPaths::findExecutable(QStringLiteral("powershell")),
        QStandardPaths::findExecutable(QStringLiteral("pwsh.exe")),
        QStandardPaths::findExecutable(QStringLiteral("pwsh")),
    };
    for (const QString& candidate : candidates) {
        if (is_regular_file(candidate)) {
            return candidate;
        }
    }
    throw platform::Error(
        QStringLiteral("PowerShell was not found. Expected Windows PowerShell at: ") + expected);
}

platform::PsResult run_ps(const QString& script, int timeout_seconds) {
    const QString program = find_powershell();
    // NoProfile keeps a user's profile from printing into the output, and NonInteractive makes a
    // prompt fail instead of waiting for an answer.
    const QStringList args = {QStringLiteral("-NoLogo"),
                              QStringLiteral("-NoProfile"),
                              QStringLiteral("-NonInteractive"),
                              QStringLiteral("-ExecutionPolicy"),
                              QStringLiteral("Bypass"),
                              QStringLiteral("-Command"),
                              platform::utf8_output_preamble() + script};
    platform::PsResult result =
        platform::run_process(program, args, timeout_seconds, QStringLiteral("PowerShell"));
    result.out = result.out.trimmed();
    result.err = result.err.trimmed();
    return result;
}

}  // namespace legacy_engine
