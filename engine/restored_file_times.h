#pragma once

#include "engine/restore_output_file.h"
#include "fat32/entry_times.h"

#include <QDate>
#include <QTime>
#include <optional>

namespace engine {

// A local date and time in milliseconds since 1970 UTC, by the system's time zone (read
// once); none for a time that does not exist.
std::optional<qint64> local_time_ms(const QDate& date, const QTime& time);

// Gives the file being written the entry's stamps, as a copy keeps its source's: the
// modification time, and the creation time where the system lets it be set (Windows). Set
// on the open file after its last write. FAT stamps are local time. Best effort: a stamp
// that cannot be set leaves the file's own.
void set_restored_file_times(RestoreOutputFile& file, const fat32::EntryTimes& times);

}  // namespace engine
