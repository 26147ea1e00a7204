#pragma once

#include <QString>

namespace ui {

// Qt's own texts (OK, Cancel, Yes, No, the file chooser) in the window's language, and the
// whole application's layout direction, so message boxes and dialogs read right to left
// while the window is Arabic. Arabic loads qtbase_ar.qm from Qt's translations folder or,
// in the Windows program folder, from translations/ beside the program; English drops it.
// Returns whether Qt's Arabic texts are in use.
bool apply_qt_language(bool arabic);

// Where qtbase_ar.qm was found; empty when nowhere.
QString qt_arabic_translation_file();

}  // namespace ui
