#pragma once

#include <QString>

namespace ui {

// The detailed help shown by the Help menu's first entry (F1), as rich text.
QString detailed_help_html();

}  // namespace ui
