#include "fat32/fat_meta.h"

#include <cstddef>
#include <limits>
#include <stdexcept>

namespace fat32 {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A decimal integer with optional surrounding blanks and sign; anything else is refused.
std::int64_t parse_integer(const std::string& key, const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    const auto refuse = [&]() { return FatMetaError(key, text); };
    if (begin == end) {
        throw refuse();
    }
    // Accumulate as a negative number so that the int64 minimum fits.
    std::int64_t value = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            throw refuse();
        }
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) {
            throw refuse();
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) {
            throw refuse();
        }
        value = -value;
    }
    return value;
}

}  // namespace

FatMetaError::FatMetaError(std::string key, std::string text)
    : std::invalid_argument("fat32.meta.invalid_integer"),
      key_(std::move(key)),
      text_(std::move(text)) {}

std::int64_t FatMeta::at(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end()) {
        throw std::out_of_range("'" + key + "'");
    }
    return it->second;
}

std::string fat_meta_text(int disk, std::uint64_t offset, std::uint32_t cluster, std::uint32_t size,
                          const FatGeometry& geometry) {
    std::string text = kFatMetaPrefix;
    text.reserve(128);
    text += "disk=" + std::to_string(disk);
    text += "|offset=" + std::to_string(offset);
    text += "|cluster=" + std::to_string(cluster);
    text += "|size=" + std::to_string(size);
    text += "|bps=" + std::to_string(geometry.bps);
    text += "|spc=" + std::to_string(geometry.spc);
    text += "|reserved=" + std::to_string(geometry.reserved);
    text += "|nfats=" + std::to_string(geometry.nfats);
    text += "|spf=" + std::to_string(geometry.spf);
    if (geometry.type != FatType::fat32) {
        text += "|root=" + std::to_string(geometry.root_entries);
        text += "|fs=";
        text += fat_type_name(geometry.type);
    }
    return text;
}

const char* fat_type_name(FatType type) {
    switch (type) {
        case FatType::fat12:
            return "fat12";
        case FatType::fat16:
            return "fat16";
        case FatType::fat32:
            break;
    }
    return "fat32";
}

std::optional<FatType> fat_type_of(const FatMeta& meta) {
    if (meta.fs.empty()) {
        return FatType::fat32;
    }
    for (const FatType type : {FatType::fat12, FatType::fat16, FatType::fat32}) {
        if (meta.fs == fat_type_name(type)) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<FatMeta> parse_fat_meta(const std::string& text) {
    const std::string prefix = kFatMetaPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    FatMeta meta;
    // The prefix's own "|" ends the first piece, which is dropped.
    std::size_t begin = prefix.size();
    while (true) {
        const std::size_t bar = text.find('|', begin);
        const std::string piece = text.substr(begin, bar == std::string::npos ? bar : bar - begin);
        const std::size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            const std::string key = piece.substr(0, eq);
            if (key == "fs") {
                // An exFAT row keeps this prefix: its numbers are no FAT geometry.
                meta.fs = piece.substr(eq + 1);
                if (!fat_type_of(meta)) {
                    throw FatMetaError(key, meta.fs);
                }
            } else {
                meta.values[key] = parse_integer(key, piece.substr(eq + 1));
            }
        }
        if (bar == std::string::npos) {
            break;
        }
        begin = bar + 1;
    }
    return meta;
}

}  // namespace fat32
