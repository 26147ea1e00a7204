#pragma once

#include <cstdint>
#include <optional>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// Where the exFAT volume of a whole-disk image (or of a volume image) starts: 0 when the
// first sector is itself an exFAT boot sector, else the first GPT or MBR partition, in
// table order, that begins with one. Only reads; throws DiskError.
std::optional<std::uint64_t> find_exfat_volume(RawDiskReader& disk);

}  // namespace fat32
