// Which disk the repairs and the formats may act on, asked on the interface thread.
#include "engine/disk_verification.h"
#include "ui/engine_v220.h"

namespace ui {

int EngineV220::_selected_usb_disk_number_safe() {
    return engine::selected_usb_disk_number_safe(backend());
}

std::optional<int> EngineV220::selected_disk_number() {
    return engine::selected_disk_number(backend(), current);
}

std::pair<int, QString> EngineV220::verify_usb_disk() {
    const engine::VerifiedDisk disk = engine::verify_usb_disk(backend(), current);
    return {disk.number, disk.identity};
}

}  // namespace ui
