#include "fat32/contiguous_restore.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fat32/boot_sector.h"
#include "fat32/scan_error.h"
#include "fat32/stop_request.h"

namespace fat32 {
namespace {

constexpr std::int64_t kMaxU32 = 0xFFFFFFFFLL;
constexpr std::int64_t kMaxOffset = std::int64_t{1} << 60;  // far beyond any real disk

std::int64_t meta_value(const FatMeta& meta, const char* key) {
    try {
        return meta.at(key);
    } catch (const std::out_of_range&) {
        throw RestoreError(RestoreFailure::missing_key, key);
    }
}

std::int64_t checked_value(const FatMeta& meta, const char* key, std::int64_t low,
                           std::int64_t high) {
    const std::int64_t value = meta_value(meta, key);
    if (value < low || value > high) {
        throw RestoreError(RestoreFailure::invalid_value, key, value);
    }
    return value;
}

bool valid_bps(std::int64_t bps) {
    return bps == 512 || bps == 1024 || bps == 2048 || bps == 4096;
}

struct Geometry {
    std::int64_t offset, bps, spc, reserved, nfats, spf;
    std::int64_t root;  // root entries of a FAT12 or FAT16 row, 0 on FAT32
    FatType type;
};

// The highest cluster number of the volume whose boot sector lies at the row's offset.
// The row names its disk by number, and after a re-plug that number can belong to another
// disk: unless a boot sector of the row's own geometry is there, the row is refused rather
// than restored from whatever those sectors hold. A device failure propagates as DiskError.
std::uint64_t volume_last_cluster(RawDiskReader& disk, const Geometry& g) {
    BootSector boot;
    try {
        boot = read_boot_sector(disk, static_cast<std::uint64_t>(g.offset));
    } catch (const ScanError&) {
        throw RestoreError(RestoreFailure::no_boot_sector, std::string(), g.offset);
    }
    const FatGeometry& b = boot.geometry;
    if (b.bps != g.bps || b.spc != g.spc || b.reserved != g.reserved || b.nfats != g.nfats ||
        b.spf != g.spf || b.type != g.type ||
        (g.type != FatType::fat32 && b.root_entries != g.root)) {
        throw RestoreError(RestoreFailure::geometry_mismatch, std::string(), g.offset);
    }
    // Never below 2: an unusable total sector count falls back to the FAT's own size.
    return boot.last_cluster();
}

// Reads a whole cluster at at; a read the disk refuses is tried once more. False when both
// were refused, with the second one's failure.
bool read_twice(RawDiskReader& disk, std::uint64_t at, std::vector<char>& cluster, std::size_t& got,
                std::optional<DiskError>& reason) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            got = std::min(disk.read(at, cluster.data(), cluster.size()), cluster.size());
            return true;
        } catch (const DiskError& e) {
            reason = e;
        }
    }
    return false;
}

const char* identifier(RestoreFailure code) {
    switch (code) {
        case RestoreFailure::missing_key:
            return "fat32.restore.missing_key";
        case RestoreFailure::invalid_value:
            return "fat32.restore.invalid_value";
        case RestoreFailure::no_boot_sector:
            return "fat32.restore.no_boot_sector";
        case RestoreFailure::geometry_mismatch:
            return "fat32.restore.geometry_mismatch";
        case RestoreFailure::invalid_first_cluster:
            return "fat32.restore.invalid_first_cluster";
    }
    return "fat32.restore";
}

}  // namespace

RestoreError::RestoreError(RestoreFailure code, std::string key, std::int64_t value)
    : std::runtime_error(identifier(code)), code_(code), key_(std::move(key)), value_(value) {}

ContiguousPlan plan_contiguous_restore(RawDiskReader& disk, const FatMeta& meta,
                                       RestoreReadCache* cache) {
    // Every key must be present before any value is judged, so a row missing several
    // keys names the first one in the metadata's own order.
    for (const char* key :
         {"disk", "offset", "cluster", "size", "bps", "spc", "reserved", "nfats", "spf"}) {
        meta_value(meta, key);
    }
    Geometry g{};
    g.offset = checked_value(meta, "offset", 0, kMaxOffset);
    const std::int64_t cluster = checked_value(meta, "cluster", 0, kMaxU32);
    const std::int64_t size = checked_value(meta, "size", 0, kMaxU32);
    g.bps = checked_value(meta, "bps", 512, 4096);
    if (!valid_bps(g.bps)) {
        throw RestoreError(RestoreFailure::invalid_value, "bps", g.bps);
    }
    g.spc = checked_value(meta, "spc", 1, 255);
    g.reserved = checked_value(meta, "reserved", 0, 0xFFFF);
    g.nfats = checked_value(meta, "nfats", 0, 255);
    g.spf = checked_value(meta, "spf", 1, kMaxU32);
    const std::optional<FatType> type = fat_type_of(meta);
    if (!type) {
        throw RestoreError(RestoreFailure::invalid_value, "fs", 0);
    }
    g.type = *type;
    g.root = g.type == FatType::fat32 ? 0 : checked_value(meta, "root", 1, 0xFFFF);
    // The fixed root region of FAT12 and FAT16 lies between the FATs and the data.
    const std::int64_t root_sectors = (g.root * 32 + g.bps - 1) / g.bps;

    if (size > 0 && cluster < 2) {
        throw RestoreError(RestoreFailure::invalid_first_cluster);
    }

    ContiguousPlan plan;
    // At most 2^60 + (65535 + 255 * 2^32) * 4096: no overflow.
    plan.data_start = static_cast<std::uint64_t>(g.offset) +
                      (static_cast<std::uint64_t>(g.reserved) +
                       static_cast<std::uint64_t>(g.nfats) * static_cast<std::uint64_t>(g.spf) +
                       static_cast<std::uint64_t>(root_sectors)) *
                          static_cast<std::uint64_t>(g.bps);
    plan.cluster_size = static_cast<std::uint32_t>(g.bps * g.spc);
    plan.first_cluster = static_cast<std::uint64_t>(cluster);
    plan.size = static_cast<std::uint64_t>(size);
    if (size > 0) {
        const RestoreReadCache::VolumeKey key{
            static_cast<std::uint64_t>(g.offset), g.bps, g.spc, g.reserved, g.nfats, g.spf,
            static_cast<std::int64_t>(g.type),    g.root};
        if (cache != nullptr) {
            plan.last_cluster = cache->checked_volume(disk, key);
        }
        if (!plan.last_cluster) {
            plan.last_cluster = volume_last_cluster(disk, g);
            if (cache != nullptr) {
                cache->remember_volume(disk, key, *plan.last_cluster);
            }
        }
    }
    return plan;
}

RestoreResult copy_contiguous_clusters(RawDiskReader& disk, const ContiguousPlan& plan,
                                       const ByteSink& sink) {
    RestoreResult result;
    std::uint64_t wanted = plan.size;
    if (wanted == 0) {
        result.complete = true;
        return result;
    }
    if (plan.first_cluster < 2 || plan.cluster_size == 0) {
        throw RestoreError(RestoreFailure::invalid_first_cluster);
    }
    const std::uint64_t per_run = std::max<std::uint64_t>(1, kRestoreRunBytes / plan.cluster_size);
    const std::uint64_t clusters_wanted = (wanted + plan.cluster_size - 1) / plan.cluster_size;
    std::vector<char> buffer(
        static_cast<std::size_t>(std::min(per_run, clusters_wanted) * plan.cluster_size));
    std::vector<char> cluster;
    for (std::uint64_t current = plan.first_cluster; wanted > 0;) {
        throw_if_stop_requested();
        if (plan.last_cluster && current > *plan.last_cluster) {
            break;
        }
        std::uint64_t count =
            std::min(per_run, (wanted + plan.cluster_size - 1) / plan.cluster_size);
        if (plan.last_cluster) {
            count = std::min(count, *plan.last_cluster - current + 1);
        }
        const std::uint64_t at = plan.data_start + (current - 2) * plan.cluster_size;
        const auto asked = static_cast<std::size_t>(count * plan.cluster_size);
        std::size_t got = 0;
        bool refused = false;
        try {
            got = std::min(disk.read(at, buffer.data(), asked), asked);
        } catch (const DiskError&) {
            refused = true;
        }
        if (refused) {
            // Cluster by cluster, so only the clusters the disk refuses twice are lost.
            got = 0;
            cluster.resize(plan.cluster_size);
            for (std::uint64_t i = 0; i < count; ++i) {
                throw_if_stop_requested();
                std::size_t one = 0;
                std::optional<DiskError> reason;
                if (!read_twice(disk, at + i * plan.cluster_size, cluster, one, reason)) {
                    // Only inside a volume of known size is a refused cluster known to be data.
                    if (!plan.last_cluster) {
                        throw *reason;
                    }
                    one = cluster.size();
                    std::fill(cluster.begin(), cluster.end(), '\0');
                    result.unreadable_bytes +=
                        std::min<std::uint64_t>(wanted - std::min<std::uint64_t>(wanted, got), one);
                }
                std::copy(cluster.begin(), cluster.begin() + static_cast<std::ptrdiff_t>(one),
                          buffer.begin() + static_cast<std::ptrdiff_t>(got));
                got += one;
                if (one < cluster.size()) {
                    break;
                }
            }
        }
        if (got == 0) {
            break;
        }
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, got));
        sink(buffer.data(), part);
        wanted -= part;
        result.bytes_written += part;
        // A short read ends inside the run: go on after the last cluster it touched, where
        // the device answers with nothing at its end.
        current += got < asked ? (got + plan.cluster_size - 1) / plan.cluster_size : count;
    }
    // A stop asked for while the last run was read still finds the file unfinished.
    throw_if_stop_requested();
    result.complete = wanted == 0;
    return result;
}

RestoreResult recover_contiguous_fat32(RawDiskReader& disk, const FatMeta& meta,
                                       const ByteSink& sink) {
    return copy_contiguous_clusters(disk, plan_contiguous_restore(disk, meta), sink);
}

}  // namespace fat32
