#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/backend.h"
#include "platform/clamav.h"
#include "platform/linux_format.h"
#include "platform/linux_system_facts.h"
#include "platform/linux_terminal.h"
#include "platform/ps_result.h"

namespace platform {

// Where the Linux backend meets the machine; the defaults are the machine itself, tests
// point them at fake trees and stand-in programs.
struct LinuxBackendSettings {
    QString system_root;                  // the folder standing for "/" in /sys, /proc and /dev
    QStringList program_path;             // folders searched for programs; empty: PATH
    std::optional<bool> running_as_root;  // stands in for the effective user id test
    // When set, the only disks a format may touch: disk number to the block device that
    // stands as a USB disk of that number (tests: loop devices over their own files).
    QMap<int, QString> usb_disks;
};

// Linux: lsblk, sysfs and /proc answer the requests (the disk requests as typed records, the
// enumeration and partition lookup in the Windows scripts' shape); disk n is /dev/sdX;
// outside tools run in a terminal emulator, through pkexec when not root.
class LinuxBackend : public Backend {
  public:
    explicit LinuxBackend(LinuxBackendSettings settings = LinuxBackendSettings());

    QString name() const override { return QStringLiteral("linux"); }
    bool is_admin() override;
    QList<VolumeRecord> enumerate_usb_volumes(int timeout_seconds) override;
    PartitionLookupResult partition_lookup(const QString& letter, int timeout_seconds) override;
    std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) override;
    QString volume_root(const QString& drive) const override;
    QStringList tool_names(const QStringList& windows_names) const override;
    bool tools_on_search_path() const override { return true; }
    void launch_elevated(const QString& executable) override;
    void open_disk_management() override;
    void open_disk_list_window() override;

    // The full path of a program on the search path, or empty.
    QString find_program(const QString& name) const;

    // lsblk's JSON for the backend's columns (falling back to MOUNTPOINT on util-linux
    // before 2.37); a non-zero exit code carries lsblk's error text.
    platform::PsResult run_lsblk(int timeout_seconds) const;
    // The same for other columns, with their fallback list.
    platform::PsResult run_lsblk(const QStringList& columns,
                                 const QStringList& columns_without_mountpoints,
                                 int timeout_seconds) const;

    // --- Disks ---
    platform::DiskList usb_disks(int timeout_seconds) override;
    std::optional<platform::DiskRecord> disk(int disk_number, int timeout_seconds) override;
    platform::DiskOutcome assign_drive_letter(const platform::DiskIdentity& disk,
                                              int timeout_seconds) override;
    platform::DiskOutcome set_disk_online(const platform::DiskIdentity& disk,
                                          int timeout_seconds) override;
    platform::DiskOutcome clear_disk_read_only(const platform::DiskIdentity& disk,
                                               int timeout_seconds) override;
    platform::DiskOutcome format_usb_disk(const FormatRequest& request,
                                          const FormatWatch& watch) override;
    bool format_reports_progress(platform::FormatMode mode) const override;
    // Disk n as it is now, for the safety and identity checks of a format.
    LinuxDiskFacts format_disk_facts(int disk_number, int timeout_seconds) const;

    // --- Malware scans ---
    QString malware_scanner_name() const override { return QStringLiteral("ClamAV"); }
    QString malware_scanner_problem() override;
    // Quick: the user's home folder; custom: the volume's mount point.
    platform::MalwareScanRun run_malware_scan(const platform::MalwareScan& scan,
                                              int timeout_seconds) override;
    // Where ClamAV is looked for.
    ClamAvSettings clamav;

    // --- Health report and update check ---

    platform::PsResult usb_health_report(int timeout_seconds) override;
    platform::PsResult fetch_update_info(const QString& address, int request_timeout_seconds,
                                         int run_timeout_seconds, int limit_bytes) override;

  private:
    // Disk n of the declared usb_disks as a record; none when not declared or not found.
    std::optional<platform::DiskRecord> declared_disk(int disk_number, int timeout_seconds) const;
    // What launch_elevated runs: the tool, behind pkexec when it needs the rights.
    QStringList elevated_command(const QString& executable, bool graphical);
    void start_detached(const ProgramCall& call, const QString& working_directory) const;
    ProgramCall in_terminal(const QStringList& command, const QString& working_directory) const;

    LinuxBackendSettings settings_;
    LinuxSystemFacts facts_;
};

// The error text when no terminal emulator is installed.
QString no_terminal_text();

}  // namespace platform
