#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "engine/drive_record.h"

namespace platform {
class Backend;
}

namespace engine {

// How long the partition lookup may take.
inline constexpr int kPartitionLookupTimeoutSeconds = 30;

// The partition behind the selected volume (PartitionInfo: DiskNumber, Offset, Size,
// FileSystem, Model, BusType, IsBoot, IsSystem), after the raw-read safety test: the disk
// must be on the USB bus and be neither the boot nor a system disk. Nothing is opened
// here, so a refused disk is never read. Throws platform::Error with the user text.
QJsonObject partition_raw_info(platform::Backend& backend,
                               const std::optional<DriveRecord>& current);

// The refusal of a disk that failed the safety test.
QString raw_read_refused_text();

// DiskNumber and Offset of a PartitionInfo as integers; throws platform::Error when one of
// them is missing or not a whole number.
struct RawLocation {
    int disk_number = 0;
    quint64 offset = 0;
};
RawLocation raw_location(const QJsonObject& info);

}  // namespace engine
