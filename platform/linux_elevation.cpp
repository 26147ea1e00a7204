/*
 * Runs a second copy of the program as root through pkexec and waits for it to end.
 * current_elevation_request describes this process, elevation_command turns that into a command
 * line, and ensure_admin_linux runs it and reports the copy's exit code or that none ran. Display
 * settings travel as leading arguments, and the copy has to call take_forwarded_environment before
 * it creates its Qt application, which reads them when it opens the display. Windows builds start
 * nothing.
 */
#include "platform/linux_elevation.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace platform {

namespace {

// Written by elevation_command and matched by take_forwarded_environment, so both sides change
// together.
const QString kForwardPrefix = QStringLiteral("--zelm-env=");

bool elevation_turned_off() {
    const QByteArray off = qgetenv("ZELM_NO_ELEVATION");
    // Unset, empty and "0" leave elevation on; any other value, even "no", turns it off.
    if (!off.isEmpty() && off != "0") {
        return true;
    }
    // The offscreen platform draws nowhere a person could type a password.
    return qgetenv("QT_QPA_PLATFORM").startsWith("offscreen");
}

}  // namespace

QStringList display_environment_names() {
    return {QStringLiteral("DISPLAY"), QStringLiteral("XAUTHORITY"),
            QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XDG_RUNTIME_DIR"),
            QStringLiteral("QT_QPA_PLATFORM")};
}

QStringList elevation_command(const ElevationRequest& request) {
    // The program is empty when /proc/self/exe could not be resolved; pkexec would then have
    // nothing to start.
    if (request.is_root || elevation_turned_off() || request.program.isEmpty()) {
        return {};
    }
    const QString pkexec =
        QStandardPaths::findExecutable(QStringLiteral("pkexec"), request.search_path);
    if (pkexec.isEmpty()) {
        return {};
    }
    // The program itself goes right after pkexec, so that polkit asks with this program's
    // own action (matched by its path), not the generic one for any program.
    QStringList command = {pkexec, request.program};
    for (const QString& name : display_environment_names()) {
        const QString value = qEnvironmentVariable(name.toLatin1().constData());
        if (!value.isEmpty()) {
            command << kForwardPrefix + name + QLatin1Char('=') + value;
        }
    }
    // The program's own arguments come last, because the copy stops looking for settings at the
    // first argument without the prefix.
    command << request.arguments;
    return command;
}

ElevationResult ensure_admin_linux(const ElevationRequest& request) {
    ElevationResult result;
#ifndef Q_OS_WIN
    result.command = elevation_command(request);
    if (result.command.isEmpty()) {
        return result;
    }
    std::vector<std::string> storage;
    for (const QString& arg : result.command) {
        storage.push_back(QFile::encodeName(arg).toStdString());
    }
    // The pointers are taken only once storage is complete: a growing vector moves its strings,
    // and the text of a short string moves with it.
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The same terminal and environment: pkexec asks on the terminal when no agent runs,
    // and keeps DISPLAY and XAUTHORITY for actions that allow a window.
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, and it does not search PATH, so
    // argv[0] must already be the full path that was found.
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return result;
        }
    }
    // A copy ended by a signal still counts as having run, with the shell's numbering: signal 9
    // gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == 126 || code == 127) {
        return result;  // refused, dismissed, or no way to ask
    }
    result.elevated_copy_ran = true;
    result.exit_code = code;
#else
    Q_UNUSED(request);
#endif
    return result;
}

ElevationRequest current_elevation_request(int argc, char** argv) {
    ElevationRequest request;
#ifndef Q_OS_WIN
    // The effective user decides what the process may do, so this is tested and not the user who
    // started it.
    request.is_root = ::geteuid() == 0;
    request.program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
#endif
    for (int i = 1; i < argc; ++i) {
        request.arguments << QFile::decodeName(argv[i]);
    }
    return request;
}

void take_forwarded_environment(int& argc, char** argv) {
    const QStringList names = display_environment_names();
    int kept = 1;
    int i = 1;
    for (; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        if (!arg.startsWith(kForwardPrefix)) {
            break;
        }
        const QString setting = arg.mid(kForwardPrefix.size());
        const int eq = setting.indexOf(QLatin1Char('='));
        const QString name = setting.left(eq);
        // In "DISPLAY=:0" eq is 7. A missing "=" gives -1 and an empty name gives 0, and both are
        // passed over. Unknown names are not set, but they still leave argv.
        if (eq > 0 && names.contains(name)) {
            qputenv(name.toLatin1().constData(), QFile::encodeName(setting.mid(eq + 1)));
        }
    }
    for (; i < argc; ++i) {
        // Moves the rest down over the settings: a program name, two settings and one argument
        // (argc 4) become argc 2.
        argv[kept++] = argv[i];
    }
    argc = kept;
    // C promises a null pointer after the last argument; kept never exceeds the old argc, so the
    // slot exists.
    argv[argc] = nullptr;
}

}  // namespace platform
