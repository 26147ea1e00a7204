#pragma once

#include <QString>
#include <vector>

#include "fat32/exfat_error.h"
#include "fat32/exfat_scan.h"

namespace engine {

// The user text of a refusal by the exFAT reader.
QString exfat_error_text(const fat32::ExfatError& error);

// The user text of one note of an exFAT scan.
QString exfat_note_text(const fat32::ExfatNote& note);

// The notes, each after one space, for appending to a search's note.
QString exfat_notes_text(const std::vector<fat32::ExfatNote>& notes);

}  // namespace engine
