/*
 * Builds the list of mounted volumes on USB and other removable disks from lsblk's devices. Two
 * passes over the same devices collect the records, USB first, and a sort followed by a removal of
 * neighbours with equal drives leaves one record per mount point. The pass order matters, because
 * it decides which record survives when two share a drive.
 */
#include "platform/linux_usb_volumes.h"

#include <QSet>
#include <algorithm>

#include "platform/linux_naming.h"

namespace platform {

namespace {

// A whole disk counts too, for a stick formatted without a partition table.
bool is_volume(const LsblkDevice& d) {
    return d.type == QLatin1String("part") || d.type == QLatin1String("disk");
}

// Windows reports the file system's size and free space, not the partition's.
VolumeRecord record(const LsblkDevice& volume, const LsblkDevice& disk, bool usb) {
    VolumeRecord r;
    r.drive = volume.first_mount_point();
    r.label = volume.label;
    r.file_system = windows_file_system_name(volume.fstype, volume.fsver);
    // Without a file system size from lsblk the device size stands in; unknown free space becomes
    // 0.
    r.size = volume.fssize.value_or(volume.size);
    r.free = volume.fsavail.value_or(0);
    r.health = QStringLiteral("Healthy");  // Linux keeps no volume health
    if (usb) {
        r.disk_number = disk_number_for_name(disk.kname);
        r.disk_device = disk.path;
        r.friendly_name = disk.friendly_name;
        r.bus_type = BusType::Usb;
        r.has_disk = true;
    } else {
        r.friendly_name = removable_volume_name();
    }
    return r;
}

}  // namespace

QList<VolumeRecord> usb_volume_records(const QList<LsblkDevice>& devices) {
    QList<VolumeRecord> records;
    QSet<QString> listed;
    // First the USB disks, then the other removable ones, as the two passes on Windows.
    for (const bool usb_pass : {true, false}) {
        for (const LsblkDevice& volume : devices) {
            // volume.disk is an index into devices, so a negative one has to be dropped before
            // at().
            if (!is_volume(volume) || volume.disk < 0 || volume.first_mount_point().isEmpty()) {
                continue;
            }
            const LsblkDevice& disk = devices.at(volume.disk);
            if (disk.type != QLatin1String("disk")) {
                continue;  // loop devices, CD drives, RAM disks
            }
            const bool usb = disk.tran.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0;
            // A USB volume passes only in the first round, another removable one only in the
            // second.
            if (usb != usb_pass || (!usb && !disk.removable)) {
                continue;
            }
            const QString drive = volume.first_mount_point();
            if (!usb && listed.contains(drive)) {
                continue;
            }
            listed.insert(drive);
            records.append(record(volume, disk, usb));
        }
    }
    // The sort puts equal drives side by side, as std::unique needs. Being stable, it keeps the
    // earlier record in front, and that is the one kept.
    std::stable_sort(
        records.begin(), records.end(),
        [](const VolumeRecord& a, const VolumeRecord& b) { return a.drive < b.drive; });
    const auto end = std::unique(
        records.begin(), records.end(),
        [](const VolumeRecord& a, const VolumeRecord& b) { return a.drive == b.drive; });
    records.erase(end, records.end());
    return records;
}

}  // namespace platform
