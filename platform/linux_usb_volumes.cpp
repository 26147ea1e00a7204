#include "platform/linux_usb_volumes.h"

#include <QSet>
#include <algorithm>
#include <optional>

#include "platform/compact_json.h"
#include "platform/linux_naming.h"

namespace platform {

namespace {

struct Record {
    QString drive;
    QString json;
};

bool is_volume(const LsblkDevice& d) {
    return d.type == QLatin1String("part") || d.type == QLatin1String("disk");
}

// Windows reports the file system's size and free space, not the partition's.
QString record_json(const LsblkDevice& volume, const LsblkDevice& disk, bool usb) {
    const QString bus = usb ? QStringLiteral("USB") : QStringLiteral("Removable");
    const QString friendly = usb ? disk.friendly_name : QStringLiteral("Removable USB");
    const std::optional<qint64> number =
        usb ? std::optional<qint64>(disk_number_for_name(disk.kname)) : std::nullopt;
    return CompactJsonObject()
        .add("Drive", volume.first_mount_point())
        .add("Label", volume.label)
        .add("FileSystem", windows_file_system_name(volume.fstype, volume.fsver))
        .add("Size", volume.fssize.value_or(volume.size))
        .add("Free", volume.fsavail.value_or(0))
        .add("Health", QStringLiteral("Healthy"))
        .add("DiskNumber", number)
        .add("FriendlyName", friendly)
        .add("BusType", bus)
        .text();
}

}  // namespace

QString usb_volumes_json(const QList<LsblkDevice>& devices) {
    QList<Record> records;
    QSet<QString> listed;
    // First the USB disks, then the other removable ones, as the two passes on Windows.
    for (const bool usb_pass : {true, false}) {
        for (const LsblkDevice& volume : devices) {
            if (!is_volume(volume) || volume.disk < 0 || volume.first_mount_point().isEmpty()) {
                continue;
            }
            const LsblkDevice& disk = devices.at(volume.disk);
            if (disk.type != QLatin1String("disk")) {
                continue;  // loop devices, CD drives, RAM disks
            }
            const bool usb = disk.tran.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0;
            if (usb != usb_pass || (!usb && !disk.removable)) {
                continue;
            }
            const QString drive = volume.first_mount_point();
            if (!usb && listed.contains(drive)) {
                continue;
            }
            listed.insert(drive);
            records.append(Record{drive, record_json(volume, disk, usb)});
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.drive < b.drive; });
    QStringList objects;
    QString previous;
    for (int i = 0; i < records.size(); ++i) {
        if (i > 0 && records.at(i).drive == previous) {
            continue;
        }
        previous = records.at(i).drive;
        objects << records.at(i).json;
    }
    return json_list(objects);
}

}  // namespace platform
