#pragma once

#include <QList>
#include <QString>

#include "platform/ps_result.h"
#include "platform/linux_system_facts.h"
#include "platform/lsblk_parser.h"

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

// PartitionInfo JSON (DiskNumber, Offset, Size, FileSystem, Model, BusType, IsBoot,
// IsSystem) for the volume mounted at mount_point, exit code 0; or exit code 1 with the
// reason in err.
platform::PsResult partition_info_result(const QList<LsblkDevice>& devices,
                                       const QString& mount_point, const LinuxSystemFacts& facts);

}  // namespace platform
