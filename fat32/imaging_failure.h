#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fat32 {

// Why a disk image run, its map or its file failed. The numbers are kept from release to
// release; the texts shown for them are chosen above this library.
enum class ImagingCode : int {
    map_unreadable = 1,         // path: the map cannot be read
    map_not_a_map = 2,          // the text does not start like a map
    map_bad_line = 3,           // number: the line that is not a range
    map_no_size = 4,            // the map names no disk size
    map_no_checksum = 5,        // the map does not end in its checksum line
    map_checksum_mismatch = 6,  // the lines are not those the checksum was made of
    map_temporary_failed = 7,   // path: no temporary map name could be created
    map_write_failed = 8,       // path: the map could not be put in place
    map_other_disk_size = 9,    // path, number (the map's size), other (this disk's size)
    map_other_source = 10,      // path, recorded (the map's source), current (this source)
    name_taken = 11,            // path: a file of that name exists
    not_a_regular_file = 12,    // path: a FIFO, a device, a folder or a link
    map_is_image = 13,          // the map and the image are one name
    disk_ended_early = 14,      // number (where it ended), other (the disk's size)
    bad_block_size = 15,        // the block size is no multiple of the sector size
    disk_end_not_found = 16,    // the disk answers at every offset tried
    file_failed = 17,           // path, system_error: the system refused a create or write
};

// A failure of the imaging code; what() is "disk image failure N" with the code's number,
// not a text for the person.
class ImagingFailure : public std::runtime_error {
  public:
    explicit ImagingFailure(ImagingCode code, std::string path = {}, std::uint64_t number = 0,
                            std::uint64_t other = 0)
        : std::runtime_error("ImagingFailure " + std::to_string(static_cast<int>(code))),
          code(code),
          path(std::move(path)),
          number(number),
          other(other) {}

    ImagingCode code;
    std::string path;
    std::uint64_t number = 0;
    std::uint64_t other = 0;
    std::string recorded;  // map_other_source
    std::string current;
    int system_error = 0;  // file_failed: errno, or GetLastError() on Windows
};

}  // namespace fat32
