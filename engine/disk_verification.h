#pragma once

#include <QString>
#include <optional>

#include "engine/drive_record.h"

namespace platform {
class Backend;
}

// Which physical disk an operation that changes a disk may act on. A safe USB disk is on
// the USB bus and is neither the boot nor a system disk; it is always named by its disk
// number, never by a drive letter. Runner time-outs and start failures pass through as
// platform::Error with the runner's text.
namespace engine {

inline constexpr int kDiskNumberTimeoutSeconds = 20;
inline constexpr int kDiskIdentityTimeoutSeconds = 60;

// "تعذر تحديد قرص USB آمن للعملية."
QString no_safe_usb_disk_text();
// "تعذر تحديد رقم قرص USB."
QString no_usb_disk_number_text();
// "تم إيقاف العملية: القرص لم يجتز حماية USB/System."
QString usb_safety_refused_text();

// The number of the first safe USB disk in the system's disk order (the target of the
// formats and the secure erase). Throws platform::Error(no_safe_usb_disk_text()) when there
// is none, the request failed, or its answer is not a decimal whole number.
int selected_usb_disk_number_safe(platform::Backend& backend);

// The number of the first USB disk whose model equals the current record's FriendlyName
// (ignoring case); none when there is no current record or no such disk. Never fails on
// its own.
std::optional<int> selected_disk_number(platform::Backend& backend,
                                        const std::optional<DriveRecord>& current);

// The disk of the current record after a second test by its number.
struct VerifiedDisk {
    int number = 0;
    QString identity;  // Number|FriendlyName|BusType|IsBoot|IsSystem|Size, trimmed
    QString model;     // FriendlyName field of the identity line
    qint64 size = 0;   // Size field; 0 when it is not a number
};

// Throws platform::Error(no_usb_disk_number_text()) when selected_disk_number gives none,
// platform::Error(usb_safety_refused_text()) when the identity line has fewer than six
// fields, a bus other than USB, or a boot or system flag.
VerifiedDisk verify_usb_disk(platform::Backend& backend, const std::optional<DriveRecord>& current);

}  // namespace engine
