#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "platform/block_device.h"
#include "platform/disk_record.h"

// Opening a whole disk for the capacity probe's writes, with the same safety as a format:
// the disk the person confirmed, its volumes out of the way, and the disk read once more
// right before anything is written. The system's part (locking volumes, opening the disk)
// is a seam; the order and the checks are the same on every system.
namespace platform {

class Backend;

// One volume of the disk, locked and dismounted for as long as this lives.
class VolumeHold {
  public:
    virtual ~VolumeHold() = default;
};

class RawDiskAccess {
  public:
    virtual ~RawDiskAccess() = default;
    // Locks and dismounts the volume with this letter ("E"); null with *error when the
    // system refuses (files open on it, no rights).
    virtual std::unique_ptr<VolumeHold> hold_volume(const QString& letter, QString* error) = 0;
    // The whole disk for aligned reads and writes with no cache on the way.
    virtual std::unique_ptr<BlockDevice> open_disk(const DiskRecord& disk, QString* error) = 0;
};

// Windows: each \\.\X: of the disk locked with FSCTL_LOCK_VOLUME and dismounted, then
// \\.\PhysicalDriveN opened with FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH.
// Linux: nothing to lock (the disk's exclusive open already refuses a disk with anything
// mounted); the disk's device opened O_DIRECT|O_SYNC|O_EXCL.
std::unique_ptr<RawDiskAccess> make_raw_disk_access();

// The path the disk is opened by: "\\.\PhysicalDriveN" on Windows, the device on Linux.
QString raw_disk_path(const DiskRecord& disk);

// The drive letters of the disk's volumes, each once, in partition order.
QStringList volume_letters(const DiskRecord& disk);

enum class RawOpenFailure {
    None,
    Safety,  // not the disk confirmed, or no longer a safe USB disk with a medium
    System,  // a volume would not lock, or the disk would not open
};

struct RawOpenResult {
    std::unique_ptr<BlockDevice> disk;  // keeps the volumes held while it is open
    RawOpenFailure failure = RawOpenFailure::None;
    QString error;  // the system's reason or what differed
};

// Holds each lettered volume of the confirmed disk, opens the disk, then reads it from the
// machine once more and compares it with the one confirmed (number, serial, size, device and
// location where known; USB, not boot or system, with a medium) and with the size the
// opened device reports. On any failure nothing stays held or open.
RawOpenResult open_disk_for_writing(Backend& machine, const DiskRecord& confirmed,
                                    RawDiskAccess& access, int timeout_seconds);

}  // namespace platform
