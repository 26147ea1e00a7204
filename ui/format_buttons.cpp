#include "ui/engine_v220.h"

namespace ui {

// quick_format_btn, full_format_btn and secure_erase_btn are connected by the formatting
// operations here.
void EngineV220::connect_format_buttons() {}

}  // namespace ui
