#pragma once

#include <QString>

// Text that comes from a device or a file name, made safe to show in the right-to-left
// window: always set as plain text, never as rich text.
namespace ui {

// text without the characters that can reorder or hide what the user reads: bidi
// embeddings, overrides, isolates and marks, zero-width characters; C0 controls and DEL
// become U+FFFD. "invoice\u202Etxt.exe" shows as "invoicetxt.exe".
QString clean_display_text(const QString& text);

// clean_display_text wrapped in a first-strong isolate (U+2068 ... U+2069), so a Latin
// name, path or size keeps its own order inside Arabic text and cells.
QString isolated(const QString& text);

// Each line of a message isolated on its own (empty lines stay empty), so a line holding a
// Latin name or path keeps its order in a right-to-left box or log.
QString isolated_lines(const QString& text);

}  // namespace ui
