/*
 * Writes and reads the text that lets a result row find its exFAT file again: a prefix, then
 * key=value pieces joined by bars. exfat_meta_text builds it, and parse_exfat_meta splits it into
 * a map, checks each value's range and fills the same struct, so both sides must agree on the
 * keys. The fs piece decides whether a text is of this kind at all; once it is, a bad value throws
 * instead of giving an empty result.
 */
#include "fat32/exfat_meta.h"

#include <charconv>
#include <map>

#include "fat32/exfat_error.h"
#include "fat32/fat_meta.h"

namespace fat32 {
namespace {

// Skips the prefix by length without comparing it, so callers check it first. A repeated key keeps
// its last value, and only the first "=" splits a piece, so a value may contain more of them.
std::map<std::string, std::string> pieces(const std::string& text) {
    std::map<std::string, std::string> out;
    const std::string prefix = kFatMetaPrefix;
    std::size_t begin = prefix.size();
    while (begin <= text.size()) {
        const std::size_t bar = text.find('|', begin);
        const std::string piece =
            text.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
        const std::size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            out[piece.substr(0, eq)] = piece.substr(eq + 1);
        }
        if (bar == std::string::npos) {
            break;
        }
        begin = bar + 1;
    }
    return out;
}

// The number must fill the whole piece: "12x" and an empty value are refused. An optional key that
// is absent gives zero, but one that is present still has to be in range.
template <typename T>
T value_of(const std::map<std::string, std::string>& values, const char* key, T low, T high,
           bool required = true) {
    const auto it = values.find(key);
    if (it == values.end()) {
        if (required) {
            throw ExfatError(ExfatErrorCode::meta_missing_key, key);
        }
        return T{};
    }
    const std::string& text = it->second;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < low ||
        value > high) {
        throw ExfatError(ExfatErrorCode::meta_bad_value, std::string(key) + "=" + text);
    }
    return value;
}

}  // namespace

std::string exfat_meta_text(const ExfatRowMeta& m) {
    std::string t = kFatMetaPrefix;
    t.reserve(256);
    // The first piece takes no bar, because it follows the prefix directly.
    const auto add = [&t](const char* key, auto value, bool first = false) {
        if (!first) {
            t += '|';
        }
        t += key;
        t += '=';
        t += std::to_string(value);
    };
    add("disk", m.disk, true);
    add("offset", m.offset);
    add("cluster", m.cluster);
    add("size", m.size);
    add("bps", m.bps);
    add("spc", m.spc);
    t += '|';
    t += kExfatFsPiece;
    add("heap", m.heap);
    add("clusters", m.clusters);
    add("serial", m.serial);
    add("nofat", m.no_fat_chain ? 1 : 0);
    add("valid", m.valid_size);
    add("mtime", m.modified);
    add("m10", m.modified_10ms);
    add("mutc", m.modified_utc);
    add("ctime", m.created);
    add("c10", m.created_10ms);
    add("cutc", m.created_utc);
    // Leaving out a zero loses nothing, since the parser reads a missing proof as 0.
    if (m.proof != 0) {
        add("proof", m.proof);
    }
    return t;
}

bool is_exfat_meta_text(const std::string& text) {
    const std::string prefix = kFatMetaPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const auto values = pieces(text);
    const auto fs = values.find("fs");
    return fs != values.end() && fs->second == "exfat";
}

std::optional<ExfatRowMeta> parse_exfat_meta(const std::string& text) {
    if (!is_exfat_meta_text(text)) {
        return std::nullopt;
    }
    const auto v = pieces(text);
    constexpr std::uint32_t kU32 = 0xFFFFFFFFu;
    ExfatRowMeta m;
    m.disk = value_of<std::int64_t>(v, "disk", -1, 0x7FFFFFFF);
    m.offset = value_of<std::uint64_t>(v, "offset", 0, std::uint64_t{1} << 60);
    m.cluster = value_of<std::uint32_t>(v, "cluster", 0, kU32);
    m.size = value_of<std::uint64_t>(v, "size", 0, std::uint64_t{1} << 62);
    m.bps = value_of<std::uint32_t>(v, "bps", 512, 4096);
    m.spc = value_of<std::uint32_t>(v, "spc", 1, std::uint32_t{1} << 25);
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1536 & 1535
    // is 1024 and is refused.
    if ((m.bps & (m.bps - 1)) != 0) {
        throw ExfatError(ExfatErrorCode::meta_bad_value, "bps=" + v.at("bps"));
    }
    // A cluster may be 32 MiB at most, so 512-byte sectors allow 65536 per cluster and 4096-byte
    // ones 8192. The product is widened first because it can exceed 32 bits.
    if ((m.spc & (m.spc - 1)) != 0 || std::uint64_t{m.bps} * m.spc > (1u << 25)) {
        throw ExfatError(ExfatErrorCode::meta_bad_value, "spc=" + v.at("spc"));
    }
    m.heap = value_of<std::uint32_t>(v, "heap", 0, kU32);
    m.clusters = value_of<std::uint32_t>(v, "clusters", 1, kU32);
    m.serial = value_of<std::uint32_t>(v, "serial", 0, kU32);
    m.no_fat_chain = value_of<std::uint32_t>(v, "nofat", 0, 1) == 1;
    m.valid_size = value_of<std::uint64_t>(v, "valid", 0, std::uint64_t{1} << 62);
    // The stamps are optional: a row without them restores with the file's own times.
    m.modified = value_of<std::uint32_t>(v, "mtime", 0, kU32, false);
    // The raw byte is carried as found, so the limit is 255 and not the 199 that exfat_stamp
    // accepts.
    m.modified_10ms = value_of<std::uint32_t>(v, "m10", 0, 255, false);
    m.modified_utc = value_of<std::uint32_t>(v, "mutc", 0, 255, false);
    m.created = value_of<std::uint32_t>(v, "ctime", 0, kU32, false);
    m.created_10ms = value_of<std::uint32_t>(v, "c10", 0, 255, false);
    m.created_utc = value_of<std::uint32_t>(v, "cutc", 0, 255, false);
    m.proof = value_of<std::uint32_t>(v, "proof", 0, 2, false);
    return m;
}

}  // namespace fat32
