#pragma once

#include <optional>
#include <string>

namespace fat32 {

// Rows found in a disk image name it in their metadata text, after the other keys, as
// "|image:" and the path with "%", "|", "=" and control bytes written as %XX. Having no
// "=", the piece is passed over by parse_fat_meta, so a reader that knows nothing of images
// reads the row as before; its disk number is -1, which no disk has.
inline constexpr const char* kImageSourceKey = "image:";
inline constexpr int kImageDiskNumber = -1;

// The metadata text with the image named at its end.
std::string with_image_source(const std::string& meta_text, const std::string& image_path);

// The image a metadata text names; none when it names none or the name is damaged.
std::optional<std::string> image_of_source(const std::string& meta_text);

}  // namespace fat32
