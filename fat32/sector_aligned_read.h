#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fat32 {

// Serves a read of any offset and length from a device that accepts only whole sectors
// (Windows physical disks): an unaligned request reads the covering aligned span into a
// buffer and copies the asked part out. read_aligned(offset, out, count) gets only
// multiples of sector and returns the bytes it read, fewer at the end of the device.
template <typename ReadAligned>
std::size_t read_through_sectors(std::uint64_t offset, void* buf, std::size_t count,
                                 std::uint32_t sector, ReadAligned&& read_aligned) {
    if (count == 0) {
        return 0;
    }
    if (offset % sector == 0 && count % sector == 0) {
        return read_aligned(offset, static_cast<char*>(buf), count);
    }
    const std::uint64_t begin = offset - offset % sector;
    const std::uint64_t end = (offset + count + sector - 1) / sector * sector;
    std::vector<char> span(static_cast<std::size_t>(end - begin));
    const std::size_t got = read_aligned(begin, span.data(), span.size());
    const auto skip = static_cast<std::size_t>(offset - begin);
    if (got <= skip) {
        return 0;
    }
    const std::size_t n = std::min(count, got - skip);
    std::memcpy(buf, span.data() + skip, n);
    return n;
}

}  // namespace fat32
