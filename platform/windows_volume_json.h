#pragma once

#include <QList>

#include "platform/partition_lookup.h"
#include "platform/ps_result.h"
#include "platform/volume_record.h"

// Reading the JSON that the enumeration and partition scripts print (ConvertTo-Json
// -Compress: one object for one item, an array for more, nothing for none).

namespace platform {

// The enumeration's records. Nothing printed is no volume; a non-zero exit code or output
// that is not the records' JSON throws platform::Error.
QList<VolumeRecord> volume_records_from_json(const PsResult& run);

// The partition script's answer. A non-zero exit code or blank output is ToolFailed with
// the error output; JSON that does not parse is Unreadable with the parser's reason; a
// DiskNumber or Offset that is not a whole number is Unreadable without one.
PartitionLookupResult partition_lookup_from_json(const PsResult& run);

}  // namespace platform
