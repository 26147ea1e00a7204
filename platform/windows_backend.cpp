/*
 * Serves the program's Windows requests by running PowerShell scripts or starting programs. A
 * volume query runs its script and hands the result to a JSON reader; the script step is a virtual
 * method, so a subclass can supply the answer instead. The requests that open a window or start an
 * elevated program go through start_detached, which does not wait and throws when the program
 * cannot be started.
 */
#include "platform/windows_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform/admin_rights.h"
#include "platform/error.h"
#include "platform/powershell_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_folder.h"
#include "platform/windows_process_flags.h"
#include "platform/windows_volume_json.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

namespace {

// Starts a program without waiting; a refusal becomes a clear error.
void start_detached(const QString& program, const QStringList& args, bool console_window) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
#ifdef Q_OS_WIN
    // Qt calls this inside startDetached, just before the process is created. The flags Qt has
    // already set are passed in, and the answer of detached_creation replaces both fields.
    process.setCreateProcessArgumentsModifier(
        [console_window](QProcess::CreateProcessArguments* a) {
            const ProcessCreation chosen = detached_creation(
                {std::uint32_t(a->flags), std::uint32_t(a->startupInfo->dwFlags)}, console_window);
            a->flags = DWORD(chosen.creation_flags);
            a->startupInfo->dwFlags = DWORD(chosen.startup_flags);
        });
#else
    Q_UNUSED(console_window);
#endif
    // Only a failure to start shows here; the program's later errors and exit code do not.
    if (!process.startDetached()) {
        throw platform::Error(QStringLiteral("تعذر تشغيل البرنامج: %1\n%2")
                                  .arg(QDir::toNativeSeparators(program), process.errorString()));
    }
}

}  // namespace

bool WindowsBackend::is_admin() {
    return legacy_engine::is_admin();
}

QList<VolumeRecord> WindowsBackend::enumerate_usb_volumes(int timeout_seconds) {
    return volume_records_from_json(run_enumeration_script(timeout_seconds));
}

PartitionLookupResult WindowsBackend::partition_lookup(const QString& letter,
                                                       int timeout_seconds) {
    return partition_lookup_from_json(run_partition_script(letter, timeout_seconds));
}

platform::PsResult WindowsBackend::run_enumeration_script(int timeout_seconds) {
    return legacy_engine::run_ps(platform::scripts::enumeration_script(), timeout_seconds);
}

platform::PsResult WindowsBackend::run_partition_script(const QString& letter,
                                                        int timeout_seconds) {
    // This goes through engine_v220, whereas the enumeration script goes through legacy_engine.
    return engine_v220::run_ps(platform::scripts::partition_lookup_script(letter), timeout_seconds);
}

std::unique_ptr<fat32::RawDiskReader> WindowsBackend::open_physical_disk(int disk_number) {
    return fat32::open_physical_drive(disk_number);
}

QString WindowsBackend::volume_root(const QString& drive) const {
    if (drive.isEmpty()) {
        return QString();
    }
    // The backslash matters: "E:" alone means the current folder on that drive, "E:\" its root.
    return drive + QLatin1Char('\\');
}

QStringList WindowsBackend::tool_names(const QStringList& windows_names) const {
    return windows_names;
}

void WindowsBackend::launch_elevated(const QString& executable) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(executable).absolutePath());
    const QString command = platform::scripts::start_process_elevated_command(
        QDir::toNativeSeparators(executable), folder);
    // The program started directly is PowerShell, which then asks for elevation, so a refused
    // prompt raises no error here. -NoProfile keeps the user's profile scripts from running first.
    start_detached(engine_v220::ps_exe(),
                   {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), command}, false);
}

void WindowsBackend::open_disk_management() {
    const QStringList command = disk_management_command();
    // The first entry is the program and the rest its arguments, so the list must not be empty.
    start_detached(command.first(), command.mid(1), false);
}

void WindowsBackend::open_disk_list_window() {
    // -NoExit keeps the window open after the command, so the list can be read.
    start_detached(engine_v220::ps_exe(),
                   {QStringLiteral("-NoExit"), QStringLiteral("-Command"),
                    platform::scripts::disk_list_command()},
                   true);
}

}  // namespace platform
