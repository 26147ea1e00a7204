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
// The device ends right behind the boot sector: a cut-off image or a failing stick.
inline constexpr const char* kFatUnreadableText =
    "وحدة التخزين مقطوعة: انتهى القرص بعد Boot Sector ولم يمكن قراءة FAT.";
inline constexpr const char* kRootUnreadableText =
    "وحدة التخزين مقطوعة: انتهى القرص قبل المجلد الجذر.";

}  // namespace fat32
