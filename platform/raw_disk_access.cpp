/*
 * Opens a disk for raw writing only after its volumes are held and its identity has been checked
 * again. open_disk_for_writing judges the confirmed record, holds each lettered volume, opens the
 * device, asks the backend for the disk's present record and compares both identity and size. Any
 * failure on the way returns a reason and releases what was taken so far. On success the device
 * and the holds move together into a HeldDisk, so the volumes stay held exactly as long as the
 * caller keeps the disk.
 */
#include "platform/raw_disk_access.h"

#include <QStringList>
#include <utility>
#include <vector>

#include "platform/backend.h"

namespace platform {

namespace {

// Volumes let go in the reverse order of their locking.
class Holds {
  public:
    Holds() = default;
    Holds(Holds&&) = default;
    Holds& operator=(Holds&&) = default;
    // Popped one by one from the back because the standard does not fix the order in which a
    // vector destroys its elements. A moved-from Holds is empty, so its destructor releases
    // nothing.
    ~Holds() {
        while (!held_.empty()) {
            held_.pop_back();
        }
    }
    void add(std::unique_ptr<VolumeHold> hold) { held_.push_back(std::move(hold)); }

  private:
    std::vector<std::unique_ptr<VolumeHold>> held_;
};

// The device with the volume holds it was opened under; the device closes before the
// volumes are let go.
class HeldDisk : public BlockDevice {
  public:
    HeldDisk(Holds holds, std::unique_ptr<BlockDevice> disk)
        : holds_(std::move(holds)), disk_(std::move(disk)) {}
    qint64 size() const override { return disk_->size(); }
    qint64 block_size() const override { return disk_->block_size(); }
    QString read(qint64 offset, unsigned char* data, qint64 length) override {
        return disk_->read(offset, data, length);
    }
    QString write(qint64 offset, const unsigned char* data, qint64 length) override {
        return disk_->write(offset, data, length);
    }
    QString flush() override { return disk_->flush(); }

  private:
    // Must stay declared before disk_: members are destroyed in reverse order of declaration, and
    // swapping the two would let the volumes go while the device is still open.
    Holds holds_;
    std::unique_ptr<BlockDevice> disk_;
};

RawOpenResult failed(RawOpenFailure kind, const QString& why) {
    RawOpenResult r;
    r.failure = kind;
    r.error = why;
    return r;
}

}  // namespace

// Partitions without a letter are skipped, and a repeated letter is listed once so that the same
// volume is not locked twice. The order of the partitions is kept.
QStringList volume_letters(const DiskRecord& disk) {
    QStringList letters;
    for (const PartitionRecord& p : disk.partitions) {
        if (!p.letter.isEmpty() && !letters.contains(p.letter)) {
            letters << p.letter;
        }
    }
    return letters;
}

RawOpenResult open_disk_for_writing(Backend& machine, const DiskRecord& confirmed,
                                    RawDiskAccess& access, int timeout_seconds) {
    // Refuses on the confirmed record alone, before any volume is locked or device opened.
    if (!confirmed.is_safe_usb() || !confirmed.can_be_target()) {
        return failed(RawOpenFailure::Safety,
                      QStringLiteral("disk %1 is not a USB disk with a medium that is neither "
                                     "the boot nor a system disk")
                          .arg(confirmed.number));
    }
    // Declared before the device, so an early return below closes the device first and releases
    // the volumes after it.
    Holds holds;
    for (const QString& letter : volume_letters(confirmed)) {
        QString error;
        std::unique_ptr<VolumeHold> hold = access.hold_volume(letter, &error);
        if (!hold) {
            // One volume that cannot be held stops the whole attempt; the holds already collected
            // are released on return.
            return failed(RawOpenFailure::System, error);
        }
        holds.add(std::move(hold));
    }
    QString error;
    std::unique_ptr<BlockDevice> device = access.open_disk(confirmed, &error);
    if (!device) {
        return failed(RawOpenFailure::System, error);
    }
    // Right before the first write: still the disk the person confirmed.
    const std::optional<DiskRecord> now = machine.disk(confirmed.number, timeout_seconds);
    // A disk number can pass to another disk after unplugging, so the number alone proves nothing.
    // The record is read again while the device is already open, and the identities are compared
    // below.
    if (!now) {
        return failed(RawOpenFailure::Safety,
                      QStringLiteral("disk %1 is no longer there").arg(confirmed.number));
    }
    if (!now->is_safe_usb() || !now->can_be_target() ||
        !same_disk(now->identity(), confirmed.identity())) {
        return failed(RawOpenFailure::Safety,
                      QStringLiteral("disk %1 is not the disk confirmed: %2, not %3")
                          .arg(confirmed.number)
                          .arg(identity_line(*now), identity_line(confirmed)));
    }
    // The opened device rounds down to whole blocks; anything else is another disk.
    if (device->size() > confirmed.size ||
        device->size() <= confirmed.size - device->block_size()) {
        // With 512-byte blocks and a confirmed size of 1,000,000 bytes, the device reports 999,936
        // and passes, since it must lie above 999,488 and not above 1,000,000. One block fewer,
        // 999,424, is refused.
        return failed(RawOpenFailure::Safety,
                      QStringLiteral("the opened disk holds %1 bytes, the confirmed one %2")
                          .arg(device->size())
                          .arg(confirmed.size));
    }
    RawOpenResult r;
    r.disk = std::make_unique<HeldDisk>(std::move(holds), std::move(device));
    return r;
}

#ifndef _WIN32

namespace {

// No volume to lock: the exclusive open refuses a disk while anything is mounted from it.
class NoHold : public VolumeHold {};

class LinuxRawDiskAccess : public RawDiskAccess {
  public:
    // Cannot fail, so the error text is left untouched; a disk in use is reported by open_disk
    // instead.
    std::unique_ptr<VolumeHold> hold_volume(const QString&, QString*) override {
        return std::make_unique<NoHold>();
    }
    std::unique_ptr<BlockDevice> open_disk(const DiskRecord& disk, QString* error) override {
        return open_block_device(raw_disk_path(disk), error);
    }
};

}  // namespace

std::unique_ptr<RawDiskAccess> make_raw_disk_access() {
    return std::make_unique<LinuxRawDiskAccess>();
}

QString raw_disk_path(const DiskRecord& disk) {
    return disk.device;
}

#endif

}  // namespace platform
