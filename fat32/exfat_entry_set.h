#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fat32/byte_view.h"
#include "fat32/entry_times.h"

namespace fat32 {

inline constexpr std::size_t kExfatEntrySize = 32;

// Entry types with the in-use bit (0x80) set; a deleted entry has it cleared.
inline constexpr std::uint8_t kExfatInUse = 0x80;
inline constexpr std::uint8_t kExfatBitmapType = 0x81;
inline constexpr std::uint8_t kExfatUpcaseType = 0x82;
inline constexpr std::uint8_t kExfatFileType = 0x85;
inline constexpr std::uint8_t kExfatStreamType = 0xC0;
inline constexpr std::uint8_t kExfatNameType = 0xC1;

// An exFAT time stamp: the local time with its 10 ms part, and the offset from UTC in
// minutes when the writer recorded one.
struct ExfatStamp {
    FatTimestamp local;
    std::optional<int> utc_offset_minutes;
};

// The stamp of the 32-bit field with its 10 ms increment (0 to 199) and UTC offset byte;
// none when the field holds no real date.
std::optional<ExfatStamp> exfat_stamp(std::uint32_t field, std::uint8_t ten_ms,
                                      std::uint8_t utc_offset);

// The up-case table, expanded: one unit per UTF-16 code unit.
class ExfatUpcase {
  public:
    // Identity for every unit except a-z.
    ExfatUpcase();
    // Expands the (possibly compressed) table; nullopt when its checksum or shape is wrong.
    static std::optional<ExfatUpcase> from_table(const std::uint8_t* data, std::size_t size,
                                                 std::uint32_t checksum);
    std::uint16_t up(std::uint16_t unit) const { return map_[unit]; }

  private:
    std::vector<std::uint16_t> map_;
};

// The checksum exFAT keeps for an up-case table.
std::uint32_t exfat_table_checksum(const std::uint8_t* data, std::size_t size);

// The set checksum over count entries, each entry's type taken with its in-use bit set, so
// a deleted set checks as it was written.
std::uint16_t exfat_set_checksum(const ByteView& entries, std::size_t count);

// The name hash of the stream extension entry over the up-cased name.
std::uint16_t exfat_name_hash(const std::u16string& name, const ExfatUpcase& upcase);

// How much of a file entry set the entries prove.
enum class ExfatProof {
    whole = 0,         // the set checksum holds: every field as written
    name_by_hash = 1,  // the checksum fails, but the name entries agree with the stream's hash
    no_name = 2,       // the name entries are gone or disagree: size and place only
};

// One file entry set read from a directory.
struct ExfatEntrySet {
    bool deleted = false;
    bool directory = false;
    ExfatProof proof = ExfatProof::whole;
    std::size_t entries = 1;       // entries the set covers as proven (1 when only the file entry)
    std::u16string name;           // empty unless proven
    std::uint64_t size = 0;        // DataLength
    std::uint64_t valid_size = 0;  // ValidDataLength
    std::uint32_t first_cluster = 0;
    bool no_fat_chain = false;
    std::optional<ExfatStamp> modified;
    std::optional<ExfatStamp> created;
    // The stamp fields as stored, for the row's metadata text.
    std::uint32_t modified_field = 0, created_field = 0;
    std::uint8_t modified_10ms = 0, created_10ms = 0, modified_utc = 0, created_utc = 0;
};

// The file entry set whose file entry is at index (in 32-byte entries) of dir, live or
// deleted as the file entry's type says. none when the entry is no file entry, or when no
// stream extension of the same kind follows it, so nothing about the data is proven.
// Reads only inside dir.
std::optional<ExfatEntrySet> read_entry_set(const ByteView& dir, std::size_t index,
                                            const ExfatUpcase& upcase);

// The name as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(const std::u16string& text);

}  // namespace fat32
