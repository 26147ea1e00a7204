#pragma once

#include "engine/drive_record.h"

namespace platform {
class Backend;
}

namespace engine {

// Never fails: every failure of the enumeration (the tool missing, failing or running past
// its time-out, an answer that cannot be read) is an empty list.
DriveList get_usb_drives(platform::Backend& backend);

}  // namespace engine
