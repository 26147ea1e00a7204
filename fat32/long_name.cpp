#include "fat32/long_name.h"

#include <array>

#include "fat32/cp437.h"
#include "fat32/short_name.h"

namespace fat32 {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kUnitsPerEntry = 13;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kLastEntryFlag = 0x40;
constexpr std::array<std::size_t, kUnitsPerEntry> kUnitOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                                  18, 20, 22, 24, 28, 30};

bool is_long_name_entry(const ByteView& e) {
    // Type byte and first-cluster field are 0 in every long-name entry.
    return e.u8(11) == kLongNameAttributes && e.u8(12) == 0 && e.u16(26) == 0;
}

// Bytes a stored short name may hold as its first byte (0x05 stands for 0xE5).
bool valid_first_short_byte(std::uint8_t b) {
    if (b == kEscapedE5) {
        return true;
    }
    if (b <= 0x20 || b == 0x7F || b == kDeletedMark) {
        return false;
    }
    if (b >= 'a' && b <= 'z') {
        return false;
    }
    switch (b) {
        case '"':
        case '*':
        case '+':
        case ',':
        case '.':
        case '/':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '[':
        case '\\':
        case ']':
        case '|':
            return false;
        default:
            return true;
    }
}

// Upper case of the letters a short name can carry from code page 437: ASCII, Latin-1
// and Greek small letters.
char32_t to_upper(char32_t cp) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) ||
        (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2)) {
        return cp - 0x20;
    }
    return cp;
}

// Whether short-name byte b is what a FAT driver makes of long-name character c: the
// upper-cased character, or "_" for one a short name cannot hold.
bool short_byte_agrees(std::uint8_t b, char32_t c) {
    if (c < 0x80) {
        const auto upper = static_cast<std::uint8_t>(to_upper(c));
        if (valid_first_short_byte(upper)) {
            return b == upper;
        }
        return b == '_';
    }
    if (b == '_') {
        return true;
    }
    const char32_t stored = cp437_code_point(b == kEscapedE5 ? kDeletedMark : b);
    return b >= 0x80 && (stored == c || stored == to_upper(c));
}

// Characters no FAT long name holds; a run decoding to one is not a name.
bool allowed_in_long_name(char32_t c) {
    switch (c) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
        case 0x7F:
        case 0xFFFE:
        case 0xFFFF:
            return false;
        default:
            return c >= 0x20;
    }
}

// A name's code points, held without allocating.
struct CodePoints {
    std::array<char32_t, kMaxLongNameUnits> at{};
    std::size_t size = 0;
};

// UTF-16 to code points; false for an unpaired surrogate or a character no name holds.
bool decode_utf16(const std::uint16_t* units, std::size_t count, CodePoints& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t u = units[i];
        char32_t c = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return false;
            }
            c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        if (!allowed_in_long_name(c)) {
            return false;
        }
        out.at[out.size++] = c;
    }
    return true;
}

// The long name's characters a driver builds the short name from: leading dots and every
// space are left out.
CodePoints short_basis(const CodePoints& name) {
    CodePoints out;
    bool leading = true;
    for (std::size_t i = 0; i < name.size; ++i) {
        const char32_t c = name.at[i];
        if (c == ' ' || (leading && c == '.')) {
            continue;
        }
        leading = false;
        out.at[out.size++] = c;
    }
    return out;
}

// The short extension agrees with the long name's last one (its first three characters).
bool extension_agrees(const ByteView& entry, const CodePoints& basis) {
    std::size_t length = 3;
    while (length > 0 && entry.u8(8 + length - 1) == ' ') {
        --length;
    }
    std::size_t dot = basis.size;
    while (dot > 0 && basis.at[dot - 1] != '.') {
        --dot;
    }
    if (length == 0 || dot == 0) {
        return false;
    }
    const std::size_t ext = basis.size - dot;  // characters after the last dot
    if (ext < length || (ext < 3 && ext != length)) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (!short_byte_agrees(entry.u8(8 + i), basis.at[dot + i])) {
            return false;
        }
    }
    return true;
}

// The short name's bytes without trailing spaces: its basis (bytes 0-7) or extension (8-10).
std::size_t trimmed_length(const std::array<std::uint8_t, 11>& name11, std::size_t begin,
                           std::size_t width) {
    std::size_t length = width;
    while (length > 0 && name11[begin + length - 1] == ' ') {
        --length;
    }
    return length;
}

bool is_hex_digit(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F');
}

// Whether the short entry is an 8.3 form a driver could have made of the long name: the
// extension is the long name's last one (spaces left out) cut to three; the basis is the
// long name's part before it, spaces and dots left out, either whole (at most eight) or as
// a prefix in front of "~N", or its first characters with a four-digit hexadecimal hash in
// front of "~N". Characters compare as short_byte_agrees does; by_units: a character beyond
// the BMP stands for two, as a driver counting UTF-16 units sees it.
bool plausible_short_form(const std::array<std::uint8_t, 11>& name11, const CodePoints& name,
                          bool by_units) {
    std::size_t begin = 0;
    while (begin < name.size && name.at[begin] == '.') {
        ++begin;
    }
    std::size_t dot = name.size;
    for (std::size_t i = name.size; i > begin; --i) {
        if (name.at[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    }
    CodePoints basis;
    CodePoints extension;
    for (std::size_t i = begin; i < name.size; ++i) {
        char32_t c = name.at[i];
        if (c == ' ' || c == '.') {
            continue;
        }
        CodePoints& part = i < dot ? basis : extension;
        if (part.size + 2 > part.at.size()) {
            return false;
        }
        if (by_units && c > 0xFFFF) {
            part.at[part.size++] = 0xFFFD;
            c = 0xFFFD;
        }
        part.at[part.size++] = c;
    }
    const std::size_t ext_length = trimmed_length(name11, 8, 3);
    if (ext_length != std::min<std::size_t>(3, extension.size)) {
        return false;
    }
    for (std::size_t i = 0; i < ext_length; ++i) {
        if (!short_byte_agrees(name11[8 + i], extension.at[i])) {
            return false;
        }
    }
    const std::size_t length = trimmed_length(name11, 0, 8);
    std::size_t tilde = length;
    for (std::size_t i = length; i > 1; --i) {
        if (name11[i - 1] == '~') {
            tilde = i - 1;
            break;
        }
        if (name11[i - 1] < '0' || name11[i - 1] > '9') {
            break;
        }
    }
    const bool numbered = tilde + 1 < length;
    const std::size_t prefix = numbered ? tilde : length;
    const auto agrees_up_to = [&](std::size_t count) {
        if (count > basis.size) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (!short_byte_agrees(name11[i], basis.at[i])) {
                return false;
            }
        }
        return true;
    };
    if (!numbered) {
        return prefix == basis.size && agrees_up_to(prefix);
    }
    if (agrees_up_to(prefix)) {
        return true;
    }
    // Windows' hashed form: up to two characters of the basis, then four hexadecimal digits.
    if (prefix < 5 || prefix > 6) {
        return false;
    }
    for (std::size_t i = prefix - 4; i < prefix; ++i) {
        if (!is_hex_digit(name11[i])) {
            return false;
        }
    }
    return agrees_up_to(prefix - 4);
}

// The name held by the first count entries of run (nearest first); false when they do not
// hold one: the end mark, when there is one, lies in the farthest of them with only padding
// behind it. ended tells whether it was there.
bool decode_run(const ByteView& dir, const std::array<std::size_t, kMaxLongNameEntries>& run,
                std::size_t count, CodePoints& name, bool& ended) {
    std::array<std::uint16_t, kMaxLongNameEntries * kUnitsPerEntry> units{};
    std::size_t size = 0;
    ended = false;
    for (std::size_t i = 0; i < count; ++i) {
        const ByteView e = dir.sub(run[i], kEntrySize);
        for (const std::size_t offset : kUnitOffsets) {
            const std::uint16_t u = e.u16(offset);
            if (ended) {
                if (u != 0xFFFF && u != 0) {
                    return false;
                }
            } else if (u == 0) {
                // The end of the name lies in the first (last-placed) entry only.
                if (i + 1 != count) {
                    return false;
                }
                ended = true;
            } else if (u == 0xFFFF) {
                return false;
            } else {
                units[size++] = u;
            }
        }
    }
    if (size == 0 || size > kMaxLongNameUnits) {
        return false;
    }
    name = CodePoints();
    return decode_utf16(units.data(), size, name);
}

}  // namespace

std::uint8_t short_name_checksum(const std::uint8_t* name11) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i) {
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    }
    return sum;
}

std::optional<std::string> proven_long_name(const ByteView& dir, std::size_t entry_offset) {
    if (!dir.holds(entry_offset, kEntrySize) || entry_offset % kEntrySize != 0) {
        return std::nullopt;
    }
    const ByteView entry = dir.sub(entry_offset, kEntrySize);
    const bool deleted = entry.u8(0) == kDeletedMark;
    if (entry_offset < kEntrySize || !is_long_name_entry(dir.sub(entry_offset - kEntrySize, 32))) {
        return std::nullopt;
    }
    const std::uint8_t sum = dir.u8(entry_offset - kEntrySize + 13);

    // Nearest entry first: it holds units 1 to 13.
    std::array<std::size_t, kMaxLongNameEntries> run{};
    std::size_t entries = 0;
    bool flagged = false;
    bool all_marked = true;
    for (std::size_t at = entry_offset; at >= kEntrySize && !flagged;) {
        at -= kEntrySize;
        const ByteView e = dir.sub(at, kEntrySize);
        if (!is_long_name_entry(e) || e.u8(13) != sum) {
            break;
        }
        if (entries == kMaxLongNameEntries) {
            return std::nullopt;  // longer than any name
        }
        const auto k = static_cast<std::uint8_t>(entries + 1);
        const std::uint8_t order = e.u8(0);
        if (order == kDeletedMark && deleted) {
            run[entries++] = at;
        } else if (order == k || order == (kLastEntryFlag | k)) {
            run[entries++] = at;
            flagged = order == (kLastEntryFlag | k);
            all_marked = false;
        } else {
            return std::nullopt;  // a broken sequence
        }
    }
    // Stored sequence numbers must reach their flagged first entry; only a run wholly
    // marked deleted counts by position.
    if (!flagged && !all_marked) {
        return std::nullopt;
    }

    std::array<std::uint8_t, 11> name11{};
    for (std::size_t i = 0; i < name11.size(); ++i) {
        name11[i] = entry.u8(i);
    }
    if (deleted) {
        // The checksum decides the lost first byte: each step rotates and adds, so it is
        // undone from the last byte back, and no other byte value gives the same sum. It
        // must be a short-name character (and, below, agree with the long name).
        std::uint8_t first = sum;
        for (std::size_t i = 10; i >= 1; --i) {
            const auto before = static_cast<std::uint8_t>(first - name11[i]);
            first = static_cast<std::uint8_t>((before << 1) | (before >> 7));
        }
        name11[0] = first;
        if (!valid_first_short_byte(first) || short_name_checksum(name11.data()) != sum) {
            return std::nullopt;
        }
    } else if (short_name_checksum(name11.data()) != sum) {
        return std::nullopt;
    }

    CodePoints name;
    if (!deleted || flagged) {
        bool ended = false;
        if (!decode_run(dir, run, entries, name, ended) || short_basis(name).size == 0) {
            return std::nullopt;
        }
    } else {
        // A deleted run counts by position only, so it may run on into an older run of the
        // same checksum, or have lost its far entries to a newer file. Of the lengths that
        // end the name (its end mark in the farthest entry, or a name that fills its entries
        // exactly with an extension that agrees), the shortest whose short-name form the
        // short entry is wins.
        bool found = false;
        for (std::size_t count = 1; count <= entries && !found; ++count) {
            bool ended = false;
            if (!decode_run(dir, run, count, name, ended)) {
                continue;
            }
            const CodePoints basis = short_basis(name);
            found = basis.size > 0 && short_byte_agrees(name11[0], basis.at[0]) &&
                    (ended || extension_agrees(entry, basis)) &&
                    (plausible_short_form(name11, name, false) ||
                     plausible_short_form(name11, name, true));
        }
        if (!found) {
            return std::nullopt;
        }
    }

    std::string out;
    out.reserve(name.size * 3);
    for (std::size_t i = 0; i < name.size; ++i) {
        append_utf8(out, name.at[i]);
    }
    if (out == "." || out == "..") {
        return std::nullopt;
    }
    return out;
}

}  // namespace fat32
