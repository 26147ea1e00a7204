/*
 * Answers the volume and partition requests from lsblk's JSON and starts outside tools on the
 * desktop. Both lsblk requests go through read_devices, which turns a failed run or unreadable
 * output into a reason; enumeration throws it, while the partition lookup returns it as a typed
 * result. Launches build a command, wrap it in a terminal emulator unless the tool has its own
 * window, and end in start_detached. Programs are looked up through find_program, so the search
 * path in the settings applies to them too.
 */
#include "platform/linux_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <utility>

#include "platform/c_locale_process.h"
#include "platform/error.h"
#include "platform/linux_naming.h"
#include "platform/linux_partition_info.h"
#include "platform/linux_usb_volumes.h"
#include "platform/lsblk_parser.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace platform {

namespace {

QStringList lsblk_arguments(const QStringList& columns) {
    return {QStringLiteral("--json"), QStringLiteral("--bytes"), QStringLiteral("--output"),
            columns.join(QLatin1Char(','))};
}

// The devices, or why lsblk gave none: its own failure (exit code and error text) or output
// that is not its JSON.
struct LsblkDevices {
    QList<LsblkDevice> devices;
    int exit_code = 0;
    QString reason;
    bool ok = false;
};

// A failed run keeps its non-zero exit code, while unreadable JSON leaves it at 0;
// partition_lookup tells the two apart by that. The error thrown when lsblk is not installed
// passes through to the caller.
LsblkDevices read_devices(const LinuxBackend& backend, int timeout_seconds) {
    LsblkDevices read;
    const platform::PsResult run = backend.run_lsblk(timeout_seconds);
    if (run.exit_code != 0) {
        read.exit_code = run.exit_code;
        read.reason = run.err.trimmed();
        if (read.reason.isEmpty()) {
            read.reason = QStringLiteral("lsblk ended with exit code %1.").arg(run.exit_code);
        }
        return read;
    }
    LsblkParse parse = parse_lsblk_json(run.out.toUtf8());
    if (!parse.ok()) {
        read.reason = parse.error;
        return read;
    }
    read.devices = std::move(parse.devices);
    read.ok = true;
    return read;
}

}  // namespace

QString no_terminal_text() {
    return QStringLiteral(
               "لم يتم العثور على نافذة طرفية لتشغيل الأداة.\n"
               "No terminal emulator was found to run the tool (tried: %1).")
        .arg(terminal_names().join(QStringLiteral(", ")));
}

// facts_ reads the member settings_, since the parameter has already been moved from. This relies
// on settings_ being declared before facts_ in the class.
LinuxBackend::LinuxBackend(LinuxBackendSettings settings)
    : settings_(std::move(settings)), facts_(settings_.system_root) {}

bool LinuxBackend::is_admin() {
    if (settings_.running_as_root) {
        return *settings_.running_as_root;
    }
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() == 0;
#endif
}

QString LinuxBackend::find_program(const QString& name) const {
    // An empty program_path makes Qt search PATH instead.
    return QStandardPaths::findExecutable(name, settings_.program_path);
}

platform::PsResult LinuxBackend::run_lsblk(int timeout_seconds) const {
    return run_lsblk(lsblk_columns(), lsblk_columns_without_mountpoints(), timeout_seconds);
}

platform::PsResult LinuxBackend::run_lsblk(const QStringList& columns,
                                           const QStringList& columns_without_mountpoints,
                                           int timeout_seconds) const {
    const QString lsblk = find_program(QStringLiteral("lsblk"));
    if (lsblk.isEmpty()) {
        throw platform::Error(
            QStringLiteral("lsblk could not be started: it is not installed "
                           "(Debian package util-linux)."));
    }
    platform::PsResult result = run_in_c_locale(lsblk, lsblk_arguments(columns), timeout_seconds);
    // The match on English error text works because lsblk runs in the C locale; a translated
    // message would not trigger the second run. Each run is given the full timeout_seconds, so a
    // fallback can take longer than one time-out.
    if (result.exit_code != 0 && result.err.contains(QLatin1String("unknown column"))) {
        result =
            run_in_c_locale(lsblk, lsblk_arguments(columns_without_mountpoints), timeout_seconds);
    }
    return result;
}

QList<VolumeRecord> LinuxBackend::enumerate_usb_volumes(int timeout_seconds) {
    const LsblkDevices read = read_devices(*this, timeout_seconds);
    if (!read.ok) {
        throw platform::Error(read.reason);
    }
    return usb_volume_records(read.devices);
}

PartitionLookupResult LinuxBackend::partition_lookup(const QString& letter, int timeout_seconds) {
    const LsblkDevices read = read_devices(*this, timeout_seconds);
    if (read.ok) {
        return partition_lookup_result(read.devices, letter, facts_);
    }
    if (read.exit_code != 0) {
        return PartitionLookupResult::failed(PartitionLookupError::ToolFailed,
                                             QStringLiteral("lsblk"), read.exit_code, read.reason);
    }
    return PartitionLookupResult::failed(PartitionLookupError::Unreadable, read.reason);
}

// The device path goes through facts_, so with a system_root set the disk is opened under that
// folder and not under the machine's own /dev.
std::unique_ptr<fat32::RawDiskReader> LinuxBackend::open_physical_disk(int disk_number) {
    const QString name = disk_name_for_number(disk_number);
    if (name.isEmpty()) {
        throw fat32::DiskError("There is no disk number " + std::to_string(disk_number) + ".");
    }
    return fat32::open_block_device(
        facts_.path(QStringLiteral("/dev/") + name).toLocal8Bit().toStdString());
}

QString LinuxBackend::volume_root(const QString& drive) const {
    return drive;
}

// Offers each name as given and then without its .exe ending, so "tool.exe" yields "tool.exe" and
// "tool". Names already in the list are skipped, so a plain "tool" appears once, and a bare ".exe"
// adds no empty name.
QStringList LinuxBackend::tool_names(const QStringList& windows_names) const {
    QStringList names;
    for (const QString& name : windows_names) {
        QString bare = name;
        if (bare.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
            bare.chop(4);
        }
        for (const QString& candidate : {name, bare}) {
            if (!candidate.isEmpty() && !names.contains(candidate)) {
                names << candidate;
            }
        }
    }
    return names;
}

// Builds the argument list for a tool that needs root. As root, or without pkexec, it is the
// executable alone. Otherwise a windowed tool /opt/t/x on display :0 becomes pkexec, env,
// --chdir=/opt/t, DISPLAY=:0, /opt/t/x.
QStringList LinuxBackend::elevated_command(const QString& executable, bool graphical) {
    const QString folder = QFileInfo(executable).absolutePath();
    if (is_admin()) {
        return {executable};
    }
    const QString pkexec = find_program(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        return {executable};  // the tool itself then says that it lacks the rights
    }
    // pkexec starts in root's home folder with a bare environment: env puts back the tool's
    // folder and, for a window, the display to draw on.
    const QString env = find_program(QStringLiteral("env"));
    // Without env the tool still gets its rights, but neither its folder nor the display
    // variables.
    if (env.isEmpty()) {
        return {pkexec, executable};
    }
    // env expects its options first, then the assignments, then the program, so --chdir goes in
    // here and the executable is appended last.
    QStringList command = {pkexec, env, QStringLiteral("--chdir=") + folder};
    if (graphical) {
        for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
            const QString value = qEnvironmentVariable(name);
            // An unset variable is left out, because passing it on empty would define it for the
            // tool.
            if (!value.isEmpty()) {
                command << QString::fromLatin1(name) + QLatin1Char('=') + value;
            }
        }
    }
    command << executable;
    return command;
}

// Reports a failure to start and nothing later: the program runs on by itself and its exit code is
// not seen. An empty working directory leaves this process's own in force.
void LinuxBackend::start_detached(const ProgramCall& call, const QString& working_directory) const {
    QProcess process;
    process.setProgram(call.program);
    process.setArguments(call.arguments);
    if (!working_directory.isEmpty()) {
        process.setWorkingDirectory(working_directory);
    }
    if (!process.startDetached()) {
        throw platform::Error(
            QStringLiteral("تعذر تشغيل البرنامج: %1\n%2").arg(call.program, process.errorString()));
    }
}

// find_program is passed in as the lookup so that terminals are sought on the same search path as
// the tools. Throws when no terminal call can be built.
ProgramCall LinuxBackend::in_terminal(const QStringList& command,
                                      const QString& working_directory) const {
    const std::optional<ProgramCall> call = terminal_call(
        command, working_directory, [this](const QString& name) { return find_program(name); });
    if (!call) {
        throw platform::Error(no_terminal_text());
    }
    return *call;
}

void LinuxBackend::launch_elevated(const QString& executable) {
    const QFileInfo info(executable);
    const QString folder = info.absolutePath();
    // The file name decides: a name that begins with qphotorec opens its own window, and any other
    // tool, photorec included, gets a terminal.
    const bool graphical =
        info.fileName().startsWith(QLatin1String("qphotorec"), Qt::CaseInsensitive);
    const QStringList command = elevated_command(info.absoluteFilePath(), graphical);
    // The folder is given to the started process here as well as to env, because a command without
    // env depends on the process's working directory.
    if (graphical) {
        start_detached(ProgramCall{command.first(), command.mid(1)}, folder);
        return;
    }
    start_detached(in_terminal(command, folder), folder);
}

void LinuxBackend::open_disk_management() {
    const QString disks = find_program(QStringLiteral("gnome-disks"));
    if (disks.isEmpty()) {
        throw platform::Error(QStringLiteral("GNOME Disks غير مثبت."));
    }
    start_detached(ProgramCall{disks, {}}, QString());
}

void LinuxBackend::open_disk_list_window() {
    QString shell = find_program(QStringLiteral("sh"));
    if (shell.isEmpty()) {
        shell = QStringLiteral("/bin/sh");
    }
    // A constant command: the list, then an interactive shell that keeps the window open.
    const QStringList command = {
        shell, QStringLiteral("-c"),
        QStringLiteral("lsblk -o NAME,MODEL,TRAN,STATE,PTTYPE,SIZE; exec \"${SHELL:-sh}\"")};
    start_detached(in_terminal(command, QString()), QString());
}

}  // namespace platform
