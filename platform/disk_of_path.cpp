// Which disks a path lies on, from sysfs and the mount table: /sys/dev/block/MAJOR:MINOR
// names the device, a partition's folder sits inside its disk's, slaves/ and
// loop/backing_file lead down, and /proc/self/mountinfo names what a FUSE mount (whose
// device number sysfs may not know) was mounted from.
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
#include <map>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>
#endif

namespace platform {

#ifdef __linux__

namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// The disks and the files (loop backing files, files a FUSE mount was made from) that hold
// a path or a source.
struct Holders {
    std::set<std::string> disks;
    std::map<FileId, std::string> files;
};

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

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string unescape_mount_field(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            field.find_first_not_of("01234567", i + 1) >= i + 4) {
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The sources ("/dev/loop3", an image file, "portal", ...) of the mounts of device number dev.
std::vector<std::string> mount_sources(dev_t dev) {
    std::vector<std::string> sources;
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted) {
            continue;
        }
        // Optional fields end at a lone "-"; then the type and the source follow.
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (fields >> type >> source) {
            sources.push_back(unescape_mount_field(source));
        }
    }
    return sources;
}

void collect(const fs::path& folder, Holders& holders, int depth);

void collect_file(const std::string& path, const struct stat& info, Holders& holders) {
    holders.files.emplace(FileId{info.st_dev, info.st_ino}, path);
}

void collect_path(const std::string& path, Holders& holders, int depth) {
    if (depth > 8) {
        return;
    }
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    struct stat info {};
    while (::stat(p.c_str(), &info) != 0) {
        if (!p.has_parent_path() || p.parent_path() == p) {
            return;
        }
        p = p.parent_path();
    }
    collect(disk_folder(info.st_dev), holders, depth);
    for (const std::string& source : mount_sources(info.st_dev)) {
        struct stat from {};
        if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &from) != 0) {
            continue;
        }
        if (S_ISBLK(from.st_mode)) {
            collect(disk_folder(from.st_rdev), holders, depth + 1);
        } else if (S_ISREG(from.st_mode)) {
            // A FUSE file system run over an image file writes into that file.
            collect_file(source, from, holders);
            collect_path(source, holders, depth + 1);
        }
    }
}

// The file a loop device (its sysfs folder) reads and writes; empty for other devices.
std::string backing_file(const fs::path& folder) {
    std::ifstream backing(folder / "loop" / "backing_file");
    std::string file;
    if (backing && std::getline(backing, file)) {
        return file;
    }
    return {};
}

void collect(const fs::path& folder, Holders& holders, int depth) {
    if (folder.empty() || depth > 8) {
        return;
    }
    holders.disks.insert(folder.filename().string());
    std::error_code ec;
    for (const auto& slave : fs::directory_iterator(folder / "slaves", ec)) {
        fs::path below = fs::canonical(slave.path(), ec);
        if (!ec && fs::exists(below / "partition", ec)) {
            below = below.parent_path();
        }
        if (!ec) {
            collect(below, holders, depth + 1);
        }
    }
    // Writing into a file system on a loop device writes its backing file.
    const std::string file = backing_file(folder);
    struct stat info {};
    if (!file.empty() && ::stat(file.c_str(), &info) == 0) {
        collect_file(file, info, holders);
        collect_path(file, holders, depth + 1);
    }
}

// What the bytes of source are: its whole disk (and a loop device's backing file), or the
// file and the loop devices backed by it. Not the disk under a file: writing a new file
// beside an image does not change the image.
Holders source_holders(const std::string& source) {
    Holders holders;
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        return holders;
    }
    if (S_ISBLK(info.st_mode)) {
        const fs::path folder = disk_folder(info.st_rdev);
        if (folder.empty()) {
            return holders;
        }
        holders.disks.insert(folder.filename().string());
        const std::string file = backing_file(folder);
        struct stat backing {};
        if (!file.empty() && ::stat(file.c_str(), &backing) == 0) {
            collect_file(file, backing, holders);
        }
    } else if (S_ISREG(info.st_mode)) {
        collect_file(source, info, holders);
        std::error_code ec;
        for (const auto& device : fs::directory_iterator("/sys/block", ec)) {
            const std::string file = backing_file(device.path());
            struct stat backing {};
            if (!file.empty() && ::stat(file.c_str(), &backing) == 0 &&
                backing.st_dev == info.st_dev && backing.st_ino == info.st_ino) {
                holders.disks.insert(device.path().filename().string());
            }
        }
    }
    return holders;
}

}  // namespace

std::set<std::string> disks_holding_path(const std::string& path) {
    Holders holders;
    collect_path(path, holders, 0);
    return holders.disks;
}

std::string whole_disk_of_device(const std::string& device_path) {
    struct stat info {};
    if (::stat(device_path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        return {};
    }
    return disk_folder(info.st_rdev).filename().string();
}

std::string shared_with_source(const std::string& path, const std::string& source) {
    const Holders read = source_holders(source);
    if (read.disks.empty() && read.files.empty()) {
        return {};
    }
    Holders written;
    collect_path(path, written, 0);
    for (const std::string& disk : read.disks) {
        if (written.disks.count(disk) != 0) {
            return disk;
        }
    }
    for (const auto& [id, name] : read.files) {
        if (written.files.count(id) != 0) {
            return name;
        }
    }
    return {};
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

std::string shared_with_source(const std::string& path, const std::string& source) {
    const std::string disk = whole_disk_of_device(source);
    if (!disk.empty() && disks_holding_path(path).count(disk) != 0) {
        return disk;
    }
    return {};
}

#else

std::set<std::string> disks_holding_path(const std::string&) {
    return {};
}

std::string whole_disk_of_device(const std::string&) {
    return {};
}

std::string shared_with_source(const std::string&, const std::string&) {
    return {};
}

#endif

}  // namespace platform
