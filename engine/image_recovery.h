#pragma once

#include <QString>
#include <memory>

#include "engine/recovery_search.h"
#include "fat32/raw_disk_reader.h"

namespace engine {

// The quick deleted search in a disk image file instead of the live disk: a whole-disk
// image (its FAT32 or, failing that, exFAT partition found from the MBR or GPT) or the image of one volume. Each
// row's metadata text names the image (fat32/image_source.h), so the restore reads it from
// there. Throws platform::Error with the user text.
RecoverySearchResult quick_deleted_search_image(const QString& image_path);

// Opens the image a row names, read-only. Throws fat32::DiskError.
std::unique_ptr<fat32::RawDiskReader> open_recovery_image(const QString& image_path);

}  // namespace engine
