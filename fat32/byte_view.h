#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace fat32 {

// A read-only window over on-disk bytes with bounds-checked little-endian getters, so no
// structure is ever overlaid on raw memory.
class ByteView {
  public:
    ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }

    std::uint8_t u8(std::size_t offset) const {
        check(offset, 1);
        return data_[offset];
    }
    std::uint16_t u16(std::size_t offset) const {
        check(offset, 2);
        return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    std::uint32_t u32(std::size_t offset) const {
        check(offset, 4);
        return static_cast<std::uint32_t>(data_[offset]) |
               (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
    }
    // True when width bytes at offset lie wholly inside the view.
    bool holds(std::size_t offset, std::size_t width) const {
        return offset <= size_ && width <= size_ - offset;
    }
    ByteView sub(std::size_t offset, std::size_t width) const {
        check(offset, width);
        return ByteView(data_ + offset, width);
    }

  private:
    void check(std::size_t offset, std::size_t width) const {
        if (!holds(offset, width)) {
            throw std::out_of_range("fat32::ByteView");
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace fat32
