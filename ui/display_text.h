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

// The form of a text as it is drawn, never as it is kept: each line cleaned and isolated,
// and inside a line that holds right-to-left letters each Latin run (a path, a URL, a size
// such as "256.0 MB", a name) isolated too, so "/home/user/a.img" does not become
// "home/user/a.img/" inside an Arabic sentence. Tables, the log and message boxes keep the
// plain text and hand this form to the painter.
QString drawn_text(const QString& text);

// true when text holds any right-to-left letter: an Arabic sentence, even one that starts
// with a Latin word such as "USB", is laid out right to left.
bool holds_right_to_left(const QString& text);

// true when text holds any isolate, embedding, override or direction mark.
bool has_bidi_controls(const QString& text);

}  // namespace ui
