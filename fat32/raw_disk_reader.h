#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace fat32 {

// A device or image failure; what() is the system's reason, UTF-8.
class DiskError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
