#include "fat32/recovery_estimate.h"

namespace fat32 {

RecoveryEstimate estimate_contiguous(const FatTable& fat, std::uint32_t first_cluster,
                                     std::uint64_t size, std::uint64_t cluster_size,
                                     std::uint32_t last_cluster) {
    if (size == 0) {
        return RecoveryEstimate::empty;
    }
    // The restore refuses clusters 0 and 1; nothing of the file comes back from them.
    if (first_cluster < 2 || first_cluster > last_cluster || cluster_size == 0 ||
        fat.nxt(first_cluster) != 0) {
        return RecoveryEstimate::overwritten;
    }
    const std::uint64_t clusters = (size + cluster_size - 1) / cluster_size;
    for (std::uint64_t i = 1; i < clusters; ++i) {
        const std::uint64_t c = first_cluster + i;
        if (c > last_cluster || fat.nxt(static_cast<std::uint32_t>(c)) != 0) {
            return RecoveryEstimate::partial;
        }
    }
    return RecoveryEstimate::intact;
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
        case RecoveryEstimate::unknown:
            break;
    }
    return "";
}

}  // namespace fat32
