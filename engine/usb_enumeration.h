#pragma once

#include "engine/drive_record.h"
#include "engine/error.h"

namespace platform {
class Backend;
}

namespace engine {

// The enumeration's output read as a list: an array is the list, a single object a list of
// one; a non-zero exit code, empty output or unreadable JSON give an empty list.
DriveList parse_drive_list(const PsResult& result);

// Never fails: every failure of the enumeration is an empty list.
DriveList get_usb_drives(platform::Backend& backend);

}  // namespace engine
