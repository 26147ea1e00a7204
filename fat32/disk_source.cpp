#include "fat32/disk_source.h"

#include <filesystem>
#include <system_error>

namespace fat32 {

namespace {

// "E:", "E:\", "E:/" or a volume's device path "\\.\E:": a drive letter, which is a volume,
// not the disk the scan and the image read from its first sector.
bool names_a_drive_letter(const std::string& path) {
    std::string p = path;
    if (p.rfind("\\\\.\\", 0) == 0 || p.rfind("\\\\?\\", 0) == 0) {
        p = p.substr(4);
    }
    if (p.size() < 2 || p.size() > 3 || p[1] != ':') {
        return false;
    }
    const char letter = p[0];
    const bool ascii_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return ascii_letter && (p.size() == 2 || p[2] == '\\' || p[2] == '/');
}

}  // namespace

std::unique_ptr<RawDiskReader> open_disk_source(const std::string& path) {
    if (names_a_drive_letter(path)) {
        throw DiskError(DiskFailure::drive_letter, path);
    }
    const std::string drive_prefix = "\\\\.\\PhysicalDrive";
    const std::size_t digits = path.size() - drive_prefix.size();
    if (path.rfind(drive_prefix, 0) == 0 && digits > 0 && digits < 6 &&
        path.find_first_not_of("0123456789", drive_prefix.size()) == std::string::npos) {
        return open_physical_drive(std::stoi(path.substr(drive_prefix.size())));
    }
    std::error_code ec;
    if (path.rfind("/dev/", 0) == 0 ||
        std::filesystem::is_block_file(std::filesystem::u8path(path), ec)) {
        return open_block_device(path);
    }
    return open_image_file(path);
}

}  // namespace fat32
