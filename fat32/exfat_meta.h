#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fat32 {

// The piece that marks an exFAT row in the metadata text. The text keeps the FAT32 prefix
// and the disk, offset, cluster, size, bps and spc keys, so the table and the copy treat
// both alike; the exFAT geometry and the entry's own fields follow.
inline constexpr const char* kExfatFsPiece = "fs=exfat";

// Locator of a deleted exFAT file, as carried in a result row's source column.
struct ExfatRowMeta {
    std::int64_t disk = 0;
    std::uint64_t offset = 0;  // partition offset in bytes
    std::uint32_t cluster = 0;
    std::uint64_t size = 0;        // DataLength
    std::uint64_t valid_size = 0;  // ValidDataLength
    bool no_fat_chain = false;
    std::uint32_t bps = 0;       // bytes per sector
    std::uint32_t spc = 0;       // sectors per cluster
    std::uint32_t heap = 0;      // cluster heap offset, sectors
    std::uint32_t clusters = 0;  // cluster count
    std::uint32_t serial = 0;    // volume serial number
    // The file entry's raw stamp fields: timestamp, 10 ms increment, UTC offset byte.
    std::uint32_t modified = 0, modified_10ms = 0, modified_utc = 0;
    std::uint32_t created = 0, created_10ms = 0, created_utc = 0;
    // How much of the entry set its entries prove (ExfatProof's number); written only when
    // less than the whole set, as "proof=1" (name by its hash) or "proof=2" (no name).
    std::uint32_t proof = 0;
};

std::string exfat_meta_text(const ExfatRowMeta& meta);

// True when text is metadata text of an exFAT row.
bool is_exfat_meta_text(const std::string& text);

// nullopt when text is no exFAT metadata text; throws ExfatError (meta_missing_key,
// meta_bad_value) when a key is missing or a value is no integer in its range. Pieces
// without "=" (an image's name) are passed over.
std::optional<ExfatRowMeta> parse_exfat_meta(const std::string& text);

}  // namespace fat32
