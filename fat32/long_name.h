#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fat32/byte_view.h"

namespace fat32 {

// Most long-name entries one name can take (255 units, 13 per entry).
inline constexpr std::size_t kMaxLongNameEntries = 20;
inline constexpr std::size_t kMaxLongNameUnits = 255;

// The checksum of an 11-byte short name that every long-name entry of its run stores.
std::uint8_t short_name_checksum(const std::uint8_t* name11);

// The long name (UTF-8) of the short entry at entry_offset in dir, taken only from the
// entries in front of it inside dir, and only when they prove it:
// - a run of long-name entries, all with the short name's checksum, at most
//   kMaxLongNameEntries of them and kMaxLongNameUnits UTF-16 units;
// - stored sequence numbers counting down to 1 with the last-entry flag on the first
//   entry; a deleted entry's run, whose sequence bytes hold the deleted mark, counts by
//   position: of the lengths that hold the name's end (or, filled exactly, an extension
//   that agrees with the short one, since its front entries may have been reused), the
//   shortest whose 8.3 form the short entry plausibly is (extension cut to three, basis
//   whole, as a prefix before "~N" or in Windows' hashed form) is taken;
// - for a deleted entry, exactly one character valid in a short name restores the lost
//   first byte under that checksum, and it agrees with the long name's first character;
// - UTF-16 that decodes (surrogate pairs joined) to a name FAT allows.
// nullopt in every other case: the caller keeps the short name.
std::optional<std::string> proven_long_name(const ByteView& dir, std::size_t entry_offset);

}  // namespace fat32
