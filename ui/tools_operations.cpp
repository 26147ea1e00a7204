#include "ui/engine_v220.h"

namespace ui {

std::optional<QString> EngineV220::tool_exe(const QStringList&) const {
    return std::nullopt;
}
void EngineV220::launch_testdisk() {}
void EngineV220::launch_photorec() {}
void EngineV220::launch_elevated(const QString&) {}
void EngineV220::open_diskmgmt() {}
void EngineV220::open_powershell_disk() {}

}  // namespace ui
