/*
 * Wraps each volume record from the backend in a drive record; a standard exception at any point
 * discards what was gathered and gives an empty list.
 */
#include "engine/usb_enumeration.h"

#include <exception>

#include "platform/backend.h"

namespace engine {

namespace {
constexpr int kEnumerationTimeoutSeconds = 20;
}

DriveList get_usb_drives(platform::Backend& backend) {
    DriveList drives;
    try {
        for (const platform::VolumeRecord& volume :
             backend.enumerate_usb_volumes(kEnumerationTimeoutSeconds)) {
            drives.append(DriveRecord{volume});
        }
    } catch (const std::exception&) {
        return {};
    }
    return drives;
}

}  // namespace engine
