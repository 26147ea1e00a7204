/*
 * Turns the 32-byte entries of an exFAT directory into one file record, live or deleted, and
 * grades how far those entries can be believed. read_entry_set takes the file and stream entries
 * first, then gathers the name, then tries the set checksum and, failing that, the name hash,
 * which needs an ExfatUpcase table. The checksum, hash and stamp helpers keep no state, so the one
 * order that matters is having the up-case table before entries are read.
 */
#include "fat32/exfat_entry_set.h"

namespace fat32 {
namespace {

// The file code is compared with the in-use bit masked off, and the stream and name codes are ORed
// with the file entry's in-use bit, so one set of constants serves both kinds: a stream entry must
// read 0xC0 in a live set and 0x40 in a deleted one.
constexpr std::uint8_t kFileCode = 0x05;
constexpr std::uint8_t kStreamCode = 0x40;
constexpr std::uint8_t kNameCode = 0x41;
constexpr std::uint8_t kSecondaryBit = 0x40;
constexpr std::uint16_t kDirectoryAttribute = 0x10;
constexpr std::uint8_t kNoFatChainFlag = 0x02;
constexpr std::size_t kNameUnitsPerEntry = 15;

// month must be 1 to 12, since it indexes the table; exfat_stamp tests the month first and relies
// on short-circuit evaluation.
int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::uint64_t u64(const ByteView& e, std::size_t at) {
    return static_cast<std::uint64_t>(e.u32(at)) |
           (static_cast<std::uint64_t>(e.u32(at + 4)) << 32);
}

ByteView entry_at(const ByteView& dir, std::size_t index) {
    return dir.sub(index * kExfatEntrySize, kExfatEntrySize);
}

// Subtracts instead of adding index and count, so a huge value cannot wrap around and pass.
// Trailing bytes short of a full entry do not count.
bool holds_entries(const ByteView& dir, std::size_t index, std::size_t count) {
    return index <= dir.size() / kExfatEntrySize && count <= dir.size() / kExfatEntrySize - index;
}

}  // namespace

std::optional<ExfatStamp> exfat_stamp(std::uint32_t field, std::uint8_t ten_ms,
                                      std::uint8_t utc_offset) {
    ExfatStamp s;
    FatTimestamp& t = s.local;
    // The date sits in the high half and the time in the low half, with seconds in steps of two:
    // 0x585D6DA5 gives 2024-02-29 13:45:10.
    t.year = 1980 + static_cast<int>(field >> 25);
    t.month = static_cast<int>((field >> 21) & 0x0F);
    t.day = static_cast<int>((field >> 16) & 0x1F);
    t.hour = static_cast<int>((field >> 11) & 0x1F);
    t.minute = static_cast<int>((field >> 5) & 0x3F);
    t.second = static_cast<int>(field & 0x1F) * 2;
    // A zero field is refused here because its month is 0. Raw seconds of 30 and 31 would give 60
    // and 62, so they are refused too.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 58 || ten_ms > 199) {
        return std::nullopt;
    }
    // The increment can carry one whole second: 150 adds 1 second and leaves 500 ms. As the
    // seconds were at most 58, the sum stays within 59.
    t.second += ten_ms / 100;
    t.millisecond = (ten_ms % 100) * 10;
    // The top bit says an offset was recorded; the low seven bits are a signed count of quarter
    // hours. 0x84 gives +60 minutes, and 0xEC gives 108 - 128 = -20 quarters, or -300 minutes.
    if ((utc_offset & 0x80) != 0) {
        int quarters = utc_offset & 0x7F;
        if ((quarters & 0x40) != 0) {
            quarters -= 0x80;
        }
        s.utc_offset_minutes = quarters * 15;
    }
    return s;
}

ExfatUpcase::ExfatUpcase() : map_(65536) {
    for (std::size_t i = 0; i < map_.size(); ++i) {
        map_[i] = static_cast<std::uint16_t>(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    }
}

std::uint32_t exfat_table_checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    // Each step rotates the sum right by one bit and adds a byte, so the result depends on byte
    // order as well as on the values.
    for (std::size_t i = 0; i < size; ++i) {
        sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + data[i];
    }
    return sum;
}

std::optional<ExfatUpcase> ExfatUpcase::from_table(const std::uint8_t* data, std::size_t size,
                                                   std::uint32_t checksum) {
    if (size == 0 || size % 2 != 0 || exfat_table_checksum(data, size) != checksum) {
        return std::nullopt;
    }
    ExfatUpcase table;
    // Starting from identity gives skipped runs, and units past the end of a short table, their
    // own value without further work.
    for (std::size_t i = 0; i < table.map_.size(); ++i) {
        table.map_[i] = static_cast<std::uint16_t>(i);
    }
    const ByteView units(data, size);
    std::size_t index = 0;
    for (std::size_t at = 0; at + 2 <= size && index < table.map_.size(); at += 2) {
        const std::uint16_t unit = units.u16(at);
        // The unit after 0xFFFF is the length of the run, so 0xFFFF 0x0061 moves index on by 97. A
        // run past the end of the map just ends the loop. A 0xFFFF in the last place has no length
        // behind it and is stored as a plain mapping.
        if (unit == 0xFFFF && at + 4 <= size) {
            // A run of units that map to themselves.
            at += 2;
            index += units.u16(at);
            continue;
        }
        table.map_[index++] = unit;
    }
    return table;
}

std::uint16_t exfat_set_checksum(const ByteView& entries, std::size_t count) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < count * kExfatEntrySize; ++i) {
        // Bytes 2 and 3 of the file entry hold the stored checksum itself, so they cannot be part
        // of the sum.
        if (i == 2 || i == 3) {
            continue;
        }
        std::uint8_t byte = entries.u8(i);
        if (i % kExfatEntrySize == 0) {
            byte |= kExfatInUse;
        }
        sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000u : 0u) + (sum >> 1) + byte);
    }
    return sum;
}

std::uint16_t exfat_name_hash(const std::u16string& name, const ExfatUpcase& upcase) {
    std::uint16_t hash = 0;
    for (const char16_t c : name) {
        // Up-casing first gives names that differ only in case the same hash; each unit then goes
        // in low byte first.
        const std::uint16_t u = upcase.up(static_cast<std::uint16_t>(c));
        for (const std::uint8_t byte :
             {static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)}) {
            hash = static_cast<std::uint16_t>(((hash & 1) ? 0x8000u : 0u) + (hash >> 1) + byte);
        }
    }
    return hash;
}

std::optional<ExfatEntrySet> read_entry_set(const ByteView& dir, std::size_t index,
                                            const ExfatUpcase& upcase) {
    if (!holds_entries(dir, index, 2)) {
        return std::nullopt;
    }
    const ByteView file = entry_at(dir, index);
    const std::uint8_t type = file.u8(0);
    if ((type & 0x7F) != kFileCode) {
        return std::nullopt;
    }
    const std::uint8_t in_use = type & kExfatInUse;
    const ByteView stream = entry_at(dir, index + 1);
    // A stream entry whose in-use bit differs from the file entry's is not accepted as its
    // partner.
    if (stream.u8(0) != (kStreamCode | in_use)) {
        return std::nullopt;
    }
    ExfatEntrySet set;
    set.deleted = in_use == 0;
    set.directory = (file.u16(4) & kDirectoryAttribute) != 0;
    set.modified = exfat_stamp(file.u32(12), file.u8(21), file.u8(23));
    set.created = exfat_stamp(file.u32(8), file.u8(20), file.u8(22));
    set.modified_field = file.u32(12);
    set.modified_10ms = file.u8(21);
    set.modified_utc = file.u8(23);
    set.created_field = file.u32(8);
    set.created_10ms = file.u8(20);
    set.created_utc = file.u8(22);
    set.no_fat_chain = (stream.u8(1) & kNoFatChainFlag) != 0;
    set.valid_size = u64(stream, 8);
    set.first_cluster = stream.u32(20);
    set.size = u64(stream, 24);
    // From here on a result exists: the early returns below hand back size, place and stamps with
    // an empty name.
    set.entries = 2;
    set.proof = ExfatProof::no_name;

    const std::size_t secondary = file.u8(1);
    const std::size_t name_length = stream.u8(3);
    // Rounds up, so a 16-unit name needs two entries. The secondary count includes the stream
    // entry, hence the extra one in the test below.
    const std::size_t name_entries = (name_length + kNameUnitsPerEntry - 1) / kNameUnitsPerEntry;
    if (name_length == 0 || name_entries + 1 > secondary ||
        !holds_entries(dir, index + 2, name_entries)) {
        return set;
    }
    std::u16string name;
    for (std::size_t n = 0; n < name_entries; ++n) {
        const ByteView e = entry_at(dir, index + 2 + n);
        if (e.u8(0) != (kNameCode | in_use)) {
            return set;
        }
        for (std::size_t u = 0; u < kNameUnitsPerEntry && name.size() < name_length; ++u) {
            name.push_back(static_cast<char16_t>(e.u16(2 + 2 * u)));
        }
    }
    bool whole = holds_entries(dir, index, secondary + 1);
    for (std::size_t n = 2 + name_entries; whole && n <= secondary; ++n) {
        // Entries past the name must still be secondary entries of the same kind.
        const std::uint8_t t = entry_at(dir, index + n).u8(0);
        whole = (t & kExfatInUse) == in_use && (t & kSecondaryBit) != 0;
    }
    // The whole flag must be tested first, because it proves that the checksummed range lies
    // inside dir. The hash covers only the name, so on that branch the set claims no entries past
    // the name.
    if (whole &&
        exfat_set_checksum(dir.sub(index * kExfatEntrySize, (secondary + 1) * kExfatEntrySize),
                           secondary + 1) == file.u16(2)) {
        set.proof = ExfatProof::whole;
        set.entries = secondary + 1;
    } else if (exfat_name_hash(name, upcase) == stream.u16(4)) {
        set.proof = ExfatProof::name_by_hash;
        set.entries = 2 + name_entries;
    } else {
        return set;
    }
    set.name = std::move(name);
    return set;
}

std::string utf16_to_utf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // A high and a low surrogate join into one code point, and the extra step skips the low
        // half: D83D DE00 becomes 0x1F600, written as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace fat32
