#include "fat32/disk_source.h"

#include <filesystem>
#include <system_error>

namespace fat32 {

std::unique_ptr<RawDiskReader> open_disk_source(const std::string& path) {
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
