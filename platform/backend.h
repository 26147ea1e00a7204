#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "fat32/raw_disk_reader.h"
#include "platform/disk_outcome.h"
#include "platform/disk_record.h"
#include "platform/format_request.h"
#include "platform/malware_scan.h"
#include "platform/partition_lookup.h"
#include "platform/ps_result.h"
#include "platform/volume_record.h"

namespace platform {

// Every request the program makes of the machine. The volume and disk requests answer typed
// records (platform/volume_record.h, platform/partition_lookup.h, platform/disk_record.h,
// platform/disk_outcome.h); the others that Windows answers through a PowerShell script
// return that script's result, and the other backends answer those in the same shape.
// Time-outs and start failures throw platform::Error.
class Backend {
  public:
    virtual ~Backend() = default;

    virtual QString name() const = 0;
    virtual bool is_admin() = 0;

    // The mounted volumes of USB disks, then those of other removable drives not yet listed,
    // sorted by drive, one record per drive. Throws platform::Error when they cannot be read.
    virtual QList<platform::VolumeRecord> enumerate_usb_volumes(int timeout_seconds) = 0;

    // The partition behind a drive letter ("E"; on Linux a mount point), or why there is
    // none. The safety test is the caller's.
    virtual platform::PartitionLookupResult partition_lookup(const QString& letter,
                                                             int timeout_seconds) = 0;

    // Read-only access to physical disk n. Throws fat32::DiskError with the system's reason.
    virtual std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) = 0;

    // The root folder of a volume from its Drive value ("E:" gives "E:\"); empty when the
    // drive is empty.
    virtual QString volume_root(const QString& drive) const = 0;

    // File names under which a tool may be found, most preferred first, and whether the
    // executable search path is searched after the program's own folder tree.
    virtual QStringList tool_names(const QStringList& windows_names) const = 0;
    virtual bool tools_on_search_path() const = 0;

    // Starting outside programs; none is waited for. Each throws platform::Error with a
    // clear reason when the program cannot be started.
    virtual void launch_elevated(const QString& executable) = 0;
    virtual void open_disk_management() = 0;
    virtual void open_disk_list_window() = 0;
    // --- Disks: safety, repairs, formatting ---
    // A disk is safe to change when it is on the USB bus and is neither the boot nor a
    // system disk (DiskRecord::is_safe_usb). Reading requests throw platform::Error with the
    // system's reason when the disks cannot be read; requests that change a disk answer a
    // DiskOutcome and throw only on a time-out or a start failure.
    //
    // Every USB disk with its partitions, in the system's order, those without a medium,
    // offline or read-only included.
    virtual platform::DiskList usb_disks(int timeout_seconds) = 0;
    // Disk n as it is now (any bus); none when there is no such disk.
    virtual std::optional<platform::DiskRecord> disk(int disk_number, int timeout_seconds) = 0;
    // Each change first reads the disk once more and refuses (DiskError::Safety) unless it
    // is still a safe USB disk with the given identity.
    // Gives the first letterless data partition of the disk a drive letter (Linux: a mount
    // point); on success output is "Assigned X: to Disk N Partition P".
    virtual platform::DiskOutcome assign_drive_letter(const platform::DiskIdentity& disk,
                                                      int timeout_seconds) = 0;
    virtual platform::DiskOutcome set_disk_online(const platform::DiskIdentity& disk,
                                                  int timeout_seconds) = 0;
    virtual platform::DiskOutcome clear_disk_read_only(const platform::DiskIdentity& disk,
                                                       int timeout_seconds) = 0;
    // Wipes the disk into one GPT partition of the Windows basic data type holding exFAT
    // "ZELM" (quick, full or secure).
    virtual platform::DiskOutcome format_usb_disk(const FormatRequest& request,
                                                  const FormatWatch& watch) = 0;
    // Whether a run of this mode reports progress and can be cancelled through the watch.
    virtual bool format_reports_progress(platform::FormatMode mode) const = 0;

    // --- Malware scans ---
    // The scanner's name as the Scan page shows it ("Defender", "ClamAV").
    virtual QString malware_scanner_name() const = 0;
    // Empty when a scan can start; otherwise the warning that tells the user what to install
    // or update first.
    virtual QString malware_scanner_problem() = 0;
    // Runs the scan and waits for it, then reads what it detected. Throws platform::Error
    // when the scanner cannot be started or runs past timeout_seconds.
    virtual platform::MalwareScanRun run_malware_scan(const platform::MalwareScan& scan,
                                                      int timeout_seconds) = 0;

    // --- Health report and update check ---

    // A property list per USB disk, then one table of their partitions, as plain text (the
    // Windows report's property and column names and value forms); output and error as
    // printed.
    virtual platform::PsResult usb_health_report(int timeout_seconds) = 0;
    // One GET of the update information at address: exit code 0 with the reply's JSON in the
    // output, or non-zero with the reason in the error. A reply longer than limit_bytes may be
    // cut a byte past the limit, so the reader still sees that it was too long.
    virtual platform::PsResult fetch_update_info(const QString& address,
                                                 int request_timeout_seconds,
                                                 int run_timeout_seconds, int limit_bytes) = 0;
};

}  // namespace platform
