#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fat32/imaging_failure.h"

namespace fat32 {

// A file could not be created, written or synced (file_failed, with the path and the
// system's error number), or is not a regular file (not_a_regular_file).
class ImageFileError : public ImagingFailure {
  public:
    using ImagingFailure::ImagingFailure;
};

// The name is taken (name_taken): nothing was created and nothing was replaced.
class FileExists : public ImageFileError {
  public:
    explicit FileExists(std::string path)
        : ImageFileError(ImagingCode::name_taken, std::move(path)) {}
};

// The file an image is written into. Blocks are written where they belong; ranges never
// written read as zeros and take no space where the file system allows holes.
class ImageOutputFile {
  public:
    virtual ~ImageOutputFile() = default;
    ImageOutputFile() = default;
    ImageOutputFile(const ImageOutputFile&) = delete;
    ImageOutputFile& operator=(const ImageOutputFile&) = delete;

    virtual void write_at(std::uint64_t offset, const char* data, std::size_t count) = 0;
    // Makes the range read as zeros, freeing its space where the file system allows.
    virtual void zero_range(std::uint64_t offset, std::uint64_t count) = 0;
    virtual std::uint64_t size() = 0;
    // Grows the file to size bytes (the new part reads as zeros); never shrinks it.
    virtual void grow_to(std::uint64_t size) = 0;
    // Waits until what was written is on the storage.
    virtual void sync() = 0;
};

// Creates path exclusively (O_EXCL / CREATE_NEW), marked sparse on Windows. Throws
// FileExists when the name is taken, ImageFileError otherwise.
std::unique_ptr<ImageOutputFile> create_image_file(const std::string& path);

// Opens an existing regular file for writing without truncating it; anything else (a FIFO,
// a device, a link) is refused without waiting on it. Throws ImageFileError.
std::unique_ptr<ImageOutputFile> open_image_for_resume(const std::string& path);

// Creates path exclusively holding bytes, synced. Throws FileExists or ImageFileError.
void write_new_file(const std::string& path, const std::string& bytes);

}  // namespace fat32
