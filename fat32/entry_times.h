#pragma once

#include <cstdint>
#include <optional>

#include "fat32/byte_view.h"

namespace fat32 {

// A date and time as a directory entry stores it: local time, no zone.
struct FatTimestamp {
    int year = 1980;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The modification and creation stamps of a short entry; each is none when its fields do
// not hold a real date (0, as some writers leave them, or out of range).
struct EntryTimes {
    std::optional<FatTimestamp> modified;
    std::optional<FatTimestamp> created;
};

// The stamps of the 32-byte short entry.
EntryTimes entry_times(const ByteView& entry);

}  // namespace fat32
