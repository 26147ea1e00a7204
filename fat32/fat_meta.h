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

struct FatGeometry {
    std::uint32_t bps = 0;
    std::uint32_t spc = 0;
    std::uint32_t reserved = 0;
    std::uint32_t nfats = 0;
    std::uint32_t spf = 0;
};

// The metadata text for one entry.
std::string fat_meta_text(int disk, std::uint64_t offset, std::uint32_t cluster, std::uint32_t size,
                          const FatGeometry& geometry);

// Parses a source text. Returns nullopt when the text is not FAT32 metadata text; throws
// FatMetaError when a value is not a decimal integer.
std::optional<FatMeta> parse_fat_meta(const std::string& text);

}  // namespace fat32
