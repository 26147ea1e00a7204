#pragma once

#include <stdexcept>

namespace fat32 {

// A volume the scan refuses; what() is the user's text, UTF-8.
class ScanError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kBootSectorUnreadableText = "تعذر قراءة Boot Sector.";
inline constexpr const char* kInvalidGeometryText = "بنية FAT32 غير صالحة للبحث السريع.";
inline constexpr const char* kFatTooLargeText = "FAT كبير جدًا للبحث السريع.";

}  // namespace fat32
