#pragma once

#include <QString>
#include <optional>

#include "engine/drive_record.h"
#include "platform/partition_lookup.h"

namespace platform {
class Backend;
}

namespace engine {

// How long the partition lookup may take.
inline constexpr int kPartitionLookupTimeoutSeconds = 30;

// The partition behind the selected volume, after the raw-read safety test: the disk must
// be on the USB bus and be neither the boot nor a system disk. Nothing is opened here, so a
// refused disk is never read. Throws platform::Error with the user text.
platform::PartitionInfo partition_raw_info(platform::Backend& backend,
                                           const std::optional<DriveRecord>& current);

// The refusal of a disk that failed the safety test.
QString raw_read_refused_text();

// The user text of a failed lookup on the backend named backend_name: on "linux" its own
// texts, never naming Windows; elsewhere what the partition script said.
QString partition_lookup_failure_text(const platform::PartitionLookupFailure& failure,
                                      const QString& backend_name);

}  // namespace engine
