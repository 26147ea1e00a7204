// \\.\PhysicalDriveN on Windows. Windows accepts raw disk reads only at whole sectors, so
// an unaligned request reads the covering aligned span and copies the asked part out.
#include "fat32/raw_disk_reader.h"
#include "fat32/sector_aligned_read.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#endif

#include <string>

namespace fat32 {

#ifdef _WIN32

namespace {

std::string system_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length > 0 && text != nullptr) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), bytes, nullptr,
                            nullptr);
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out.empty() ? "Windows error " + std::to_string(code) : out;
}

// Owns one Windows handle.
class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) {
            CloseHandle(h_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

HANDLE open_drive(int disk_number) {
    const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(disk_number);
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw DiskError(system_text(GetLastError()));
    }
    return h;
}

class PhysicalDriveReader : public RawDiskReader {
  public:
    explicit PhysicalDriveReader(int disk_number)
        : handle_(open_drive(disk_number)), sector_(sector_size()) {}

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        return read_through_sectors(offset, buf, count, sector_,
                                    [this](std::uint64_t at, char* out, std::size_t n) {
                                        return read_aligned(at, out, n);
                                    });
    }

  private:
    std::uint32_t sector_size() const {
        DISK_GEOMETRY_EX geometry{};
        DWORD returned = 0;
        if (DeviceIoControl(handle_.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry,
                            sizeof(geometry), &returned, nullptr) &&
            geometry.Geometry.BytesPerSector != 0) {
            return geometry.Geometry.BytesPerSector;
        }
        return 512;
    }

    std::size_t read_aligned(std::uint64_t offset, char* out, std::size_t count) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN)) {
            throw DiskError(system_text(GetLastError()));
        }
        std::size_t total = 0;
        while (total < count) {
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(count - total, 64u * 1024 * 1024));
            DWORD got = 0;
            if (!ReadFile(handle_.get(), out + total, want, &got, nullptr)) {
                const DWORD code = GetLastError();
                // Past the last sector the device has no data rather than an error.
                if (code == ERROR_HANDLE_EOF || code == ERROR_SECTOR_NOT_FOUND) {
                    break;
                }
                throw DiskError(system_text(code));
            }
            if (got == 0) {
                break;
            }
            total += got;
        }
        return total;
    }

    Handle handle_;
    std::uint32_t sector_;
};

}  // namespace

std::unique_ptr<RawDiskReader> open_physical_drive(int disk_number) {
    return std::make_unique<PhysicalDriveReader>(disk_number);
}

#else

std::unique_ptr<RawDiskReader> open_physical_drive(int disk_number) {
    throw DiskError("\\\\.\\PhysicalDrive" + std::to_string(disk_number) +
                    " is a Windows device; open a block device or an image instead");
}

#endif

}  // namespace fat32
