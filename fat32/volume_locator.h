#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// The FAT32 volumes of a whole-disk image (or of a volume image), and what table named them.
struct LocatedVolumes {
    // Byte offsets of the volumes that begin with a FAT32 boot sector, in table order: 0
    // alone when the first sector is itself one (a stick without a partition table); else
    // the GPT's partitions when its header and entry array pass their CRCs, else the MBR's,
    // primary ones first and logical ones (in extended partitions) where their entry stands.
    std::vector<std::uint64_t> offsets;
    // The first sector holds a partition table (an MBR signature with an entry, or a
    // protective MBR): a volume is not to be looked for at 0.
    bool partition_table = false;
    // A protective MBR with no valid GPT behind it.
    bool protective_without_gpt = false;
};

// Only reads; throws DiskError when the device fails on the first sector.
LocatedVolumes find_fat32_volumes(RawDiskReader& disk);

// The first of find_fat32_volumes; none when there is none.
std::optional<std::uint64_t> find_fat32_volume(RawDiskReader& disk);

}  // namespace fat32
