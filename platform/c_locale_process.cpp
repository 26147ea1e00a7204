/*
 * Runs an external program to its end and collects its exit code and decoded output. Failing to
 * start or to finish in time is thrown, whereas a nonzero exit code or a crash comes back in the
 * result, so callers must check exit_code.
 */
#include "platform/c_locale_process.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/error.h"
#include "platform/process_wait.h"
#include "platform/ps_runner.h"

namespace platform {

platform::PsResult run_in_c_locale(const QString& program, const QStringList& arguments,
                                 int timeout_seconds) {
    const QString label = QFileInfo(program).fileName();
    QProcess process;
    // A copy of this process's environment, so LC_ALL changes for the child alone; it overrides
    // LANG and the other LC_ variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    // A child that asks for input reads end of file instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        throw platform::Error(
            QStringLiteral("%1 could not be started: %2").arg(label, process.errorString()));
    }
    if (!wait_for_end(process, timeout_seconds)) {
        throw platform::Error(
            QStringLiteral("%1 timed out after %2 seconds.").arg(label).arg(timeout_seconds));
    }
    platform::PsResult result;
    // exitCode() has no meaning after a crash, so -1 stands for it.
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = platform::decode_output(process.readAllStandardOutput());
    result.err = platform::decode_output(process.readAllStandardError());
    if (process.exitStatus() == QProcess::CrashExit && result.err.isEmpty()) {
        result.err = QStringLiteral("%1 ended abnormally: %2").arg(label, process.errorString());
    }
    return result;
}

}  // namespace platform
