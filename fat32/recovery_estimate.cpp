/*
 * Judges from the used-cluster index whether a deleted file's bytes can still be there, assuming
 * one consecutive run of clusters. The checks go from the entry's own fields to the first cluster
 * and then to the rest of the run, and the first that applies decides.
 */
#include "fat32/recovery_estimate.h"

namespace fat32 {

RecoveryEstimate estimate_contiguous(const UsedClusterIndex& taken, std::uint32_t first_cluster,
                                     std::uint64_t size, std::uint64_t cluster_size) {
    if (size == 0) {
        return RecoveryEstimate::empty;
    }
    // The restore refuses clusters 0 and 1; nothing of the file comes back from them.
    if (first_cluster < 2 || cluster_size == 0) {
        return RecoveryEstimate::no_location;
    }
    if (first_cluster > taken.covered()) {
        return RecoveryEstimate::beyond_volume;
    }
    if (taken.taken_in(first_cluster, first_cluster) != 0) {
        return RecoveryEstimate::overwritten;
    }
    // Rounds up to whole clusters: 10000 bytes at 4096 per cluster from cluster 5 need 3, so last
    // is 7. The sum is 64-bit and may exceed any 32-bit cluster number.
    const std::uint64_t last = first_cluster + (size + cluster_size - 1) / cluster_size - 1;
    // A one-cluster file has no later clusters to ask about. A used later cluster is reported as
    // partial before the run's end is compared with the volume.
    if (last > first_cluster && taken.taken_in(first_cluster + 1, last) != 0) {
        return RecoveryEstimate::partial;
    }
    return last > taken.covered() ? RecoveryEstimate::beyond_volume : RecoveryEstimate::intact;
}

const char* estimate_name(RecoveryEstimate estimate) {
    switch (estimate) {
        case RecoveryEstimate::intact:
            return "intact";
        case RecoveryEstimate::partial:
            return "partial";
        case RecoveryEstimate::overwritten:
            return "overwritten";
        case RecoveryEstimate::empty:
            return "empty";
        case RecoveryEstimate::no_location:
            return "no-location";
        case RecoveryEstimate::beyond_volume:
            return "beyond-volume";
        case RecoveryEstimate::unknown:
            break;
    }
    return "";
}

}  // namespace fat32
