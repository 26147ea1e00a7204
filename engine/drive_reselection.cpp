/*
 * Picks the new list index in one pass: a full match returns at once, otherwise the first volume
 * on the same disk is remembered.
 */
#include "engine/drive_reselection.h"

namespace engine {

namespace {

bool same_disk(const platform::VolumeRecord& a, const platform::VolumeRecord& b) {
    if (!a.has_disk || !b.has_disk) {
        return false;
    }
    // When both numbers are known they decide alone: 1 against 2 differ even if the device texts
    // agree.
    if (a.disk_number && b.disk_number) {
        return *a.disk_number == *b.disk_number;
    }
    return !a.disk_device.isEmpty() && a.disk_device == b.disk_device;
}

}  // namespace

int reselected_drive_index(const DriveList& drives, const std::optional<DriveRecord>& before) {
    if (!before) {
        return 0;
    }
    const platform::VolumeRecord& was = before->volume;
    int same_disk_index = -1;
    for (int i = 0; i < drives.size(); ++i) {
        const platform::VolumeRecord& now = drives[i].volume;
        const bool disk = same_disk(now, was);
        const bool diskless = !now.has_disk && !was.has_disk;
        if ((disk || diskless) && !was.drive.isEmpty() && now.drive == was.drive) {
            return i;
        }
        if (disk && same_disk_index < 0) {
            same_disk_index = i;
        }
    }
    // Index 0 is also the answer for an empty list, where it names no entry.
    return same_disk_index >= 0 ? same_disk_index : 0;
}

}  // namespace engine
