#pragma once

#include <QList>
#include <QString>

#include "platform/linux_system_facts.h"
#include "platform/lsblk_parser.h"
#include "platform/partition_lookup.h"

namespace platform {

// How a disk serves the running system. IsBoot: it holds /, /boot or /boot/efi. IsSystem:
// it holds /, /usr or an active swap area (a swap partition, or a swap file on one of its
// file systems).
struct DiskSystemUse {
    bool is_boot = false;
    bool is_system = false;
};

DiskSystemUse disk_system_use(const QList<LsblkDevice>& devices, int disk,
                              const QList<MountEntry>& mounts, const QList<SwapEntry>& swaps);

// The device (index into devices) mounted at mount_point: lsblk's mount points first, then
// the kernel's mount table matched by device number or path. -1 when none.
int device_mounted_at(const QList<LsblkDevice>& devices, const QString& mount_point,
                      const QList<MountEntry>& mounts);

// The partition mounted at mount_point with its disk's facts (the disk number from the sdX
// name, the offset from sysfs), or why there is none: NotFound, NoDiskNumber (a device that
// is no disk partition, or a disk without an sdX name), Unreadable (no start in sysfs).
PartitionLookupResult partition_lookup_result(const QList<LsblkDevice>& devices,
                                              const QString& mount_point,
                                              const LinuxSystemFacts& facts);

}  // namespace platform
