#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "fat32/fat_meta.h"

namespace fat32 {

// Why the scan refused a volume. The caller words it (engine/fat32_texts.h).
enum class ScanFailure {
    boot_sector_unreadable,  // fewer than 90 bytes at the offset
    invalid_geometry,        // bps, spc, spf or rootclus unusable
    fat_too_large,           // the first FAT is larger than the scan holds in memory
    fat_unreadable,          // the device ends right behind the boot sector
    root_unreadable,         // the device ends before the root directory
    root_beyond_volume,      // cluster(): the root's cluster, last_cluster(): the volume's last
};

// A volume the scan refuses: the code and the numbers it names. what() is the code's
// identifier, for logs only.
class ScanError : public std::runtime_error {
  public:
    explicit ScanError(ScanFailure code, std::uint64_t cluster = 0, std::uint64_t last_cluster = 0);
    // A refused boot sector whose layout names its FAT width: FAT32's fields, or a 16-bit
    // layout whose cluster count decides FAT12 or FAT16. None when the layout is 16-bit and
    // the count decides nothing.
    ScanError(ScanFailure code, std::optional<FatType> width);
    ScanFailure code() const { return code_; }
    std::optional<FatType> width() const { return width_; }
    std::uint64_t cluster() const { return cluster_; }
    std::uint64_t last_cluster() const { return last_cluster_; }

  private:
    ScanFailure code_;
    std::uint64_t cluster_;
    std::uint64_t last_cluster_;
    std::optional<FatType> width_;
};

// What a scan left out or assumed; the caller words it.
enum class ScanNoteCode {
    total_sectors_unusable,  // value: the boot sector's count, limit: the FAT's last cluster
    too_deep,                // value: folders not read, limit: the depth bound
    directories_cut,         // value: folders cut, limit: entries read per folder
    row_limit,               // limit: the most rows a scan gives
    directory_byte_limit,    // limit: directory bytes a scan reads
};

struct ScanNote {
    ScanNoteCode code;
    std::uint64_t value = 0;
    std::uint64_t limit = 0;
};

}  // namespace fat32
