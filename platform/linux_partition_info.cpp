/*
 * Finds the device behind a mount point and tells whether a disk carries the running system. The
 * lookup goes from folder to device, disk number and start offset, and each step that fails
 * returns its own error before any PartitionInfo is filled. lsblk's mount points are combined with
 * the system's mount and swap tables. The mount table is read once per lookup and shared, so that
 * both uses judge the same state.
 */
#include "platform/linux_partition_info.h"

#include <QDir>

#include "platform/linux_naming.h"

namespace platform {

namespace {

constexpr qint64 kSectorBytes = 512;  // sysfs counts partition starts in 512-byte units

// Makes /media/x/ and /media/x equal. Empty stays empty, which callers test for.
QString clean(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// Device numbers are compared first, then paths. A Btrfs mount shows a device number of its own,
// so there the source path has to match. Empty values never match.
bool same_device(const LsblkDevice& d, const QString& maj_min, const QString& source) {
    if (!maj_min.isEmpty() && !d.maj_min.isEmpty() && maj_min == d.maj_min) {
        return true;
    }
    return !source.isEmpty() && (source == d.path || source == QStringLiteral("/dev/") + d.kname);
}

bool is_boot_folder(const QString& p) {
    return p == QLatin1String("/") || p == QLatin1String("/boot") ||
           p == QLatin1String("/boot/efi");
}

bool is_system_folder(const QString& p) {
    return p == QLatin1String("/") || p == QLatin1String("/usr");
}

}  // namespace

// Checks everything on the disk, including volumes stacked on its partitions. The flags only ever
// go from false to true, so the order of the sources does not matter. The root folder sets both.
DiskSystemUse disk_system_use(const QList<LsblkDevice>& devices, int disk,
                              const QList<MountEntry>& mounts, const QList<SwapEntry>& swaps) {
    DiskSystemUse use;
    auto note_folder = [&use](const QString& folder) {
        use.is_boot = use.is_boot || is_boot_folder(folder);
        use.is_system = use.is_system || is_system_folder(folder);
    };
    for (const LsblkDevice& d : devices) {
        if (d.disk != disk) {
            continue;
        }
        for (const QString& point : d.mountpoints) {
            note_folder(point);
        }
        use.is_system = use.is_system || d.is_swap();
        for (const MountEntry& m : mounts) {
            if (same_device(d, m.maj_min, m.source)) {
                note_folder(m.mount_point);
            }
        }
        for (const SwapEntry& s : swaps) {
            // A swap file names no device, so the mount that holds it is looked up: /swapfile on
            // the root file system marks the disk of that file system.
            if (s.type == QLatin1String("file")) {
                const std::optional<MountEntry> holder =
                    LinuxSystemFacts::mount_holding(mounts, s.file);
                if (holder && same_device(d, holder->maj_min, holder->source)) {
                    use.is_system = true;
                }
            } else if (same_device(d, QString(), s.file)) {
                use.is_system = true;
            }
        }
    }
    return use;
}

// Gives an index into devices, or -1. lsblk's own mount points come first, and the mount table is
// used when none of them matches.
int device_mounted_at(const QList<LsblkDevice>& devices, const QString& mount_point,
                      const QList<MountEntry>& mounts) {
    const QString wanted = clean(mount_point);
    if (wanted.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < devices.size(); ++i) {
        for (const QString& point : devices.at(i).mountpoints) {
            if (clean(point) == wanted) {
                return i;
            }
        }
    }
    // The last mount over a folder is the one in effect.
    for (auto m = mounts.crbegin(); m != mounts.crend(); ++m) {
        if (clean(m->mount_point) != wanted) {
            continue;
        }
        for (int i = 0; i < devices.size(); ++i) {
            if (same_device(devices.at(i), m->maj_min, m->source)) {
                return i;
            }
        }
        // The mount in effect belongs to no listed device, for instance a tmpfs. Searching on
        // would find an older mount hidden beneath it.
        return -1;
    }
    return -1;
}

PartitionLookupResult partition_lookup_result(const QList<LsblkDevice>& devices,
                                              const QString& mount_point,
                                              const LinuxSystemFacts& facts) {
    const QList<MountEntry> mounts = facts.mounts();
    const int index = device_mounted_at(devices, mount_point, mounts);
    if (index < 0) {
        return PartitionLookupResult::failed(PartitionLookupError::NotFound, mount_point);
    }
    const LsblkDevice& volume = devices.at(index);
    const bool partition = volume.type == QLatin1String("part");
    // A file system directly on a disk is accepted too and keeps offset 0. Other types, such as
    // LVM or crypt, have no disk number of their own.
    if (!partition && volume.type != QLatin1String("disk")) {
        return PartitionLookupResult::failed(
            PartitionLookupError::NoDiskNumber,
            QStringLiteral("%1 (%2)").arg(volume.path, volume.type));
    }
    const LsblkDevice& disk = devices.at(volume.disk);
    const std::optional<int> number = disk_number_for_name(disk.kname);
    if (!number || disk.type != QLatin1String("disk")) {
        return PartitionLookupResult::failed(PartitionLookupError::NoDiskNumber, disk.path);
    }
    qint64 offset = 0;
    if (partition) {
        const std::optional<qint64> start = facts.partition_start_sectors(volume.kname);
        // An unreadable start must not become 0, which would stand for the beginning of the disk.
        if (!start) {
            return PartitionLookupResult::failed(
                PartitionLookupError::Unreadable,
                facts.path(QStringLiteral("/sys/class/block/%1/start").arg(volume.kname)));
        }
        // A start of 2048 sectors gives 2048 * 512 = 1048576 bytes.
        offset = *start * kSectorBytes;
    }
    const DiskSystemUse use = disk_system_use(devices, volume.disk, mounts, facts.swaps());
    PartitionInfo info;
    info.disk_number = *number;
    info.offset = offset;
    info.size = volume.size;
    info.file_system = windows_file_system_name(volume.fstype, volume.fsver);
    info.model = disk.friendly_name;
    info.bus_type = parse_bus_type(windows_bus_type(disk.tran, disk.kname));
    info.is_boot = use.is_boot;
    info.is_system = use.is_system;
    return PartitionLookupResult::found(info);
}

}  // namespace platform
