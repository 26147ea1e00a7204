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

// Owns one Windows handle.
class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that is the value the
    // destructor must skip.
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) {
            CloseHandle(h_);
        }
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

HANDLE open_drive(int disk_number) {
    const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(disk_number);
    // Sharing both read and write lets the open succeed while other programs hold the disk open
    // for writing; the reader itself asks for GENERIC_READ only.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        throw DiskError(DiskFailure::windows, std::string(), static_cast<long>(GetLastError()));
    }
    return h;
}

// Reads of any offset and length go through read_through_sectors, which calls read_aligned with
// whole sectors. With 512-byte sectors, 100 bytes at offset 700 become one read of 512 bytes at
// 512, and the answer is copied from byte 188 of that span.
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
    // Never returns 0, because read_through_sectors divides by the result. A drive that does not
    // answer the geometry query is read in 512-byte sectors.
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

    // Moves the handle's single file pointer and then reads on from there, so two threads must not
    // read through one reader at the same time.
    std::size_t read_aligned(std::uint64_t offset, char* out, std::size_t count) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN)) {
            throw DiskError(DiskFailure::windows, std::string(), static_cast<long>(GetLastError()));
        }
        std::size_t total = 0;
        while (total < count) {
            // ReadFile takes a 32-bit count, so long reads go in steps: 150 MiB are read as 64, 64
            // and 22. A full step is a multiple of the sector size, which keeps the next one
            // aligned.
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(count - total, 64u * 1024 * 1024));
            DWORD got = 0;
            if (!ReadFile(handle_.get(), out + total, want, &got, nullptr)) {
                const DWORD code = GetLastError();
                // Past the last sector the device has no data rather than an error.
                if (code == ERROR_HANDLE_EOF || code == ERROR_SECTOR_NOT_FOUND) {
                    break;
                }
                throw DiskError(DiskFailure::windows, std::string(), static_cast<long>(code));
            }
            // Success with no bytes also means the end; without this break the loop would never
            // finish.
            if (got == 0) {
                break;
            }
            total += got;
        }
        return total;
    }

    // Must stay declared before sector_: members are initialized in this order, and sector_size()
    // queries the open handle.
    Handle handle_;
    std::uint32_t sector_;
};

}  // namespace

std::unique_ptr<RawDiskReader> open_physical_drive(int disk_number) {
    return std::make_unique<PhysicalDriveReader>(disk_number);
}

#else

std::unique_ptr<RawDiskReader> open_physical_drive(int disk_number) {
    throw DiskError(DiskFailure::physical_drive_elsewhere, std::string(), 0, disk_number);
}

#endif

}  // namespace fat32
