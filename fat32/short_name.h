#pragma once

#include <cstdint>
#include <string>

#include "fat32/byte_view.h"

namespace fat32 {

// First name byte of a deleted entry.
inline constexpr std::uint8_t kDeletedMark = 0xE5;
// First name byte standing for 0xE5 (σ in code page 437) in a name that is not deleted.
inline constexpr std::uint8_t kEscapedE5 = 0x05;

// The 8.3 name of a 32-byte directory entry as UTF-8: name and extension decoded from code
// page 437 and stripped of trailing white space, joined by a dot when the extension is not
// empty; a deleted entry's first byte reads as "?", a first byte 0x05 as σ (0xE5).
std::string short_name(const ByteView& entry);

// The type of a file name: from its last dot on, lower-cased, unless that dot begins the
// name; empty when there is none.
std::string file_type(const std::string& name);

}  // namespace fat32
