/*
 * Turns a disk number into a device path, formatted directly on Windows and looked up by name
 * elsewhere.
 */
#include "platform/disk_device_path.h"

#include "platform/linux_naming.h"

namespace platform {

std::string disk_device_path(int disk_number) {
#ifdef Q_OS_WIN
    return "\\\\.\\PhysicalDrive" + std::to_string(disk_number);
#else
    const QString name = disk_name_for_number(disk_number);
    // Without the test, a number with no name would give the bare folder "/dev/".
    return name.isEmpty() ? std::string() : "/dev/" + name.toStdString();
#endif
}

}  // namespace platform
