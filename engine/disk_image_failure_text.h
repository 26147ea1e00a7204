#pragma once

#include <QString>

#include "fat32/imaging_failure.h"

namespace engine {

// The text shown for a failure of the disk imager, its map or its file, for the window and
// the command line alike.
QString disk_image_failure_text(const fat32::ImagingFailure& failure);

// "الملف موجود بالفعل: PATH . لا يُستبدل أي ملف؛ اختر اسمًا جديدًا."
QString disk_image_existing_text(const QString& path);

}  // namespace engine
