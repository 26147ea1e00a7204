#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "platform/disk_record.h"
#include "platform/linux_disk_safety.h"
#include "platform/linux_system_facts.h"
#include "platform/lsblk_parser.h"

// A Linux disk and its partitions as the typed records, from lsblk and sysfs.

namespace platform {

// One partition of a disk as Windows would list it. A file system on the whole disk (a
// "superfloppy") is listed as partition 1 of type IFS.
struct LinuxPartitionView {
    int device = -1;   // index into the lsblk devices
    int number = 0;    // partition number on its disk
    QString type;      // Windows Type: Basic, IFS, FAT32 XINT13, ...
    QString gpt_type;  // "{guid}" on GPT disks, else empty
    qint64 size = 0;
    QString mount_point;  // the first folder it is mounted at; empty when unmounted
    QString file_system;  // Windows name
    QString label;
    QString uuid;
    qint64 offset = 0;
};

// Windows names of partition table types: gpt GPT, dos MBR, anything else RAW.
QString windows_partition_style(const QString& pttype);

// Windows's Type of a partition from lsblk's PARTTYPE on a gpt or dos table.
QString windows_partition_type(const QString& pttype, const QString& parttype);

QList<LinuxPartitionView> linux_partitions(const QList<LsblkDevice>& devices,
                                           const QHash<QString, LsblkRepairColumns>& extra,
                                           int disk, const LinuxSystemFacts& facts);

// The SCSI device state of a disk (/sys/block/<kname>/device/state, trimmed); empty when the
// device has none.
QString scsi_device_state(const LinuxSystemFacts& facts, const QString& kname);

// The kernel's read-only flag (/sys/block/<kname>/ro); none when unreadable.
std::optional<bool> kernel_read_only(const LinuxSystemFacts& facts, const QString& kname);

// The record of devices[disk] (a top-level disk) with its partitions.
DiskRecord linux_disk_record(const QList<LsblkDevice>& devices,
                             const QHash<QString, LsblkRepairColumns>& extra, int disk,
                             const LinuxSystemFacts& facts);

// Every numbered USB disk, in lsblk's order.
DiskList linux_usb_disks(const QList<LsblkDevice>& devices,
                         const QHash<QString, LsblkRepairColumns>& extra,
                         const LinuxSystemFacts& facts);

// Where the disk sits on the USB bus ("usb-1-2"), from its sysfs device path; empty when
// it is not on USB.
QString usb_bus_location(const LinuxSystemFacts& facts, const QString& kname);

}  // namespace platform
