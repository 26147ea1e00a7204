#pragma once

#include <QString>

#include "fat32/entry_times.h"

namespace engine {

// Gives the closed file at path the entry's stamps, as a copy keeps its source's: the
// modification time, and the creation time where the system lets it be set (Windows).
// FAT stamps are local time. Best effort: a stamp that cannot be set leaves the file's own.
void set_restored_file_times(const QString& path, const fat32::EntryTimes& times);

}  // namespace engine
