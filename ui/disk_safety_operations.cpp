// Which disk the repairs, the formats and the disk image act on, asked on the interface
// thread.
#include "engine/disk_verification.h"
#include "ui/engine_v220.h"

namespace ui {

std::optional<int> EngineV220::selected_disk_number() {
    return engine::selected_disk_number(current);
}

platform::DiskRecord EngineV220::verify_usb_disk() {
    return engine::verify_usb_disk(backend(), selected_disk_number());
}

}  // namespace ui
