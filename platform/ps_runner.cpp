#include "platform/ps_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/error.h"
#include "platform/process_wait.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

QString decode_output(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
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
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        throw Error(process.errorString());
    }
    // Waits in short steps, so work that is asked to stop (the window closing) ends the
    // script at once instead of after it.
    if (!wait_for_end(process, timeout_seconds)) {
        throw Error(QStringLiteral("%1 command timed out after %2 seconds.")
                        .arg(timeout_label)
                        .arg(timeout_seconds));
    }
    PsResult result;
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = decode_output(process.readAllStandardOutput());
    result.err = decode_output(process.readAllStandardError());
    if (process.exitStatus() == QProcess::CrashExit && result.err.isEmpty()) {
        result.err = process.errorString();
    }
    return result;
}

}  // namespace platform

namespace {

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

QString env_value(const char* name) {
    return qEnvironmentVariable(name);
}

}  // namespace

namespace engine_v220 {

QString ps_exe() {
    const QStringList candidates = {
        QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"),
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
                              QStringLiteral("Bypass"), QStringLiteral("-Command"), script};
    return platform::run_process(ps_exe(), args, timeout_seconds, QStringLiteral("PowerShell"));
}

}  // namespace engine_v220

namespace legacy_engine {

namespace {

QString system_folder() {
    QString folder = env_value("SystemRoot");
    if (folder.isEmpty()) {
        folder = env_value("WINDIR");
    }
    if (folder.isEmpty()) {
        folder = QStringLiteral("C:\\Windows");
    }
    return folder;
}

// Windows paths keep backslashes; a POSIX folder (tests, Wine prefixes) keeps slashes.
QString join_path(const QString& folder, const QStringList& parts) {
    const QChar sep = folder.contains(QLatin1Char('/')) && !folder.contains(QLatin1Char('\\'))
                          ? QLatin1Char('/')
                          : QLatin1Char('\\');
    QString path = folder;
    for (const QString& part : parts) {
        if (!path.endsWith(sep)) {
            path += sep;
        }
        path += part;
    }
    return path;
}

}  // namespace

QString find_powershell() {
    const QString root = system_folder();
    const QString expected =
        join_path(root, {QStringLiteral("System32"), QStringLiteral("WindowsPowerShell"),
                         QStringLiteral("v1.0"), QStringLiteral("powershell.exe")});
    const QStringList candidates = {
        expected,
        join_path(root, {QStringLiteral("Sysnative"), QStringLiteral("WindowsPowerShell"),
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
    const QStringList args = {QStringLiteral("-NoLogo"),
                              QStringLiteral("-NoProfile"),
                              QStringLiteral("-NonInteractive"),
                              QStringLiteral("-ExecutionPolicy"),
                              QStringLiteral("Bypass"),
                              QStringLiteral("-Command"),
                              script};
    platform::PsResult result =
        platform::run_process(program, args, timeout_seconds, QStringLiteral("PowerShell"));
    result.out = result.out.trimmed();
    result.err = result.err.trimmed();
    return result;
}

}  // namespace legacy_engine
