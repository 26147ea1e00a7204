#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace fat32 {

// Locator of a deleted file's data, as carried in a result row's source column:
// "FAT32
// metadata|disk=1|offset=1048576|cluster=5|size=100|bps=512|spc=8|reserved=32|nfats=2|spf=100"
struct FatMeta {
    std::map<std::string, std::int64_t> values;
    // The "fs=" piece as written ("fat16", "fat12"); empty when the text has none, as a
    // FAT32 row's has not.
    std::string fs;

    // The value of key; throws std::out_of_range naming the key when it is missing.
    std::int64_t at(const std::string& key) const;
};

// A metadata value that is not a decimal integer: the key and the value's text as given.
// The caller words it (engine/fat32_texts.h).
class FatMetaError : public std::invalid_argument {
  public:
    FatMetaError(std::string key, std::string text);
    const std::string& key() const { return key_; }
    const std::string& text() const { return text_; }

  private:
    std::string key_;
    std::string text_;
};

inline constexpr const char* kFatMetaPrefix = "FAT32 metadata|";

// The width of the FAT's entries, which the volume's cluster count decides.
enum class FatType { fat12, fat16, fat32 };

struct FatGeometry {
    std::uint32_t bps = 0;
    std::uint32_t spc = 0;
    std::uint32_t reserved = 0;
    std::uint32_t nfats = 0;
    std::uint32_t spf = 0;  // sectors per FAT, from the 16-bit field on FAT12 and FAT16
    // Entries of the fixed root directory region (FAT12 and FAT16; 0 on FAT32).
    std::uint32_t root_entries = 0;
    FatType type = FatType::fat32;
};

// "fat12", "fat16" or "fat32".
const char* fat_type_name(FatType type);

// The metadata text for one entry. FAT12 and FAT16 rows add "|root=" the root entry count
// and "|fs=fat12" or "|fs=fat16"; a FAT32 row's text has neither.
std::string fat_meta_text(int disk, std::uint64_t offset, std::uint32_t cluster, std::uint32_t size,
                          const FatGeometry& geometry);

// Parses a source text. Returns nullopt when the text is not FAT32 metadata text; throws
// FatMetaError when a value is not a decimal integer, or the "fs" piece names no FAT width
// (an exFAT row). The "fs" piece is kept as text.
std::optional<FatMeta> parse_fat_meta(const std::string& text);

// The FAT width a row names: FAT32 without an "fs" piece; nullopt for any other text.
std::optional<FatType> fat_type_of(const FatMeta& meta);

}  // namespace fat32
