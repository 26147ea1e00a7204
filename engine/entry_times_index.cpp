#include "engine/entry_times_index.h"

#include <exception>
#include <limits>

#include "engine/cancel_flag.h"
#include "fat32/deleted_scan.h"
#include "fat32/fat_meta.h"

namespace engine {
namespace {

bool same(const fat32::FatTimestamp& a, const fat32::FatTimestamp& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

bool same(const std::optional<fat32::FatTimestamp>& a,
          const std::optional<fat32::FatTimestamp>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// The nine values of the metadata text side by side as bytes, in the text's order; empty
// when one is missing. Two entries share a key exactly when the scan writes one text for both.
std::string key_of(const fat32::FatMeta& meta) {
    std::string key;
    key.reserve(9 * sizeof(std::int64_t));
    for (const char* name :
         {"disk", "offset", "cluster", "size", "bps", "spc", "reserved", "nfats", "spf"}) {
        const auto it = meta.values.find(name);
        if (it == meta.values.end()) {
            return {};
        }
        key.append(reinterpret_cast<const char*>(&it->second), sizeof(it->second));
    }
    // The width and, on FAT12/16, the root entry count are part of the text too.
    const std::optional<fat32::FatType> type = fat32::fat_type_of(meta);
    if (!type) {
        return {};
    }
    key.push_back(static_cast<char>(*type));
    if (*type != fat32::FatType::fat32) {
        const auto root = meta.values.find("root");
        if (root == meta.values.end()) {
            return {};
        }
        key.append(reinterpret_cast<const char*>(&root->second), sizeof(root->second));
    }
    return key;
}

}  // namespace

std::optional<fat32::EntryTimes> EntryTimesIndex::times_for(fat32::RawDiskReader& disk,
                                                            const fat32::FatMeta& meta) {
    const std::string text = key_of(meta);
    if (text.empty()) {
        return std::nullopt;
    }
    const std::pair<std::int64_t, std::int64_t> key{meta.at("disk"), meta.at("offset")};
    auto volume = volumes_.find(key);
    if (volume == volumes_.end()) {
        Volume entries;
        try {
            fat32::ScanLimits limits;
            limits.estimate = false;
            const fat32::DeletedScanResult scan = fat32::scan_deleted_entries(
                disk, static_cast<int>(key.first), static_cast<std::uint64_t>(key.second), limits);
            for (const fat32::RecoveryRow& row : scan.rows) {
                const std::optional<fat32::FatMeta> scanned = fat32::parse_fat_meta(row.source);
                if (!scanned) {
                    continue;
                }
                const auto [at, fresh] = entries.emplace(key_of(*scanned), row.times);
                // Entries sharing one text but not their stamps prove none of them.
                if (!fresh && at->second &&
                    (!same(at->second->modified, row.times.modified) ||
                     !same(at->second->created, row.times.created))) {
                    at->second.reset();
                }
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            // A volume that cannot be scanned gives no stamps; the restore goes on.
        }
        volume = volumes_.emplace(key, std::move(entries)).first;
    }
    const auto found = volume->second.find(text);
    if (found == volume->second.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace engine
