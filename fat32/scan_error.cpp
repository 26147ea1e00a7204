/*
 * Builds the exception for a refused volume. Both constructors turn the code into a fixed
 * identifier for what(), and differ in whether they carry cluster numbers or a FAT width.
 */
#include "fat32/scan_error.h"

namespace fat32 {
namespace {

const char* identifier(ScanFailure code) {
    switch (code) {
        case ScanFailure::boot_sector_unreadable:
            return "fat32.scan.boot_sector_unreadable";
        case ScanFailure::invalid_geometry:
            return "fat32.scan.invalid_geometry";
        case ScanFailure::fat_too_large:
            return "fat32.scan.fat_too_large";
        case ScanFailure::fat_unreadable:
            return "fat32.scan.fat_unreadable";
        case ScanFailure::root_unreadable:
            return "fat32.scan.root_unreadable";
        case ScanFailure::root_beyond_volume:
            return "fat32.scan.root_beyond_volume";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new one lacks its identifier.
    return "fat32.scan";
}

}  // namespace

// width() stays empty for errors built this way.
ScanError::ScanError(ScanFailure code, std::uint64_t cluster, std::uint64_t last_cluster)
    : std::runtime_error(identifier(code)),
      code_(code),
      cluster_(cluster),
      last_cluster_(last_cluster) {}

ScanError::ScanError(ScanFailure code, std::optional<FatType> width)
    : std::runtime_error(identifier(code)),
      code_(code),
      cluster_(0),
      last_cluster_(0),
      width_(width) {}

}  // namespace fat32
