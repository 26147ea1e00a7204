// Which disks a path lies on, from sysfs: /sys/dev/block/MAJOR:MINOR names the device, a
// partition's folder sits inside its disk's, and slaves/ and loop/backing_file lead down.
#include "platform/disk_of_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <vector>
#endif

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

#elif defined(_WIN32)

namespace {

std::wstring wide(const std::string& text) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

// The disks under the volume that holds the path (several for a spanned volume), as
// "PhysicalDriveN".
std::set<std::string> disks_holding_path(const std::string& path) {
    std::set<std::string> disks;
    wchar_t mount[MAX_PATH + 1] = {};
    std::wstring full = wide(path);
    // The nearest existing parent decides, as on Linux.
    while (!full.empty() && GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const std::size_t cut = full.find_last_of(L"\\/");
        if (cut == std::wstring::npos || cut == 0) {
            break;
        }
        full.resize(cut);
    }
    if (!GetVolumePathNameW(full.c_str(), mount, MAX_PATH)) {
        return disks;
    }
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH)) {
        return disks;
    }
    std::wstring device = volume;  // \\?\Volume{...}\ without its last backslash
    if (!device.empty() && device.back() == L'\\') {
        device.pop_back();
    }
    const HANDLE h = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return disks;
    }
    std::vector<char> buffer(sizeof(VOLUME_DISK_EXTENTS) + 32 * sizeof(DISK_EXTENT));
    DWORD returned = 0;
    if (DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                        static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
        for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 33; ++i) {
            disks.insert("PhysicalDrive" + std::to_string(extents->Extents[i].DiskNumber));
        }
    }
    CloseHandle(h);
    return disks;
}

std::string whole_disk_of_device(const std::string& device_path) {
    const std::string prefix = "\\\\.\\PhysicalDrive";
    if (device_path.rfind(prefix, 0) != 0 || device_path.size() == prefix.size() ||
        device_path.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
        return {};
    }
    return device_path.substr(4);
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
