#pragma once

#include <QString>

#include "platform/disk_outcome.h"
#include "platform/disk_record.h"
#include "platform/ps_result.h"

// The Windows scripts' answers read into the typed records.
namespace platform {

// The JSON of usb_disks_script: an array (or one object) of disks. Throws platform::Error
// with "تعذر قراءة معلومات USB." when it is not JSON.
DiskList read_windows_disks(const QString& json);

// How a disk-changing script ended: exit code 0 is success with its trimmed output; else its
// marker (SAFETY, NO_PARTITIONS, UNSUPPORTED_NO_LETTER_PARTITION, NO_MISSING_LETTER,
// NO_FREE_LETTER, DISKPART_EXIT_<code>) or the phrases of its text give the kind.
DiskOutcome windows_disk_outcome(const PsResult& run);

}  // namespace platform
