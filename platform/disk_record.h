#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include "platform/bus_type.h"

// A physical disk and its partitions as the backends read them from the system. Above the
// seam nothing parses system text: these records are what a disk is.
namespace platform {

enum class PartitionStyle { Unknown, Raw, Mbr, Gpt };

// What pins a disk between the question to the person and the act: compared by number
// (or device), serial and size; the model is carried for the log and the confirmation only.
struct DiskIdentity {
    int number = -1;
    QString device;  // "/dev/sdb" on Linux; empty on Windows
    QString serial;  // trimmed; empty when the disk reports none
    qint64 size = 0;
    QString location;  // bus location where known ("usb-1-2"); empty otherwise
    QString model;     // display only
};

// True when now is the same disk as expected: same number, size and serial, and the same
// device and location where both sides know them.
bool same_disk(const DiskIdentity& now, const DiskIdentity& expected);

// The identity as one JSON object with every character outside ASCII as \uXXXX, so that it
// reaches a script unchanged whatever code page the script runs under.
QString identity_json(const DiskIdentity& identity);

struct PartitionRecord {
    int number = 0;
    QString mbr_type;   // "0x0c"; empty on GPT
    QString gpt_type;   // "{ebd0a0a2-...}" in braces, lower case; empty on MBR
    QString type_name;  // the name Windows gives the type: Basic, IFS, FAT32 XINT13, System, ...
    qint64 size = 0;
    qint64 offset = 0;
    QString letter;       // drive letter "E" (Windows) or mount point (Linux); empty when none
    QString device;       // "/dev/sdb1" on Linux
    QString file_system;  // the volume's file system by its Windows name; empty when not mounted
    QString label;
    QString uuid;
    bool swap = false;
};

struct DiskRecord {
    int number = -1;
    QString device;
    QString vendor;
    QString model;
    QString serial;
    BusType bus = BusType::Unknown;
    qint64 size = 0;
    bool removable = false;
    bool is_boot = false;
    bool is_system = false;
    PartitionStyle partition_style = PartitionStyle::Unknown;
    QString health;       // Healthy, Warning, Unhealthy, Unknown
    QString operational;  // the operational states joined by ","
    bool offline = false;
    bool read_only = false;
    bool has_medium = true;
    QString location;
    QList<PartitionRecord> partitions;

    DiskIdentity identity() const;
    // On the USB bus and neither the boot nor a system disk.
    bool is_safe_usb() const { return bus == BusType::Usb && !is_boot && !is_system; }
    // A disk with no medium or no size is never the target of a change.
    bool can_be_target() const { return has_medium && size > 0; }
};

using DiskList = QList<DiskRecord>;

// Names as Windows prints them (USB, SATA; RAW, MBR, GPT).
QString partition_style_name(PartitionStyle style);

// Readers of the Windows values, whether a script wrote their names or their CIM codes.
BusType bus_type_from(const QJsonValue& value);
PartitionStyle partition_style_from(const QJsonValue& value);
QString health_status_from(const QJsonValue& value);
// One state or a list of them, joined by ",".
QString operational_status_from(const QJsonValue& value);

// Number|FriendlyName|BusType|IsBoot|IsSystem|Size, for the log and the image map only.
QString identity_line(const DiskRecord& disk);

}  // namespace platform

Q_DECLARE_METATYPE(platform::DiskRecord)
Q_DECLARE_METATYPE(platform::DiskList)
