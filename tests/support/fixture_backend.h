#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/backend.h"

namespace testing_support {

// A machine made of temp folders (the mounted volumes) and image files (the disks), answering
// every request in the same shape as the real backends.
class FixtureBackend : public platform::Backend {
  public:
    struct Volume {
        QString root;  // the folder that stands for the mounted volume; also its Drive
        QString file_system = QStringLiteral("FAT32");
        QString model = QStringLiteral("Fixture Stick");
        QString bus_type = QStringLiteral("USB");
        int disk_number = 1;
        QString serial = QString();  // empty: "FIXTURE-<disk number>"
        qint64 offset = 0;
        qint64 size = 64 * 1024 * 1024;
        qint64 free = 32 * 1024 * 1024;
        bool is_boot = false;
        bool is_system = false;
    };

    // Adds a volume; its disk is read from image_path when given.
    void add_volume(const Volume& volume, const QString& image_path = QString());

    bool admin = true;
    // What name() answers: the messages above the backend follow it ("linux", "windows").
    QString backend_name = QStringLiteral("fixture");
    // When set, the enumeration answers these instead of the volumes' records.
    std::optional<QList<platform::VolumeRecord>> enumeration_result;
    bool enumeration_times_out = false;
    // When set for a letter, the partition lookup answers this.
    QMap<QString, platform::PartitionLookupResult> partition_results;
    // What was started: "elevated <path>", "diskmgmt", "disklist".
    QStringList started;
    // When set, starting a program fails with this text.
    QString start_failure;

    QString name() const override { return backend_name; }
    bool is_admin() override { return admin; }
    QList<platform::VolumeRecord> enumerate_usb_volumes(int timeout_seconds) override;
    platform::PartitionLookupResult partition_lookup(const QString& letter,
                                                     int timeout_seconds) override;
    std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) override;
    QString volume_root(const QString& drive) const override { return drive; }
    QStringList tool_names(const QStringList& windows_names) const override;
    bool tools_on_search_path() const override { return false; }
    void launch_elevated(const QString& executable) override;
    void open_disk_management() override;
    void open_disk_list_window() override;

    // --- Disks ---
    // The disks, built from the volumes (one per disk number, in the order the volumes were
    // added; bus, flags, model, size and serial from its first volume); disks_override
    // answers instead when set (disks without volumes, offline, read-only, no medium).
    std::optional<platform::DiskList> disks_override;
    // When set, reading the disks fails with this text.
    QString disks_failure;
    platform::DiskList disk_list() const;
    // Called by each change right before it checks the identity (a swap under the act).
    std::function<void()> before_change;
    // What each change answers after the identity check passes; unset: success (the drive
    // letter with "Assigned X: to Disk N Partition 1").
    std::optional<platform::DiskOutcome> drive_letter_result;
    std::optional<platform::DiskOutcome> set_disk_result;
    // What the changes were asked, "letter|online|readonly N SERIAL", once the identity
    // check passed; a refused change is not listed.
    QStringList repairs;
    platform::DiskList usb_disks(int timeout_seconds) override;
    std::optional<platform::DiskRecord> disk(int disk_number, int timeout_seconds) override;
    platform::DiskOutcome assign_drive_letter(const platform::DiskIdentity& disk,
                                              int timeout_seconds) override;
    platform::DiskOutcome set_disk_online(const platform::DiskIdentity& disk,
                                          int timeout_seconds) override;
    platform::DiskOutcome clear_disk_read_only(const platform::DiskIdentity& disk,
                                               int timeout_seconds) override;

    // --- Formatting and secure erase ---
    // Answers a run on the worker's thread after the identity check; unset: success.
    std::function<platform::DiskOutcome(const platform::FormatRequest&,
                                        const platform::FormatWatch&)>
        format_run;
    bool format_progress = false;
    // The runs asked for, in order, refused ones included.
    QList<platform::FormatRequest> format_requests() const;
    platform::DiskOutcome format_usb_disk(const platform::FormatRequest& request,
                                          const platform::FormatWatch& watch) override;
    bool format_reports_progress(platform::FormatMode) const override { return format_progress; }

    // --- Malware scans ---
    // The scanner behind the malware scans: a real backend (LinuxBackend with ClamAV, or
    // WindowsBackend against a stand-in powershell). None: no scanner is installed.
    std::shared_ptr<platform::Backend> malware_scanner;
    QString malware_scanner_name() const override;
    QString malware_scanner_problem() override;
    platform::MalwareScanRun run_malware_scan(const platform::MalwareScan& scan,
                                              int timeout_seconds) override;

    // --- Health report and update check ---

    // The health report's answer, or its failure (a time-out) when set; the update check
    // makes a real request to the address.
    platform::PsResult health_result;
    QString health_failure;
    platform::PsResult usb_health_report(int timeout_seconds) override;
    platform::PsResult fetch_update_info(const QString& address, int request_timeout_seconds,
                                         int run_timeout_seconds, int limit_bytes) override;

    // The enumeration's record of a volume.
    static platform::VolumeRecord volume_record(const Volume& volume);

  private:
    // Safety: refused unless the identity's disk is still a safe USB disk with that identity.
    std::optional<platform::DiskOutcome> refuse_changed(const platform::DiskIdentity& disk) const;
    mutable QMutex format_mutex_;
    QList<platform::FormatRequest> format_requests_;
    QList<Volume> volumes_;
    QMap<int, QString> disk_images_;
};

}  // namespace testing_support
