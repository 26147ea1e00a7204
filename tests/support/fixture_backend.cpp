/*
 * Answers backend requests from volumes and disk images that a test has registered. Enumeration
 * and partition lookup build their records from the same list of volumes, so both describe one
 * machine, and raw reads go to the image stored under the disk's number. Fields set by the test
 * take precedence over the volumes. Launches start nothing: they are noted in a list, or fail with
 * the text the test chose.
 */
#include "tests/support/fixture_backend.h"

#include "platform/error.h"

namespace testing_support {

namespace {

void check_start(const QString& failure) {
    if (!failure.isEmpty()) {
        throw platform::Error(failure);
    }
}

}  // namespace

void FixtureBackend::add_volume(const Volume& volume, const QString& image_path) {
    volumes_.append(volume);
    // Images are kept by disk number, so a second image for the same number replaces the first. A
    // volume without an image is still enumerated.
    if (!image_path.isEmpty()) {
        disk_images_.insert(volume.disk_number, image_path);
    }
}

platform::VolumeRecord FixtureBackend::volume_record(const Volume& v) {
    platform::VolumeRecord r;
    r.drive = v.root;
    r.label = QStringLiteral("FIXTURE");
    r.file_system = v.file_system;
    r.size = v.size;
    r.free = v.free;
    r.health = QStringLiteral("Healthy");
    // For "Removable" the record says it has no disk, and its disk number and bus type keep their
    // defaults.
    r.has_disk = v.bus_type != QLatin1String("Removable");
    if (r.has_disk) {
        r.disk_number = v.disk_number;
        r.bus_type = platform::parse_bus_type(v.bus_type);
    }
    r.friendly_name = v.model;
    return r;
}

QList<platform::VolumeRecord> FixtureBackend::enumerate_usb_volumes(int timeout_seconds) {
    // The time-out comes before a set result, and a set result before the volumes. A result set to
    // an empty list still counts and reports no volumes.
    if (enumeration_times_out) {
        throw platform::Error(
            QStringLiteral("PowerShell command timed out after %1 seconds.").arg(timeout_seconds));
    }
    if (enumeration_result) {
        return *enumeration_result;
    }
    QList<platform::VolumeRecord> records;
    for (const Volume& v : volumes_) {
        records.append(volume_record(v));
    }
    return records;
}

platform::PartitionLookupResult FixtureBackend::partition_lookup(const QString& letter, int) {
    if (partition_results.contains(letter)) {
        return partition_results.value(letter);
    }
    for (const Volume& v : volumes_) {
        // The letter must equal the volume's root exactly, and the first match wins.
        if (v.root == letter) {
            platform::PartitionInfo info;
            info.disk_number = v.disk_number;
            info.offset = v.offset;
            info.size = v.size;
            info.file_system = v.file_system;
            info.model = v.model;
            info.bus_type = platform::parse_bus_type(v.bus_type);
            info.is_boot = v.is_boot;
            info.is_system = v.is_system;
            return platform::PartitionLookupResult::found(info);
        }
    }
    // As the partition script fails for a letter without a partition.
    return platform::PartitionLookupResult::failed(
        platform::PartitionLookupError::ToolFailed, QString(), 1,
        QStringLiteral("No partition for drive ") + letter);
}

std::unique_ptr<fat32::RawDiskReader> FixtureBackend::open_physical_disk(int disk_number) {
    const auto it = disk_images_.constFind(disk_number);
    if (it == disk_images_.constEnd()) {
        throw fat32::DiskError("Disk " + std::to_string(disk_number) + " is not attached.");
    }
    return fat32::open_image_file(it.value().toStdString());
}

QStringList FixtureBackend::tool_names(const QStringList& windows_names) const {
    return windows_names;
}

void FixtureBackend::launch_elevated(const QString& executable) {
    // The check throws before the launch is noted, so a failed start leaves no entry in started.
    check_start(start_failure);
    started << QStringLiteral("elevated ") + executable;
}

void FixtureBackend::open_disk_management() {
    check_start(start_failure);
    started << QStringLiteral("diskmgmt");
}

void FixtureBackend::open_disk_list_window() {
    check_start(start_failure);
    started << QStringLiteral("disklist");
}

}  // namespace testing_support
