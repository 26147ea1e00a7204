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

    // --- Disk safety and repairs ---
    platform::PsResult safe_usb_disk_number(int timeout_seconds) override;
    platform::PsResult usb_disk_number_for_model(const QString& friendly_name,
                                                 int timeout_seconds) override;
    // The disk requests answer from the volumes (disk number, model, bus, flags, size);
    // the repairs answer these when set, else success with no output.
    std::optional<platform::PsResult> diagnosis_result;
    std::optional<platform::PsResult> drive_letter_result;
    std::optional<platform::PsResult> set_disk_result;
    // When set, disk_identity answers this line.
    std::optional<QString> identity_line;
    // What the repairs were asked: "letter", "online N MODEL SIZE", "readonly N MODEL SIZE".
    QStringList repairs;
    platform::PsResult disk_identity(int disk_number, int timeout_seconds) override;
    platform::PsResult disk_diagnosis(int timeout_seconds) override;
    platform::PsResult assign_drive_letter(int timeout_seconds) override;
    platform::PsResult set_disk_online(int disk_number, const QString& model, qint64 size,
                                       int timeout_seconds) override;
    platform::PsResult clear_disk_read_only(int disk_number, const QString& model, qint64 size,
                                            int timeout_seconds) override;

    // --- Formatting and secure erase ---
    // What format_target answers for a disk number; without an entry, the disk of the
    // volumes with that number (serial "FIXTURE-<n>"), or exit code 1 when there is none.
    QMap<int, platform::PsResult> format_target_results;
    // Answers a run on the worker's thread; unset: exit code 0 and "DiskPart succeeded".
    std::function<platform::PsResult(const platform::FormatRequest&, const platform::FormatWatch&)>
        format_run;
    bool format_progress = false;
    // The runs asked for, in order.
    QList<platform::FormatRequest> format_requests() const;
    platform::PsResult format_target(int disk_number, int timeout_seconds) override;
    platform::PsResult format_usb_disk(const platform::FormatRequest& request,
                                       const platform::FormatWatch& watch) override;
    bool format_reports_progress(const QString&) const override { return format_progress; }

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
    mutable QMutex format_mutex_;
    QList<platform::FormatRequest> format_requests_;
    QList<Volume> volumes_;
    QMap<int, QString> disk_images_;
};

}  // namespace testing_support
