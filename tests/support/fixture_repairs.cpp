// The fixture machine's disks and the changes to them, answered from its volumes.
#include "tests/support/fixture_backend.h"

#include "platform/error.h"

namespace testing_support {

// Builds the list afresh on each call by grouping volumes_ by disk number, so a change to the
// volumes shows at the next call.
platform::DiskList FixtureBackend::disk_list() const {
    // An override replaces the whole list, so the volumes no longer count for usb_disks(), disk()
    // or refuse_changed() either.
    if (disks_override) {
        return *disks_override;
    }
    platform::DiskList disks;
    for (const Volume& v : volumes_) {
        platform::DiskRecord* disk = nullptr;
        for (platform::DiskRecord& d : disks) {
            if (d.number == v.disk_number) {
                disk = &d;
            }
        }
        // The first volume seen with a disk number sets the disk's own fields; later volumes with
        // that number only add a partition.
        if (disk == nullptr) {
            platform::DiskRecord d;
            d.number = v.disk_number;
            d.model = v.model;
            // A volume on disk 3 without a serial gives the disk the serial FIXTURE-3, so disks
            // with different numbers still have different identities.
            d.serial =
                v.serial.isEmpty() ? QStringLiteral("FIXTURE-%1").arg(v.disk_number) : v.serial;
            d.bus = platform::bus_type_from(QJsonValue(v.bus_type));
            d.size = v.size;
            d.is_boot = v.is_boot;
            d.is_system = v.is_system;
            d.partition_style = platform::PartitionStyle::Mbr;
            d.health = QStringLiteral("Healthy");
            d.operational = QStringLiteral("Online");
            disks << d;
            // This points into the list and could dangle after another append, so each volume
            // searches for its disk again.
            disk = &disks.last();
        }
        platform::PartitionRecord p;
        // Partitions count from 1 in the order of volumes_: with one already in the list, the next
        // becomes number 2.
        p.number = static_cast<int>(disk->partitions.size()) + 1;
        p.type_name = QStringLiteral("IFS");
        p.size = v.size;
        p.offset = v.offset;
        p.letter = v.root;
        p.file_system = v.file_system;
        p.label = QStringLiteral("FIXTURE");
        disk->partitions << p;
    }
    return disks;
}

// Throws while disks_failure is set, before the list is built; refuse_changed() does not look at
// that text.
platform::DiskList FixtureBackend::usb_disks(int) {
    if (!disks_failure.isEmpty()) {
        throw platform::Error(disks_failure);
    }
    platform::DiskList usb;
    for (const platform::DiskRecord& d : disk_list()) {
        if (d.bus == platform::BusType::Usb) {
            usb << d;
        }
    }
    return usb;
}

std::optional<platform::DiskRecord> FixtureBackend::disk(int disk_number, int) {
    if (!disks_failure.isEmpty()) {
        throw platform::Error(disks_failure);
    }
    for (const platform::DiskRecord& d : disk_list()) {
        if (d.number == disk_number) {
            return d;
        }
    }
    return std::nullopt;
}

// Returns nullopt when the change may go ahead. One current disk must pass all three tests: the
// same number, is_safe_usb() and same_disk(). A number now held by another disk therefore gives a
// Safety failure.
std::optional<platform::DiskOutcome> FixtureBackend::refuse_changed(
    const platform::DiskIdentity& identity) const {
    for (const platform::DiskRecord& d : disk_list()) {
        if (d.number == identity.number && d.is_safe_usb() &&
            platform::same_disk(d.identity(), identity)) {
            return std::nullopt;
        }
    }
    return platform::DiskOutcome::failure(
        platform::DiskError::Safety,
        QStringLiteral("SAFETY: disk %1 is not the disk that was checked.").arg(identity.number));
}

platform::DiskOutcome FixtureBackend::assign_drive_letter(const platform::DiskIdentity& disk, int) {
    // The hook runs before the check, so a test can swap or remove the disk here and see the
    // change refused.
    if (before_change) {
        before_change();
    }
    if (const auto refused = refuse_changed(disk)) {
        return *refused;
    }
    // Reached only after the check, so repairs lists accepted changes alone, for example "letter 2
    // ABC" for disk 2 with serial ABC.
    repairs << QStringLiteral("letter %1 %2").arg(QString::number(disk.number), disk.serial);
    return drive_letter_result.value_or(platform::DiskOutcome::success(
        QStringLiteral("Assigned G: to Disk %1 Partition 1").arg(disk.number)));
}

platform::DiskOutcome FixtureBackend::set_disk_online(const platform::DiskIdentity& disk, int) {
    if (before_change) {
        before_change();
    }
    if (const auto refused = refuse_changed(disk)) {
        return *refused;
    }
    repairs << QStringLiteral("online %1 %2").arg(QString::number(disk.number), disk.serial);
    // The same set_disk_result also answers clear_disk_read_only(); the repairs entry, "online" or
    // "readonly", tells the two calls apart.
    return set_disk_result.value_or(platform::DiskOutcome::success());
}

platform::DiskOutcome FixtureBackend::clear_disk_read_only(const platform::DiskIdentity& disk,
                                                           int) {
    if (before_change) {
        before_change();
    }
    if (const auto refused = refuse_changed(disk)) {
        return *refused;
    }
    repairs << QStringLiteral("readonly %1 %2").arg(QString::number(disk.number), disk.serial);
    return set_disk_result.value_or(platform::DiskOutcome::success());
}

}  // namespace testing_support
