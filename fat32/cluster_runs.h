#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// Clusters read in their order, one request per run of consecutive cluster numbers, so a
// directory costs a stick one command per run rather than one per cluster.
struct ClusterRunsRead {
    std::vector<std::uint8_t> bytes;
    // Clusters asked for: all of them, or after a short read (the device's end) those up to
    // and including the one the read ended in.
    std::size_t clusters_reached = 0;
    bool short_read = false;
};

// size: the bytes wanted, at most clusters.size() * cluster_size (the last cluster may be
// cut). offset_of gives a cluster's byte offset on the disk.
ClusterRunsRead read_cluster_runs(RawDiskReader& disk, const std::vector<std::uint32_t>& clusters,
                                  std::uint64_t cluster_size, std::size_t size,
                                  const std::function<std::uint64_t(std::uint32_t)>& offset_of);

}  // namespace fat32
