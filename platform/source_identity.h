#pragma once

#include <string>

namespace platform {

// What a disk image's source is, as one line for the image's map, so that a resume from any
// other source is refused: a disk by its serial and size ("serial=4C530001 size=4009754624"),
// or where it has no serial by its device, model and size; a loop device also by its backing
// file; an image file by its device and inode numbers and its size
// ("file=2049:1835012 size=67108864"). Empty when the source cannot be looked at.
std::string source_identity(const std::string& source);

}  // namespace platform
