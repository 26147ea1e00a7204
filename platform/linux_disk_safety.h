#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/linux_system_facts.h"
#include "platform/lsblk_parser.h"

// Which disk a repair may change on Linux. A safe USB disk is an sdX disk whose transport is
// usb and that holds nothing the running system stands on: no partition mounted at /, /boot,
// /boot/efi, /usr, /var or /home, no active swap, no member of an active RAID, LVM or LUKS
// stack.

namespace platform {

// lsblk_columns() and the partition table type, partition type, file system UUID and serial.
QStringList repair_lsblk_columns();
QStringList repair_lsblk_columns_without_mountpoints();

struct LsblkRepairColumns {
    QString pttype;    // gpt, dos; empty when none
    QString parttype;  // GPT type GUID, or MBR type "0x0c"
    QString uuid;
    QString serial;
};

// The extra columns of every device of lsblk's JSON, by KNAME (NAME when no KNAME).
QHash<QString, LsblkRepairColumns> parse_lsblk_repair_columns(const QByteArray& json);

// IsBoot: the disk holds /, /boot or /boot/efi. IsSystem: it holds /, /usr, /var or /home,
// an active swap area, or a member of an active RAID/LVM/LUKS stack (a device of another
// type below it, or a holder in sysfs).
struct LinuxDiskRole {
    bool is_boot = false;
    bool is_system = false;
};
LinuxDiskRole linux_disk_role(const QList<LsblkDevice>& devices, int disk,
                              const LinuxSystemFacts& facts);

// A top-level sdX disk on the USB bus (safe or not).
bool is_numbered_usb_disk(const LsblkDevice& device);

// The index of the top-level disk devices names n (sdX), or none.
std::optional<int> disk_with_number(const QList<LsblkDevice>& devices, int disk_number);

}  // namespace platform
