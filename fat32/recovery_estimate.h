#pragma once

#include <cstdint>

#include "fat32/recovery_row.h"
#include "fat32/used_cluster_index.h"

namespace fat32 {

// The estimate of a deleted entry under the restore's assumption that its bytes lie in
// consecutive clusters from first_cluster on. A cluster past the volume's last counts as in
// use: the restore cannot read it.
RecoveryEstimate estimate_contiguous(const UsedClusterIndex& taken, std::uint32_t first_cluster,
                                     std::uint64_t size, std::uint64_t cluster_size);

// The estimate as the command line writes it: intact, partial, overwritten, empty,
// no-location, beyond-volume; "" for unknown.
const char* estimate_name(RecoveryEstimate estimate);

}  // namespace fat32
