#pragma once

#include <QList>

#include "platform/lsblk_parser.h"
#include "platform/volume_record.h"

namespace platform {

// The enumeration's records from lsblk's devices: one per mounted partition (or whole-disk
// file system) of a USB disk, then the mounted volumes of other removable disks (an SD card
// in a built-in reader) as volumes without a disk; sorted by drive, one record per drive.
QList<VolumeRecord> usb_volume_records(const QList<LsblkDevice>& devices);

}  // namespace platform
