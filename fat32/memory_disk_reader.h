#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// A disk image held in memory by the caller, who keeps the bytes alive while it is read.
class MemoryDiskReader : public RawDiskReader {
  public:
    MemoryDiskReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        // A zero-length read may come with no buffer at all.
        if (offset >= size_ || count == 0) {
            return 0;
        }
        const std::size_t n = std::min<std::uint64_t>(count, size_ - offset);
        std::memcpy(buf, data_ + offset, n);
        return n;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace fat32
