#pragma once

#include <QString>

namespace ui {

class ClassicFull;

// "يعمل البرنامج دون صلاحيات المسؤول..." with the operations that need the rights.
QString missing_rights_text();

// When the program runs without administrator rights (refused, or no way to ask), says so
// once: a log line and a label that stays in the status bar. Does nothing with the rights.
void show_missing_rights_notice(ClassicFull& window, bool is_admin);

}  // namespace ui
