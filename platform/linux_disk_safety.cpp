/*
 * Decides whether the running system depends on a disk, picks out USB disks, and reads the extra
 * lsblk columns by device name. linux_disk_role walks the devices that belong to one disk and
 * gathers evidence from mounts, swap areas, device types and sysfs holders. Its two flags are only
 * ever raised, so one sign from one source is enough and the order of the tests does not matter.
 * Disk indexes, such as the one disk_with_number returns, are places in the device list passed in
 * and mean nothing for another list.
 */
#include "platform/linux_disk_safety.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/linux_naming.h"

namespace platform {

namespace {

// Compares whole paths: "/var/" counts as "/var" because one closing slash is cut, but "/var/lib"
// is not protected. The size test keeps "/" from becoming an empty string. When boot is given it
// is written for unprotected folders too.
bool protected_folder(const QString& folder, bool* boot) {
    const QString p =
        folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    const bool is_boot =
        p == QLatin1String("/") || p == QLatin1String("/boot") || p == QLatin1String("/boot/efi");
    if (boot != nullptr) {
        *boot = is_boot;
    }
    return is_boot || p == QLatin1String("/usr") || p == QLatin1String("/var") ||
           p == QLatin1String("/home");
}

// A different device number does not settle it: btrfs, for one, reports an anonymous number for
// its mounts, so the source path is compared as well. Empty values never match, so two unknowns
// are not taken for the same device.
bool same_device(const LsblkDevice& d, const QString& maj_min, const QString& source) {
    if (!maj_min.isEmpty() && !d.maj_min.isEmpty() && maj_min == d.maj_min) {
        return true;
    }
    return !source.isEmpty() && (source == d.path || source == QStringLiteral("/dev/") + d.kname);
}

// lsblk writes null for a column without a value; that, a missing key and a value that is not a
// string all give an empty string.
QString text_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

void collect(const QJsonArray& nodes, QHash<QString, LsblkRepairColumns>& out) {
    for (const QJsonValue& node : nodes) {
        const QJsonObject o = node.toObject();
        QString kname = text_of(o, "kname");
        if (kname.isEmpty()) {
            kname = text_of(o, "name");
        }
        // A device that stands on two others, such as a RAID array, can appear under both parents;
        // the later entry then replaces the earlier one under the same name.
        out.insert(kname, LsblkRepairColumns{text_of(o, "pttype"), text_of(o, "parttype"),
                                             text_of(o, "uuid"), text_of(o, "serial")});
        const QJsonValue children = o.value(QLatin1String("children"));
        if (children.isArray()) {
            collect(children.toArray(), out);
        }
    }
}

}  // namespace

QStringList repair_lsblk_columns() {
    // lsblk's JSON keys are the column names in lower case, so these four must match the keys
    // collect reads. A column left out here gives empty fields, not an error.
    return lsblk_columns() << QStringLiteral("PTTYPE") << QStringLiteral("PARTTYPE")
                           << QStringLiteral("UUID") << QStringLiteral("SERIAL");
}

QStringList repair_lsblk_columns_without_mountpoints() {
    return lsblk_columns_without_mountpoints()
           << QStringLiteral("PTTYPE") << QStringLiteral("PARTTYPE") << QStringLiteral("UUID")
           << QStringLiteral("SERIAL");
}

QHash<QString, LsblkRepairColumns> parse_lsblk_repair_columns(const QByteArray& json) {
    QHash<QString, LsblkRepairColumns> out;
    // JSON that cannot be parsed, or that has no device array, ends as an empty array here and so
    // gives an empty hash.
    collect(QJsonDocument::fromJson(json).object().value(QLatin1String("blockdevices")).toArray(),
            out);
    return out;
}

LinuxDiskRole linux_disk_role(const QList<LsblkDevice>& devices, int disk,
                              const LinuxSystemFacts& facts) {
    LinuxDiskRole role;
    auto note = [&role](const QString& folder) {
        bool boot = false;
        if (protected_folder(folder, &boot)) {
            // "/" sets both flags, "/boot" and "/boot/efi" set only is_boot, and "/usr", "/var"
            // and "/home" set only is_system.
            role.is_system = role.is_system || !boot || folder == QLatin1String("/");
            role.is_boot = role.is_boot || boot;
        }
    };
    const QList<MountEntry> mounts = facts.mounts();
    const QList<SwapEntry> swaps = facts.swaps();
    for (const LsblkDevice& d : devices) {
        if (d.disk != disk) {
            continue;
        }
        for (const QString& point : d.mountpoints) {
            note(point);
        }
        for (const MountEntry& m : mounts) {
            if (same_device(d, m.maj_min, m.source)) {
                note(m.mount_point);
            }
        }
        if (d.is_swap()) {
            role.is_system = true;
        }
        for (const SwapEntry& s : swaps) {
            // A swap file names no device, so the mount that holds the file is looked up and the
            // disk behind that mount is marked.
            if (s.type == QLatin1String("file")) {
                const std::optional<MountEntry> holder =
                    LinuxSystemFacts::mount_holding(mounts, s.file);
                if (holder && same_device(d, holder->maj_min, holder->source)) {
                    role.is_system = true;
                }
            } else if (same_device(d, QString(), s.file)) {
                role.is_system = true;
            }
        }
        // An open crypt, LVM or RAID device on top of it: lsblk shows it below the disk, and
        // the kernel lists it as a holder.
        if (d.type != QLatin1String("disk") && d.type != QLatin1String("part")) {
            role.is_system = true;
        }
        // A holders folder that does not exist lists nothing and leaves the role as it is. The
        // System filter also lets in links whose target cannot be resolved.
        const QDir holders(facts.path(QStringLiteral("/sys/class/block/%1/holders").arg(d.kname)));
        if (!holders.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty()) {
            role.is_system = true;
        }
    }
    return role;
}

bool is_numbered_usb_disk(const LsblkDevice& device) {
    // A partition fails on parent, and a USB optical drive fails on type, since lsblk calls it
    // "rom".
    return device.parent < 0 && device.type == QLatin1String("disk") &&
           device.tran.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0 &&
           disk_number_for_name(device.kname).has_value();
}

std::optional<int> disk_with_number(const QList<LsblkDevice>& devices, int disk_number) {
    // A number without a name gives an empty string, which keeps the loop from running. The
    // transport is not looked at, so the disk found may be an internal one.
    const QString name = disk_name_for_number(disk_number);
    for (int i = 0; i < devices.size() && !name.isEmpty(); ++i) {
        const LsblkDevice& d = devices.at(i);
        if (d.parent < 0 && d.type == QLatin1String("disk") && d.kname == name) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace platform
