/*
 * Unpacks the 16-bit date and time words of a short directory entry into calendar fields, yielding
 * none for a stamp that fails the range checks.
 */
#include "fat32/entry_times.h"

namespace fat32 {

namespace {

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// tenths: the creation field's 10 ms units (0 to 199) on top of the 2 s resolution.
std::optional<FatTimestamp> stamp(std::uint16_t date, std::uint16_t time, int tenths) {
    FatTimestamp t;
    t.year = 1980 + (date >> 9);
    t.month = (date >> 5) & 0x0F;
    t.day = date & 0x1F;
    t.hour = time >> 11;
    t.minute = (time >> 5) & 0x3F;
    t.second = (time & 0x1F) * 2;
    // The month is tested before days_in_month indexes its table with it; a zero date word stops
    // here at month 0.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 58 || tenths < 0 || tenths > 199) {
        return std::nullopt;
    }
    // Added after the check above, so 58 s with tenths 199 ends at 59 s and 990 ms, never 60.
    t.second += tenths / 100;
    t.millisecond = (tenths % 100) * 10;
    return t;
}

}  // namespace

EntryTimes entry_times(const ByteView& entry) {
    EntryTimes times;
    times.modified = stamp(entry.u16(24), entry.u16(22), 0);
    times.created = stamp(entry.u16(16), entry.u16(14), entry.u8(13));
    return times;
}

}  // namespace fat32
