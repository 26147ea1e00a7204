#include "fat32/short_name.h"

#include <array>
#include <cstddef>

#include "fat32/cp437.h"

namespace fat32 {

namespace {

// Padding may be any white space a decoded name can hold, the separator controls and
// code page 437's no-break space (0xFF) included.
bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0xA0;
}

// Appends bytes [begin, end) of the entry as UTF-8, without trailing white space.
void append_field(std::string& out, const ByteView& entry, std::size_t begin, std::size_t end,
                  bool deleted_first) {
    std::array<char32_t, 8> text{};
    std::size_t length = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t byte = entry.u8(i);
        if (i == 0 && deleted_first) {
            text[length++] = '?';
        } else {
            // A name that really begins with 0xE5 stores 0x05 there, so the mark stays free.
            text[length++] = cp437_code_point(i == 0 && byte == kEscapedE5 ? kDeletedMark : byte);
        }
    }
    while (length > 0 && is_space(text[length - 1])) {
        --length;
    }
    for (std::size_t i = 0; i < length; ++i) {
        append_utf8(out, text[i]);
    }
}

// Lower case of the letters code page 437 can produce: ASCII, Latin-1 and Greek capitals.
char32_t to_lower(char32_t cp) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ||
        (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)) {
        return cp + 0x20;
    }
    return cp;
}

// Decodes the UTF-8 sequence at i and advances i past it; returns false, leaving i, when
// the bytes there are not one well-formed sequence.
bool next_code_point(const std::string& s, std::size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (b0 < 0x80) {
        cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return false;
    }
    if (extra > s.size() - i - 1) {
        return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return true;
}

}  // namespace

std::string short_name(const ByteView& entry) {
    const bool deleted = entry.u8(0) == kDeletedMark;
    std::string out;
    out.reserve(24);
    append_field(out, entry, 0, 8, deleted);
    const std::size_t name_end = out.size();
    out.push_back('.');
    append_field(out, entry, 8, 11, false);
    if (out.size() == name_end + 1) {
        out.resize(name_end);
    }
    return out;
}

std::string file_type(const std::string& name) {
    // A dot byte never occurs inside a multi-byte UTF-8 sequence.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return std::string();
    }
    std::string out;
    out.reserve(name.size() - dot);
    for (std::size_t i = dot; i < name.size();) {
        char32_t cp = 0;
        if (next_code_point(name, i, cp)) {
            append_utf8(out, to_lower(cp));
        } else {
            out.push_back(name[i++]);
        }
    }
    return out;
}

}  // namespace fat32
