#pragma once

#include <cstdint>

#include "fat32/fat_table.h"
#include "fat32/recovery_row.h"

namespace fat32 {

// The estimate of a deleted entry under the restore's assumption that its bytes lie in
// consecutive clusters from first_cluster on. A cluster past last_cluster counts as in use:
// the restore cannot read it.
RecoveryEstimate estimate_contiguous(const FatTable& fat, std::uint32_t first_cluster,
                                     std::uint64_t size, std::uint64_t cluster_size,
                                     std::uint32_t last_cluster);

// The estimate as the command line writes it: intact, partial, overwritten, empty; "" for
// unknown.
const char* estimate_name(RecoveryEstimate estimate);

}  // namespace fat32
