#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "platform/disk_outcome.h"
#include "platform/format_request.h"
#include "platform/ps_result.h"

// Quick format, full format and secure erase on Linux, with Debian's tools (wipefs, sgdisk,
// mkfs.exfat) and the program's own zero writer. A run gives exit code 0 and a transcript
// in out, or exit code 1 and a marker in err, which linux_format_outcome reads:
//   SAFETY                              the disk is not a safe USB disk, or not the one
//                                       confirmed (number, size, serial), or still mounted
//   TOOL_EXIT_<code>: <tool>\n<output>  a tool ended with another exit code than 0
//   TOOL_ERROR: <step>\n<reason>        the program's own writer or reader failed
//   CANCELLED                           stopped from the window; the disk has no file system
namespace platform {

// What is known about disk n right now; read anew before each step that could write.
struct LinuxDiskFacts {
    struct Volume {
        QString device;
        QString mount_point;
        QString label;
        QString file_system;  // Windows' name: FAT32, exFAT, NTFS, ...
    };
    bool found = false;
    int number = -1;
    QString device;         // /dev/sdb
    QString kname;          // sdb
    DiskIdentity identity;  // number, device, serial, size, location; model for the log
    QString bus_type;       // Windows' name: USB, SATA, ...
    bool is_boot = false;
    bool is_system = false;
    QList<Volume> volumes;  // mounted file systems on the disk and its partitions
};

// Full paths of the programs a run uses; empty when not installed.
struct LinuxFormatTools {
    QString wipefs;
    QString sgdisk;
    QString mkfs_exfat;
    QString umount;
    QString mount;
};

// The Windows basic data type, so that Windows mounts the new partition too.
inline constexpr char kBasicDataTypeGuid[] = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";

// Why a disk may not be changed, or empty when it may (USB, not boot, not system, and the
// identity the person confirmed: number, serial and size).
QString format_refusal(const LinuxDiskFacts& facts, const DiskIdentity& expected);

// The typed outcome of a run's result.
DiskOutcome linux_format_outcome(const PsResult& run);

// One run. Missing tools throw platform::Error before anything is written; so does passing
// the request's time-out.
PsResult run_linux_format(const FormatRequest& request, const FormatWatch& watch,
                          const std::function<LinuxDiskFacts()>& read_facts,
                          const LinuxFormatTools& tools);

}  // namespace platform
