#pragma once

#include <QString>

namespace ui {

// The detailed help shown by the Help menu's first entry (F1), as rich text. On Linux it
// adds what differs there: the scans run ClamAV, and recovered files go to home_folder's
// RecoveredUSB_Deleted.
QString detailed_help_html(const QString& home_folder);

}  // namespace ui
