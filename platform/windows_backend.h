#pragma once

#include "platform/backend.h"

namespace platform {

// Windows: every request is the program's PowerShell script, run by the runner its caller
// uses; raw reads go to \\.\PhysicalDriveN. Everything but the Win32 calls builds anywhere,
// so the script path can be exercised with a stand-in powershell on PATH.
class WindowsBackend : public Backend {
  public:
    QString name() const override { return QStringLiteral("windows"); }
    bool is_admin() override;
    QList<VolumeRecord> enumerate_usb_volumes(int timeout_seconds) override;
    PartitionLookupResult partition_lookup(const QString& letter, int timeout_seconds) override;
    std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) override;
    QString volume_root(const QString& drive) const override;
    QStringList tool_names(const QStringList& windows_names) const override;
    bool tools_on_search_path() const override { return false; }
    void launch_elevated(const QString& executable) override;
    void open_disk_management() override;
    void open_disk_list_window() override;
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
    bool format_reports_progress(platform::FormatMode) const override { return false; }

    // --- Malware scans ---
    QString malware_scanner_name() const override { return QStringLiteral("Defender"); }
    // Defender is part of Windows.
    QString malware_scanner_problem() override { return QString(); }
    platform::MalwareScanRun run_malware_scan(const platform::MalwareScan& scan,
                                              int timeout_seconds) override;

    // --- Health report and update check ---

    platform::PsResult usb_health_report(int timeout_seconds) override;
    platform::PsResult fetch_update_info(const QString& address, int request_timeout_seconds,
                                         int run_timeout_seconds, int limit_bytes) override;

  protected:
    // The enumeration and partition scripts' own answers, before they are read.
    virtual platform::PsResult run_enumeration_script(int timeout_seconds);
    virtual platform::PsResult run_partition_script(const QString& letter, int timeout_seconds);
    // Where the disk requests run their scripts: the engine runner.
    virtual platform::PsResult run_disk_script(const QString& script, int timeout_seconds);
};

}  // namespace platform
