#pragma once

#include <QString>
#include <optional>

#include "engine/drive_record.h"
#include "platform/disk_record.h"

namespace platform {
class Backend;
}

// Which physical disk an operation that changes or reads a whole disk may act on: the
// selected volume's own disk (or the disk the Repair page names), read now from the system,
// a safe USB disk (USB bus, neither boot nor system) that holds a medium. Never found by its
// model text. Runner time-outs and start failures pass through as platform::Error.
namespace engine {

inline constexpr int kDiskReadTimeoutSeconds = 20;

// "تعذر تحديد قرص USB آمن للعملية."
QString no_safe_usb_disk_text();
// "تعذر تحديد رقم قرص USB."
QString no_usb_disk_number_text();
// "تم إيقاف العملية: القرص لم يجتز حماية USB/System."
QString usb_safety_refused_text();

// The disk number of the selected volume, as the enumeration recorded it; none when there
// is no current record or it names no disk.
std::optional<int> selected_disk_number(const std::optional<DriveRecord>& current);

// Disk n as it is now. Throws platform::Error(no_disk_text) when there is no number, no
// such disk, or the disk holds no medium (size 0).
platform::DiskRecord read_target_disk(platform::Backend& backend, std::optional<int> number,
                                      const QString& no_disk_text);

// read_target_disk with no_usb_disk_number_text(), then the safety rule: throws
// platform::Error(usb_safety_refused_text()) unless it is a safe USB disk.
platform::DiskRecord verify_usb_disk(platform::Backend& backend, std::optional<int> number);

}  // namespace engine
