#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace fat32 {

// How a device or an image failed. The caller words it (engine/fat32_texts.h).
enum class DiskFailure {
    system,                    // path (may be empty) and the system's errno; 0 when unknown
    not_file_or_device,        // path is neither a regular file nor a block device
    not_regular_file,          // path is not a regular file
    windows,                   // the Windows error code
    block_device_on_windows,   // path names a block device where only PhysicalDriveN is read
    physical_drive_elsewhere,  // disk_number names \\.\PhysicalDriveN off Windows
    drive_letter,              // path is a drive letter, a volume, not a disk
    other,                     // detail: a caller's own text, passed on as it is
};

// A device or image failure: the code and what it names. what() is an identifier with the
// numbers, for logs only.
class DiskError : public std::runtime_error {
  public:
    DiskError(DiskFailure code, std::string path, long system_code = 0, int disk_number = 0);
    // A caller's own text.
    explicit DiskError(const std::string& detail);

    DiskFailure code() const { return code_; }
    const std::string& path() const { return path_; }
    // errno, or the Windows error code.
    long system_code() const { return system_code_; }
    int disk_number() const { return disk_number_; }
    const std::string& detail() const { return detail_; }

  private:
    DiskFailure code_;
    std::string path_;
    long system_code_ = 0;
    int disk_number_ = 0;
    std::string detail_;
};

// Read-only access to a whole disk (or an image of one). The reader is open from
// construction to destruction; nothing in this library ever writes to it.
class RawDiskReader {
  public:
    virtual ~RawDiskReader() = default;
    RawDiskReader() = default;
    RawDiskReader(const RawDiskReader&) = delete;
    RawDiskReader& operator=(const RawDiskReader&) = delete;

    // Reads up to count bytes at byte offset into buf. Returns the number of bytes read,
    // which may be fewer than asked and is 0 at or past the end of the device.
    // Throws DiskError when the device refuses the read.
    virtual std::size_t read(std::uint64_t offset, void* buf, std::size_t count) = 0;
};

// An image file of a disk or of a volume. Throws DiskError when it cannot be opened.
std::unique_ptr<RawDiskReader> open_image_file(const std::string& path);

// A POSIX block device such as /dev/sdb, opened O_RDONLY. Throws DiskError.
std::unique_ptr<RawDiskReader> open_block_device(const std::string& path);

// \\.\PhysicalDriveN on Windows, opened for reading only. Elsewhere it throws DiskError.
std::unique_ptr<RawDiskReader> open_physical_drive(int disk_number);

}  // namespace fat32
