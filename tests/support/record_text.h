/*
 * Turns volume records, partitions and lookup results into single lines joined by "|", so that a
 * test can compare whole records as strings. The overloads of record_text() are chosen by the
 * argument's type, and the one for a lookup result passes a found partition on to the one for
 * partitions. Fields are not escaped, so the lines are meant for comparing, not for splitting
 * again.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/partition_lookup.h"
#include "platform/volume_record.h"

// The records a backend answers as one line of fields each, for tables of cases whose
// failures show every field.

inline QString record_text(const platform::VolumeRecord& v) {
    // The order of the fields is part of every expected string, so moving or adding one changes
    // what the tests must hold. A missing disk number shows as "-", which keeps it apart from disk
    // 0.
    return QStringList{v.drive,
                       v.label,
                       v.file_system,
                       QString::number(v.size),
                       QString::number(v.free),
                       v.health,
                       v.disk_number ? QString::number(*v.disk_number) : QStringLiteral("-"),
                       v.disk_device,
                       v.friendly_name,
                       platform::bus_type_name(v.bus_type),
                       v.has_disk ? QStringLiteral("disk") : QStringLiteral("no disk")}
        .join(QLatin1Char('|'));
}

// Keeps the order of the records, so a comparison of two lists also checks their order.
inline QStringList record_texts(const QList<platform::VolumeRecord>& records) {
    QStringList out;
    for (const platform::VolumeRecord& r : records) {
        out << record_text(r);
    }
    return out;
}

inline QString failure_kind_name(platform::PartitionLookupError kind) {
    // Without a default branch the compiler can warn when a new kind has no name here. A value
    // outside the listed kinds falls through to the empty string.
    switch (kind) {
        case platform::PartitionLookupError::NotFound:
            return QStringLiteral("not found");
        case platform::PartitionLookupError::NotUsb:
            return QStringLiteral("not USB");
        case platform::PartitionLookupError::BootOrSystemDisk:
            return QStringLiteral("boot or system disk");
        case platform::PartitionLookupError::NoDiskNumber:
            return QStringLiteral("no disk number");
        case platform::PartitionLookupError::ToolFailed:
            return QStringLiteral("tool failed");
        case platform::PartitionLookupError::Unreadable:
            return QStringLiteral("unreadable");
    }
    return QString();
}

// disk|offset|size|file system|model|bus|boot|system.
inline QString record_text(const platform::PartitionInfo& p) {
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{QString::number(p.disk_number),
                       QString::number(p.offset),
                       QString::number(p.size),
                       p.file_system,
                       p.model,
                       platform::bus_type_name(p.bus_type),
                       flag(p.is_boot),
                       flag(p.is_system)}
        .join(QLatin1Char('|'));
}

// The partition's fields, or kind|detail for a failure (a tool failure adds its exit code
// and output).
inline QString record_text(const platform::PartitionLookupResult& r) {
    // The failure is read only when there is no partition; a result with a partition shows none of
    // its failure fields.
    if (!r.partition) {
        const platform::PartitionLookupFailure& f = r.failure;
        QString text = failure_kind_name(f.kind) + QLatin1Char('|') + f.detail;
        if (f.kind == platform::PartitionLookupError::ToolFailed) {
            // The exit code goes in first and the output last, so a "%1" within the output stays
            // as it is. Exit code 5 with output "denied" adds "|5|denied".
            text += QStringLiteral("|%1|%2").arg(f.exit_code).arg(f.output);
        }
        return text;
    }
    return record_text(*r.partition);
}
