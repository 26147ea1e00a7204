// The identity of a disk image's source: sysfs and the udev database on Linux, the storage
// property query on Windows.
#include "platform/source_identity.h"

#ifdef __linux__
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <vector>
#endif

namespace platform {

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Without this return, text of nothing but blanks would call substr with npos as its start,
    // which throws.
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // Both positions are inclusive, hence the + 1: for " AB " first is 1 and last is 2, so two
    // characters are kept.
    return text.substr(first, last - first + 1);
}

// Spaces inside a value would make the line ambiguous.
std::string field(const std::string& text) {
    // Trimming comes first so that padding at the ends is dropped and not turned into underscores:
    // "Flash Disk " becomes "Flash_Disk".
    std::string out = trimmed(text);
    for (char& c : out) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            c = '_';
        }
    }
    return out;
}

}  // namespace

#ifdef __linux__

namespace {

namespace fs = std::filesystem;

// A file that is absent or unreadable gives an empty string, not an error.
std::string first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return trimmed(line);
}

// The udev database's value of key for device number dev ("ID_SERIAL_SHORT").
std::string udev_value(dev_t dev, const std::string& key) {
    std::ifstream in("/run/udev/data/b" + std::to_string(major(dev)) + ":" +
                     std::to_string(minor(dev)));
    const std::string prefix = "E:" + key + "=";
    std::string line;
    while (std::getline(in, line)) {
        // The = in the prefix keeps a longer key from matching: ID_SERIAL would not pick up an
        // ID_SERIAL_SHORT line. rfind from 0 tests the start of the line only.
        if (line.rfind(prefix, 0) == 0) {
            return trimmed(line.substr(prefix.size()));
        }
    }
    return {};
}

// An inode number is unique only within its file system, so the device number goes with it. The
// pair stays the same when the file is renamed.
std::string file_id(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Prefers the serial, which stays the same when the disk comes back under another device node; the
// node's path goes in only when no serial is found.
std::string block_identity(const std::string& source, const struct stat& info) {
    std::error_code ec;
    // The link for 8:17, say, resolves to a folder ending in sdb/sdb1. Only with the link resolved
    // is the parent folder below the whole disk.
    const fs::path folder = fs::canonical("/sys/dev/block/" + std::to_string(major(info.st_rdev)) +
                                              ":" + std::to_string(minor(info.st_rdev)),
                                          ec);
    // sysfs counts in 512-byte units whatever the disk's sector size: 7831552 gives 4009754624
    // bytes. The leading 0 lets stoull read an empty line as 0, and the number is still taken as
    // decimal.
    const std::string size =
        ec ? std::string() : std::to_string(std::stoull("0" + first_line(folder / "size")) * 512);
    const fs::path disk =
        !ec && fs::exists(folder / "partition", ec) ? folder.parent_path() : folder;
    std::string serial = udev_value(info.st_rdev, "ID_SERIAL_SHORT");
    // The device attributes in sysfs belong to the whole disk, so a partition asks its parent's
    // folder.
    if (serial.empty() && !disk.empty()) {
        serial = first_line(disk / "device" / "serial");
    }
    std::string identity;
    if (!serial.empty()) {
        identity = "serial=" + field(serial);
        // Partitions of one disk share its serial and may be equal in size; the number tells them
        // apart.
        if (disk != folder) {
            identity += " partition=" + field(first_line(folder / "partition"));
        }
    } else {
        identity = "device=" + field(source);
        const std::string model = trimmed(first_line(disk / "device" / "vendor") + " " +
                                          first_line(disk / "device" / "model"));
        if (!model.empty()) {
            identity += " model=" + field(model);
        }
        // A loop device's path can later be attached to another file, so the backing file is
        // identified too. When that file cannot be found, this part is left out.
        const std::string backing = first_line(folder / "loop" / "backing_file");
        struct stat file {};
        if (!backing.empty() && ::stat(backing.c_str(), &file) == 0) {
            identity += " backing=" + file_id(file);
        }
    }
    return identity + " size=" + size;
}

}  // namespace

std::string source_identity(const std::string& source) {
    struct stat info {};
    // stat follows symbolic links, so a link to a device node counts as the device itself.
    if (::stat(source.c_str(), &info) != 0) {
        return {};
    }
    if (S_ISBLK(info.st_mode)) {
        return block_identity(source, info);
    }
    if (S_ISREG(info.st_mode)) {
        return "file=" + file_id(info) + " size=" + std::to_string(info.st_size);
    }
    // Directories, character devices and the like get no identity.
    return {};
}

#elif defined(_WIN32)

std::string source_identity(const std::string& source) {
    const std::string prefix = "\\\\.\\PhysicalDrive";
    if (source.rfind(prefix, 0) != 0) {
        // An image file: its volume serial, file index and size.
        const int n = MultiByteToWideChar(CP_UTF8, 0, source.c_str(), -1, nullptr, 0);
        // The length counts the closing NUL because -1 was passed. If the conversion fails, n is 0
        // and the one-character buffer holds an empty name, which cannot be opened.
        std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, source.c_str(), -1, wide.data(), n);
        // Access 0 asks for metadata only, which is enough for the file's index and size.
        const HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return {};
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL ok = GetFileInformationByHandle(h, &info);
        // Closed before ok is looked at, so the failure return does not leak the handle.
        CloseHandle(h);
        if (!ok) {
            return {};
        }
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined: high 1 and low 5 give 4294967301.
        const unsigned long long index =
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        const unsigned long long size =
            (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        return "file=" + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index) +
               " size=" + std::to_string(size);
    }
    const HANDLE h = CreateFileA(source.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string serial;
    std::string model;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<char> buffer(4096);
    DWORD returned = 0;
    // The offsets may be read only when the whole fixed part of the descriptor came back. If the
    // query fails, serial and model stay empty and the line falls back to the device path.
    if (DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer.data(),
                        static_cast<DWORD>(buffer.size()), &returned, nullptr) &&
        returned >= sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        const auto* d = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
        // Offset 0 means the device gave no such string; one at or past the returned length would
        // point at bytes the query did not fill.
        const auto text_at = [&](DWORD offset) {
            return offset != 0 && offset < returned ? std::string(buffer.data() + offset)
                                                    : std::string();
        };
        serial = trimmed(text_at(d->SerialNumberOffset));
        model = trimmed(text_at(d->VendorIdOffset) + " " + text_at(d->ProductIdOffset));
    }
    GET_LENGTH_INFORMATION length{};
    std::string size;
    if (DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length),
                        &returned, nullptr)) {
        size = std::to_string(length.Length.QuadPart);
    }
    CloseHandle(h);
    // The model joins the line only when there is no serial, as in the Linux branch.
    std::string identity = !serial.empty() ? "serial=" + field(serial)
                                           : "device=" + field(source) +
                                                 (model.empty() ? "" : " model=" + field(model));
    return identity + " size=" + size;
}

#else

// On other systems the result is the same empty string as for a source that cannot be looked at.
std::string source_identity(const std::string&) {
    return {};
}

#endif

}  // namespace platform
