#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fat32/imaging_failure.h"

namespace fat32 {

// A map file that cannot be read, was changed by hand, or does not fit the disk.
class ImageMapError : public ImagingFailure {
  public:
    using ImagingFailure::ImagingFailure;
};

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange& other) const {
        return start == other.start && length == other.length;
    }
};

// Disjoint byte ranges, merged where they touch.
class RangeSet {
  public:
    void add(std::uint64_t start, std::uint64_t length);
    void remove(std::uint64_t start, std::uint64_t length);
    std::uint64_t total() const;
    bool empty() const { return ends_.empty(); }
    std::vector<ByteRange> ranges() const;

  private:
    std::map<std::uint64_t, std::uint64_t> ends_;  // start -> end (exclusive)
};

// What an image run knows of its disk: the disk's size, the ranges not read yet and the
// ranges whose sectors failed twice (written as zeros in the image).
struct ImageMap {
    std::uint64_t disk_size = 0;
    std::string source;    // the disk it was read from, for the person reading the file
    std::string identity;  // what the source was (device, serial or model, size; a file's
                           // inode and size): a resume from anything else is refused
    RangeSet pending;
    RangeSet unreadable;
};

// The map as plain text. Lines starting with "#" are comments or hold the source, the size
// and the pending ranges; every other line is one unreadable range, "start length" in bytes;
// the last line is a checksum (CRC-32) of the lines above it:
//   # zelm disk image map
//   # source: /dev/sdb
//   # identity: device=/dev/sdb serial=4C530001 size=4009754624
//   # size: 4009754624
//   # pending: 1048576000 2961178624
//   # unreadable ranges (start length, in bytes):
//   512 512
//   # checksum: crc32 1c291ca3
std::string image_map_text(const ImageMap& map);

// lines (LF-separated, ending in LF) with their checksum line added.
std::string sealed_map_text(const std::string& lines);

// Throws ImageMapError for text that is not such a map, or whose checksum is missing or does
// not match its lines.
ImageMap parse_image_map(const std::string& text);

// Reads the map file at path: a regular file, opened without waiting (a FIFO is refused, not
// waited on). Throws ImageMapError.
ImageMap load_image_map(const std::string& path);

// Writes the map beside its final name and renames it into place, so a map on disk is
// always whole. Throws ImageMapError.
void save_image_map(const std::string& path, const ImageMap& map);

}  // namespace fat32
