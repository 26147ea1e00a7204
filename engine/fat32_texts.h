#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <string>

#include "fat32/contiguous_restore.h"
#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/scan_error.h"

// The words for what fat32/ reports as codes, UTF-8, so the command line prints them as
// they are and the window shows the same texts.
namespace engine {

std::string scan_error_text(const fat32::ScanError& error);
std::string scan_note_text(const fat32::ScanNote& note);
std::string restore_error_text(const fat32::RestoreError& error);
std::string disk_error_text(const fat32::DiskError& error);
std::string fat_meta_error_text(const fat32::FatMetaError& error);

// The text of any of the errors above; none for another exception.
std::optional<std::string> fat32_error_text(const std::exception& error);

// fat32_error_text, else what(); bytes kept as they are (paths need not be UTF-8).
std::string failure_text(const std::exception& error);

// The state cell of a deleted candidate.
std::string deleted_candidate_state();
// The type cell of a row: the type, or the mark of none when it is empty.
std::string row_type_text(const std::string& type);

}  // namespace engine
