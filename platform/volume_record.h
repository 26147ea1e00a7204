#pragma once

#include <QString>
#include <optional>

#include "platform/bus_type.h"

namespace platform {

// One mounted volume of a USB disk or of another removable drive, as the enumeration finds
// it. Built once per enumeration and never changed.
struct VolumeRecord {
    QString drive;  // "E:"; on Linux the mount point
    QString label;
    QString file_system;  // as Windows names it: FAT32, exFAT, NTFS; empty when unknown
    qint64 size = 0;      // the file system's bytes
    qint64 free = 0;
    QString health;                  // the volume's health status; empty when unknown
    std::optional<int> disk_number;  // the physical disk's number, when it has one
    QString disk_device;             // Linux: the disk's device, /dev/sdb
    QString friendly_name;           // the disk's model; "Removable USB" without a disk
    BusType bus_type = BusType::Unknown;
    // The volume lies on a USB disk that the enumeration listed with it. A removable drive
    // found apart from its disk (a card reader's slot) has none.
    bool has_disk = false;

    bool operator==(const VolumeRecord& o) const {
        return drive == o.drive && label == o.label && file_system == o.file_system &&
               size == o.size && free == o.free && health == o.health &&
               disk_number == o.disk_number && disk_device == o.disk_device &&
               friendly_name == o.friendly_name && bus_type == o.bus_type && has_disk == o.has_disk;
    }
    bool operator!=(const VolumeRecord& o) const { return !(*this == o); }
};

// The friendly name of a volume without a disk.
inline QString removable_volume_name() {
    return QStringLiteral("Removable USB");
}

}  // namespace platform
