#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/ps_result.h"

// The health report on Linux, in the layout Windows prints it: a property list per USB disk
// (Format-List), then one table of their partitions (Format-Table -AutoSize), with the
// Windows property names and value forms (sizes in bytes, flags True or False).
namespace platform {

// lsblk's columns for the report: the backend's own plus serial, partition table and type,
// and device state.
QStringList health_lsblk_columns();
QStringList health_lsblk_columns_without_mountpoints();

struct HealthFacts {
    // The partition number the kernel gives a partition (sysfs "partition"); none when unknown.
    std::function<std::optional<int>(const QString& kname)> partition_number;
    // "Healthy", "Unhealthy" or "Unknown" for a disk.
    std::function<QString(const QString& disk_kname)> health_status;
};

// The report from lsblk's JSON for health_lsblk_columns(). No USB disk gives empty output;
// text that is not lsblk's JSON gives exit code 1 and the reason.
PsResult usb_health_text(const QByteArray& lsblk_json, const HealthFacts& facts);

// smartctl's JSON (-H -j) as Windows names the health: passed Healthy, failed Unhealthy,
// no verdict (the USB bridge does not pass SMART through, no rights) Unknown.
QString health_from_smartctl_json(const QByteArray& json);

// The partition type as Windows' Get-Partition prints it, from lsblk's PTTYPE ("gpt",
// "dos") and PARTTYPE (a GUID or "0x0c"); logical is a partition inside an extended one.
QString windows_partition_type(const QString& table_type, const QString& part_type, bool logical);

// Format-List and Format-Table -AutoSize. rows hold the values as printed; right_aligned
// marks the columns of numbers and flags.
QString format_list(const QStringList& names, const QList<QStringList>& objects);
QString format_table(const QStringList& names, const QList<QStringList>& rows,
                     const QList<bool>& right_aligned);

}  // namespace platform
