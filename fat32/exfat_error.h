#pragma once

#include <stdexcept>
#include <string>

namespace fat32 {

// Why an exFAT volume or row is refused. The numbers are stable: the words for them live
// above this library (engine/exfat_texts), so this code carries no user text.
enum class ExfatErrorCode {
    boot_unreadable = 1,         // fewer bytes than a boot region
    not_exfat = 2,               // no exFAT signature at the offset
    boot_checksum = 3,           // neither boot region matches its checksum sector
    invalid_geometry = 4,        // sector or cluster shift, counts or offsets out of range
    fat_too_large = 5,           // more FAT than the scan holds in memory
    fat_unreadable = 6,          // the device ends before the FAT
    root_unreadable = 7,         // the root directory cannot be read
    bitmap_missing = 8,          // no allocation bitmap entry in the root directory
    bitmap_unreadable = 9,       // the bitmap lies outside the volume or cannot be read
    meta_missing_key = 10,       // a row's metadata lacks a key (detail: the key)
    meta_bad_value = 11,         // a row's metadata holds a value out of range (detail: key=value)
    volume_mismatch = 12,        // the boot sector at the row's offset is not the row's volume
    invalid_first_cluster = 13,  // a non-empty row whose first cluster is outside the heap
};

class ExfatError : public std::runtime_error {
  public:
    explicit ExfatError(ExfatErrorCode code, std::string detail = std::string())
        : std::runtime_error("exfat error " + std::to_string(static_cast<int>(code)) +
                             (detail.empty() ? std::string() : ": " + detail)),
          code_(code),
          detail_(std::move(detail)) {}

    ExfatErrorCode code() const { return code_; }
    const std::string& detail() const { return detail_; }

  private:
    ExfatErrorCode code_;
    std::string detail_;
};

}  // namespace fat32
