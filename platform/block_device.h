#pragma once

#include <QString>
#include <memory>

// Whole aligned blocks of a disk, read and written at a byte offset, with nothing cached on
// the way: what the capacity probe needs to see what the flash itself kept.
namespace platform {

class BlockDevice {
  public:
    virtual ~BlockDevice() = default;
    // The size the device reports, in bytes.
    virtual qint64 size() const = 0;
    // Offsets and lengths are multiples of this (a power of two).
    virtual qint64 block_size() const = 0;
    // Each returns an empty text, or the system's reason with the offset.
    virtual QString read(qint64 offset, unsigned char* data, qint64 length) = 0;
    virtual QString write(qint64 offset, const unsigned char* data, qint64 length) = 0;
    // Everything written so far is on the medium.
    virtual QString flush() = 0;
};

// A block device (or an image file) opened exclusively for reading and writing with
// O_DIRECT|O_SYNC; an image on a file system that refuses O_DIRECT is opened buffered with
// O_SYNC and its pages dropped before each read. Null with *error set when it cannot be.
// On Windows: platform/windows_raw_disk.h. Read-only opens neither exclusively nor for writing
// (every write then fails).
std::unique_ptr<BlockDevice> open_block_device(const QString& path, QString* error,
                                               bool read_only = false);

}  // namespace platform
