#include "engine/entry_times_index.h"

#include <exception>
#include <limits>

#include "engine/cancel_flag.h"
#include "fat32/deleted_scan.h"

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

// The metadata text the scan writes for meta's entry; empty when a value cannot be one.
std::string meta_text(const fat32::FatMeta& meta) {
    try {
        const auto u32 = [&meta](const char* key) {
            const std::int64_t v = meta.at(key);
            if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
                throw std::out_of_range(key);
            }
            return static_cast<std::uint32_t>(v);
        };
        const std::int64_t disk = meta.at("disk");
        const std::int64_t offset = meta.at("offset");
        if (disk < std::numeric_limits<int>::min() || disk > std::numeric_limits<int>::max() ||
            offset < 0) {
            return {};
        }
        const std::optional<fat32::FatType> type = fat32::fat_type_of(meta);
        if (!type) {
            return {};
        }
        const fat32::FatGeometry geometry{
            u32("bps"),   u32("spc"), u32("reserved"),
            u32("nfats"), u32("spf"), *type == fat32::FatType::fat32 ? 0 : u32("root"),
            *type};
        return fat32::fat_meta_text(static_cast<int>(disk), static_cast<std::uint64_t>(offset),
                                    u32("cluster"), u32("size"), geometry);
    } catch (const std::out_of_range&) {
        return {};
    }
}

}  // namespace

std::optional<fat32::EntryTimes> EntryTimesIndex::times_for(fat32::RawDiskReader& disk,
                                                            const fat32::FatMeta& meta) {
    const std::string text = meta_text(meta);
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
                const auto [at, fresh] = entries.emplace(row.source, row.times);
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
