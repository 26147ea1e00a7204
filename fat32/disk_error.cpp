/*
 * Turns each failure code of the disk layer into a fixed identifier string that becomes what(),
 * while the code, path, system code and disk number stay in fields of their own.
 */
#include <string>

#include "fat32/raw_disk_reader.h"

namespace fat32 {
namespace {

// A number is appended just where it tells cases apart: system with code 5 gives
// "fat32.disk.system errno=5". With no default label, a compiler can warn about an enumerator left
// out here.
std::string identifier(DiskFailure code, long system_code, int disk_number) {
    switch (code) {
        case DiskFailure::system:
            return "fat32.disk.system errno=" + std::to_string(system_code);
        case DiskFailure::not_file_or_device:
            return "fat32.disk.not_file_or_device";
        case DiskFailure::not_regular_file:
            return "fat32.disk.not_regular_file";
        case DiskFailure::windows:
            return "fat32.disk.windows code=" + std::to_string(system_code);
        case DiskFailure::block_device_on_windows:
            return "fat32.disk.block_device_on_windows";
        case DiskFailure::physical_drive_elsewhere:
            return "fat32.disk.physical_drive_elsewhere disk=" + std::to_string(disk_number);
        case DiskFailure::drive_letter:
            return "fat32.disk.drive_letter";
        case DiskFailure::other:
            break;
    }
    return "fat32.disk";
}

}  // namespace

DiskError::DiskError(DiskFailure code, std::string path, long system_code, int disk_number)
    : std::runtime_error(identifier(code, system_code, disk_number)),
      code_(code),
      path_(std::move(path)),
      system_code_(system_code),
      disk_number_(disk_number) {}

// Free text bypasses identifier(): what() and detail_ both hold detail.
DiskError::DiskError(const std::string& detail)
    : std::runtime_error(detail), code_(DiskFailure::other), detail_(detail) {}

}  // namespace fat32
