/*
 * Turns a volume's recorded disk number into a disk record fetched anew from the backend, or into
 * an Error with a user text. The number is filtered first, the record is then read and checked for
 * a medium, and the USB rule is applied last to that same record.
 */
#include "engine/disk_verification.h"

#include "engine/error.h"
#include "platform/backend.h"

namespace engine {

QString no_safe_usb_disk_text() {
    return QStringLiteral("تعذر تحديد قرص USB آمن للعملية.");
}

QString no_usb_disk_number_text() {
    return QStringLiteral("تعذر تحديد رقم قرص USB.");
}

QString usb_safety_refused_text() {
    return QStringLiteral("تم إيقاف العملية: القرص لم يجتز حماية USB/System.");
}

std::optional<int> selected_disk_number(const std::optional<DriveRecord>& current) {
    if (!current) {
        return std::nullopt;
    }
    const std::optional<int> n = current->disk_number();
    // A negative number counts as none: -1 gives nullopt, while 0 passes because it is a valid
    // disk number.
    return n && *n >= 0 ? n : std::nullopt;
}

platform::DiskRecord read_target_disk(platform::Backend& backend, std::optional<int> number,
                                      const QString& no_disk_text) {
    if (!number) {
        throw Error(no_disk_text);
    }
    const std::optional<platform::DiskRecord> disk = backend.disk(*number, kDiskReadTimeoutSeconds);
    // An empty card reader slot is listed as a disk of size 0: nothing to act on.
    if (!disk || !disk->can_be_target()) {
        throw Error(no_disk_text);
    }
    return *disk;
}

platform::DiskRecord verify_usb_disk(platform::Backend& backend, std::optional<int> number) {
    platform::DiskRecord disk = read_target_disk(backend, number, no_usb_disk_number_text());
    if (!disk.is_safe_usb()) {
        throw Error(usb_safety_refused_text());
    }
    // Returns the very record that passed the check, not a second reading.
    return disk;
}

}  // namespace engine
