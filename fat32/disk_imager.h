#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fat32/image_map.h"
#include "fat32/raw_disk_reader.h"

namespace fat32 {

// A run that cannot start or go on (the image exists without its map, the map belongs to
// another disk, the disk ends early).
class ImagingError : public ImagingFailure {
  public:
    using ImagingFailure::ImagingFailure;
};

struct ImagingProgress {
    std::uint64_t done = 0;        // bytes of the disk read or given up on, all runs together
    std::uint64_t total = 0;       // the disk's size
    std::uint64_t unreadable = 0;  // bytes written as zeros because they could not be read
    double bytes_per_second = 0;   // this run's reading speed
    double seconds_left = -1;      // at that speed; -1 while unknown
};

struct ImagingOptions {
    std::size_t block_size = 4u << 20;  // a multiple of sector_size
    std::uint32_t sector_size = 512;
    std::string source_name;  // written into the map for the person reading it
    // What the source is (source_identity): kept in the map, and a resume from a source that
    // says otherwise is refused. Empty: not known, not checked.
    std::string source_identity;
    double checkpoint_seconds = 30;
    // Called on the imaging thread, at most every 200 ms and once at the end.
    std::function<void(const ImagingProgress&)> progress;
    // Called with each file the run creates (the image, the map after each save), so the
    // caller can hand it to the user it works for.
    std::function<void(const std::string& path)> created;
};

struct ImagingResult {
    std::uint64_t disk_size = 0;
    std::uint64_t read_bytes = 0;  // read in this run
    std::uint64_t unreadable_bytes = 0;
    std::vector<ByteRange> unreadable;
    bool resumed = false;
};

// The map's default name: the image's name with ".map" added.
std::string default_map_path(const std::string& image_path);

// Reads the disk (disk_size bytes) into image_path, only reading from disk. A new image is
// created exclusively and so is its map; when both exist, the run resumes: it reads only the
// ranges the map lists as not read yet or unreadable, after the map's checksum, size and
// source identity are found right. An existing name that is not a regular file is refused
// without being opened for writing. Blocks of block_size are read at
// aligned offsets; a block the disk refuses is read again sector by sector, and a sector
// refused twice is left as zeros and listed in the map. Blocks of zeros are not written, so
// the image is sparse there. The map is saved every checkpoint_seconds (after the image is
// synced), at the end, and when the run fails or is stopped (StopRequested passes through),
// so a later run goes on where this one ended. Throws ImagingError, ImageFileError,
// ImageMapError (each an ImagingFailure), and DiskError when the disk cannot be read at all.
ImagingResult image_disk(RawDiskReader& disk, std::uint64_t disk_size,
                         const std::string& image_path, const std::string& map_path,
                         const ImagingOptions& options = ImagingOptions());

// The disk's size in bytes, found by reading single sectors (a read past the end returns
// nothing); hint, when it is right, is confirmed with two reads. Throws ImagingError
// (disk_end_not_found) for a disk that answers everywhere.
std::uint64_t find_disk_size(RawDiskReader& disk, std::uint64_t hint = 0,
                             std::uint32_t sector_size = 512);

}  // namespace fat32
