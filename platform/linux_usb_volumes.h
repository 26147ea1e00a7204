#pragma once

#include <QList>
#include <QString>

#include "platform/lsblk_parser.h"

namespace platform {

// The enumeration's DriveRecord JSON built from lsblk's devices, as the Windows script
// prints it: one record per mounted partition (or whole-disk file system) of a USB disk,
// then the mounted volumes of other removable disks (an SD card in a built-in reader), sorted
// by Drive with one record per Drive. One object, an array, or empty text when none.
QString usb_volumes_json(const QList<LsblkDevice>& devices);

}  // namespace platform
