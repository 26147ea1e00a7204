#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "platform/volume_record.h"

namespace engine {

// One volume of the enumeration, as the window and the operations read it. The accessors
// answer in the enumeration's own terms: a volume without a disk is of bus type "Removable".
struct DriveRecord {
    platform::VolumeRecord volume;

    QString drive() const { return volume.drive; }
    QString label() const { return volume.label; }
    QString file_system() const { return volume.file_system; }
    QString health() const { return volume.health; }
    QString friendly_name() const { return volume.friendly_name; }
    QString bus_type() const;
    // Size and Free in bytes (for fmt_size).
    QVariant size() const { return QVariant(volume.size); }
    QVariant free() const { return QVariant(volume.free); }
    std::optional<int> disk_number() const { return volume.disk_number; }

    // The record under the enumeration's JSON keys (Drive, Label, FileSystem, Size, Free,
    // Health, DiskNumber, FriendlyName, BusType); DiskNumber is null without a number.
    QJsonObject json() const;
    // One key's value as text; an unknown key or a missing number reads as empty text.
    QString text(const char* key) const;
};

using DriveList = QList<DriveRecord>;

}  // namespace engine

Q_DECLARE_METATYPE(engine::DriveRecord)
