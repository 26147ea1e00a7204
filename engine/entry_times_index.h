#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "fat32/entry_times.h"
#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"

namespace engine {

// The time stamps of deleted entries, for the files restored from them. A row carries only
// its metadata text, so the volume the row names is scanned once per run (per disk and
// offset) and each entry is found by the values of that text.
class EntryTimesIndex {
  public:
    // The stamps of the entry meta names; none when the volume cannot be scanned, no entry
    // has that text, or several entries with different stamps share it.
    std::optional<fat32::EntryTimes> times_for(fat32::RawDiskReader& disk,
                                               const fat32::FatMeta& meta);

  private:
    using Volume = std::unordered_map<std::string, std::optional<fat32::EntryTimes>>;
    std::map<std::pair<std::int64_t, std::int64_t>, Volume> volumes_;
};

}  // namespace engine
