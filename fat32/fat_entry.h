#pragma once

#include <cstddef>
#include <cstdint>

#include "fat32/fat_meta.h"

namespace fat32 {

// One FAT entry of any width, read from the bytes that hold it. Values are widened so that
// the marks compare as FAT32's do: a FAT12 0xFF7 (bad) reads 0x0FFFFFF7 and 0xFF8 and up
// (end of chain) read 0x0FFFFFF8 and up, the same for FAT16's 0xFFF7 and 0xFFF8, so one
// chain walk serves every width.

// Byte offset of cluster c's entry: 1.5 bytes per entry on FAT12, so an entry can straddle
// two bytes and a sector edge.
inline std::uint64_t fat_entry_offset(FatType type, std::uint64_t c) {
    switch (type) {
        case FatType::fat12:
            return c + c / 2;
        case FatType::fat16:
            return c * 2;
        case FatType::fat32:
            break;
    }
    return c * 4;
}

// Bytes read for one entry.
inline std::size_t fat_entry_bytes(FatType type) {
    return type == FatType::fat32 ? 4 : 2;
}

// How many entries size bytes of FAT hold whole.
inline std::uint64_t fat_entry_count(FatType type, std::uint64_t size) {
    switch (type) {
        case FatType::fat12:
            return size * 2 / 3;
        case FatType::fat16:
            return size / 2;
        case FatType::fat32:
            break;
    }
    return size / 4;
}

// Cluster c's entry from the fat_entry_bytes() bytes at p, widened as above.
inline std::uint32_t decode_fat_entry(FatType type, std::uint64_t c, const std::uint8_t* p) {
    const std::uint32_t low16 =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8);
    std::uint32_t value = 0;
    std::uint32_t marks = 0;  // the width's bad-cluster mark; it and everything above are marks
    switch (type) {
        case FatType::fat12:
            value = (c % 2 == 0) ? (low16 & 0x0FFF) : (low16 >> 4);
            marks = 0xFF7;
            break;
        case FatType::fat16:
            value = low16;
            marks = 0xFFF7;
            break;
        case FatType::fat32:
            return (low16 | (static_cast<std::uint32_t>(p[2]) << 16) |
                    (static_cast<std::uint32_t>(p[3]) << 24)) &
                   0x0FFFFFFF;
    }
    return value >= marks ? value - marks + 0x0FFFFFF7 : value;
}

}  // namespace fat32
