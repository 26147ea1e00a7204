/*
 * Reads a list of clusters into one buffer, merging neighbours into single requests, until the
 * wanted size is reached or a read comes back short.
 */
#include "fat32/cluster_runs.h"

#include <algorithm>

namespace fat32 {

ClusterRunsRead read_cluster_runs(RawDiskReader& disk, const std::vector<std::uint32_t>& clusters,
                                  std::uint64_t cluster_size, std::size_t size,
                                  const std::function<std::uint64_t(std::uint32_t)>& offset_of) {
    ClusterRunsRead out;
    out.bytes.resize(size);
    std::size_t have = 0;
    std::size_t done = 0;
    while (done < clusters.size() && have < size) {
        // Clusters 5, 6, 7, 12 become a run of three and a run of one.
        std::size_t run = 1;
        while (done + run < clusters.size() &&
               clusters[done + run] == clusters[done + run - 1] + 1) {
            ++run;
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(run * cluster_size, size - have));
        const std::size_t got =
            std::min(disk.read(offset_of(clusters[done]), out.bytes.data() + have, want), want);
        have += got;
        if (got < want) {
            // Counts the cluster the read ended in: 5000 bytes with 4096-byte clusters give 1 + 1
            // = 2 reached.
            done += std::min<std::size_t>(run, static_cast<std::size_t>(got / cluster_size) + 1);
            out.short_read = true;
            break;
        }
        done += run;
    }
    out.bytes.resize(have);
    out.clusters_reached = done;
    return out;
}

}  // namespace fat32
