// Which disks a path lies on, from sysfs: /sys/dev/block/MAJOR:MINOR names the device, a
// partition's folder sits inside its disk's, and slaves/ and loop/backing_file lead down.
#include "platform/disk_of_path.h"

#ifdef __linux__
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#endif

namespace platform {

#ifdef __linux__

namespace {

namespace fs = std::filesystem;

// The sysfs folder of the whole disk of device number dev; empty when sysfs has none.
fs::path disk_folder(dev_t dev) {
    std::error_code ec;
    const fs::path link =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    fs::path folder = fs::canonical(link, ec);
    if (ec) {
        return {};
    }
    if (fs::exists(folder / "partition", ec)) {
        folder = folder.parent_path();
    }
    return folder;
}

void collect(const fs::path& folder, std::set<std::string>& disks, int depth);

void collect_path(const std::string& path, std::set<std::string>& disks, int depth) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    struct stat info {};
    while (::stat(p.c_str(), &info) != 0) {
        if (!p.has_parent_path() || p.parent_path() == p) {
            return;
        }
        p = p.parent_path();
    }
    collect(disk_folder(info.st_dev), disks, depth);
}

void collect(const fs::path& folder, std::set<std::string>& disks, int depth) {
    if (folder.empty() || depth > 8) {
        return;
    }
    disks.insert(folder.filename().string());
    std::error_code ec;
    for (const auto& slave : fs::directory_iterator(folder / "slaves", ec)) {
        fs::path below = fs::canonical(slave.path(), ec);
        if (!ec && fs::exists(below / "partition", ec)) {
            below = below.parent_path();
        }
        if (!ec) {
            collect(below, disks, depth + 1);
        }
    }
    // Writing into a file system on a loop device writes its backing file.
    std::ifstream backing(folder / "loop" / "backing_file");
    std::string file;
    if (backing && std::getline(backing, file) && !file.empty()) {
        collect_path(file, disks, depth + 1);
    }
}

}  // namespace

std::set<std::string> disks_holding_path(const std::string& path) {
    std::set<std::string> disks;
    collect_path(path, disks, 0);
    return disks;
}

std::string whole_disk_of_device(const std::string& device_path) {
    struct stat info {};
    if (::stat(device_path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return {};
    }
    return disk_folder(info.st_rdev).filename().string();
}

#else

std::set<std::string> disks_holding_path(const std::string&) {
    return {};
}

std::string whole_disk_of_device(const std::string&) {
    return {};
}

#endif

}  // namespace platform
