#pragma once

#include <optional>

#include "engine/drive_record.h"

namespace engine {

// Which entry of a new enumeration is the volume that was selected before it: the same
// volume (its drive letter or mount point) on the same disk (its number, else its device),
// else another volume of that disk, else the first entry. A volume without a disk is found
// again by its drive alone. Never by model text: two sticks of one model are two disks.
int reselected_drive_index(const DriveList& drives, const std::optional<DriveRecord>& before);

}  // namespace engine
