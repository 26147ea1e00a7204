// The Linux backend's formatting requests: which device disk n is, whether it is safe, what
// it holds, and the run itself (platform/linux_format.cpp).
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/c_locale_process.h"
#include "platform/linux_backend.h"
#include "platform/linux_disk_diagnosis.h"
#include "platform/linux_disk_safety.h"
#include "platform/linux_naming.h"
#include "platform/linux_partition_info.h"
#include "platform/lsblk_parser.h"

namespace platform {

namespace {

// Resolves links, so that a name under /dev/disk/by-id and /dev/sdb compare equal. Qt gives an
// empty string for a path that does not exist; the path itself is then kept, or two missing paths
// would count as the same device.
QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

// lsblk's SERIAL of one device, trimmed; empty when it reports none.
QString serial_of(const QString& lsblk, const QString& device, int timeout_seconds) {
    // With --nodeps the list holds the device without its partitions, so the first entry is the
    // device asked for. Output that is not JSON ends as an empty list and thus as an empty serial.
    const PsResult r =
        run_in_c_locale(lsblk,
                        {QStringLiteral("--json"), QStringLiteral("--nodeps"),
                         QStringLiteral("--output"), QStringLiteral("SERIAL"), device},
                        timeout_seconds);
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8())
                                .object()
                                .value(QLatin1String("blockdevices"))
                                .toArray();
    return list.isEmpty()
               ? QString()
               : list.first().toObject().value(QLatin1String("serial")).toString().trimmed();
}

// The kernel keeps one link here for each device stacked on this one, such as an opened crypt
// volume. QDir::System also lists links whose target is missing. A folder that does not exist
// gives an empty list, so no holders.
bool has_holders(const LinuxSystemFacts& facts, const QString& kname) {
    const QDir holders(facts.path(QStringLiteral("/sys/class/block/%1/holders").arg(kname)));
    return !holders.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty();
}

}  // namespace

// Finds the device for the number, looks it up in lsblk's list and gathers what format_refusal
// judges. Each early return leaves found false with nothing but the number filled in, so callers
// must test found before they use the rest.
LinuxDiskFacts LinuxBackend::format_disk_facts(int disk_number, int timeout_seconds) const {
    LinuxDiskFacts facts;
    facts.number = disk_number;
    QString device;
    const bool declared = !settings_.usb_disks.isEmpty();
    if (declared) {
        // A number that is not declared gives an empty device here and ends as not found; there is
        // no falling back to the sdX names.
        device = settings_.usb_disks.value(disk_number);
    } else {
        const QString name = disk_name_for_number(disk_number);
        if (!name.isEmpty()) {
            device = facts_.path(QStringLiteral("/dev/") + name);
        }
    }
    if (device.isEmpty()) {
        return facts;
    }
    const PsResult run = run_lsblk(timeout_seconds);
    const LsblkParse parse = parse_lsblk_json(run.out.toUtf8());
    if (run.exit_code != 0 || !parse.ok()) {
        return facts;
    }
    const QString wanted = canonical(device);
    int disk = -1;
    for (int i = 0; i < parse.devices.size(); ++i) {
        const LsblkDevice& d = parse.devices.at(i);
        // Only devices without a parent are compared, so the path of a partition never passes for
        // a disk. Both sides are resolved, which lets a declared link match the kernel's name.
        if (d.parent < 0 && (canonical(d.path) == wanted ||
                             canonical(QStringLiteral("/dev/") + d.kname) == wanted)) {
            disk = i;
            break;
        }
    }
    if (disk < 0) {
        return facts;
    }
    const LsblkDevice& d = parse.devices.at(disk);
    // Without a declaration only an sdX disk has a number.
    if (!declared && (d.type != QLatin1String("disk") || !disk_number_for_name(d.kname))) {
        return facts;
    }
    facts.found = true;
    facts.device = wanted;
    facts.kname = d.kname;
    facts.identity.number = disk_number;
    facts.identity.device = declared ? wanted : d.path;
    facts.identity.model = d.friendly_name;
    facts.identity.size = d.size;
    // The shared lsblk reader does not keep the serial, hence a second lsblk run with the same
    // time limit of its own; the method can thus take longer than timeout_seconds.
    facts.identity.serial =
        serial_of(find_program(QStringLiteral("lsblk")), wanted, timeout_seconds);
    facts.identity.location = declared ? QString() : usb_bus_location(facts_, d.kname);
    // A declared disk counts as USB whatever transport lsblk reports; a loop device has none and
    // would otherwise be refused for its bus.
    facts.bus_type = declared ? QStringLiteral("USB") : windows_bus_type(d.tran, d.kname);
    // At least as strict as the choice of the first safe USB disk. That rule counts any
    // device other than a disk or partition as a stack on top; a declared loop device is
    // itself such a device, so for it only what it holds counts.
    const DiskSystemUse use = disk_system_use(parse.devices, disk, facts_.mounts(), facts_.swaps());
    facts.is_boot = use.is_boot;
    facts.is_system = use.is_system;
    if (d.type != QLatin1String("loop")) {
        const LinuxDiskRole role = linux_disk_role(parse.devices, disk, facts_);
        // The second rule can add a flag but never clear one that disk_system_use has set.
        facts.is_boot = facts.is_boot || role.is_boot;
        facts.is_system = facts.is_system || role.is_system;
    }
    // Goes through the disk itself and everything that lsblk lists on it, at any depth.
    for (const LsblkDevice& p : parse.devices) {
        if (p.disk != disk) {
            continue;
        }
        // An open crypt, LVM or RAID device on it: something runs on this disk.
        if ((p.type != QLatin1String("disk") && p.type != QLatin1String("part") &&
             p.type != QLatin1String("loop")) ||
            has_holders(facts_, p.kname)) {
            facts.is_system = true;
        }
        for (const QString& point : p.mountpoints) {
            // lsblk shows active swap as [SWAP], which is no folder and so no volume. A partition
            // mounted in two places gives two volumes.
            if (point.startsWith(QLatin1Char('/'))) {
                facts.volumes << LinuxDiskFacts::Volume{
                    p.path, point, p.label, windows_file_system_name(p.fstype, p.fsver)};
            }
        }
    }
    return facts;
}

// Builds the record from the same facts a format run checks, so that the disk shown and the disk
// checked are described alike.
std::optional<DiskRecord> LinuxBackend::declared_disk(int disk_number, int timeout_seconds) const {
    const LinuxDiskFacts facts = format_disk_facts(disk_number, timeout_seconds);
    if (!facts.found) {
        return std::nullopt;
    }
    DiskRecord r;
    r.number = disk_number;
    r.device = facts.identity.device;
    r.model = facts.identity.model;
    r.serial = facts.identity.serial;
    r.size = facts.identity.size;
    r.location = facts.identity.location;
    r.bus = bus_type_from(QJsonValue(facts.bus_type));
    r.is_boot = facts.is_boot;
    r.is_system = facts.is_system;
    r.has_medium = r.size > 0;
    r.operational = QStringLiteral("Online");
    int n = 0;
    for (const LinuxDiskFacts::Volume& v : facts.volumes) {
        PartitionRecord p;
        // Counts the mounts from 1 and is not the kernel's partition number: if sdb3 alone is
        // mounted, its record has number 1.
        p.number = ++n;
        p.device = v.device;
        p.letter = v.mount_point;
        p.label = v.label;
        p.file_system = v.file_system;
        r.partitions << p;
    }
    return r;
}

DiskOutcome LinuxBackend::format_usb_disk(const FormatRequest& request, const FormatWatch& watch) {
    LinuxFormatTools tools;
    tools.wipefs = find_program(QStringLiteral("wipefs"));
    tools.sgdisk = find_program(QStringLiteral("sgdisk"));
    tools.mkfs_exfat = find_program(QStringLiteral("mkfs.exfat"));
    tools.umount = find_program(QStringLiteral("umount"));
    tools.mount = find_program(QStringLiteral("mount"));
    // The tools are looked up once, but the facts are read again at each call of the lambda, with
    // 20 seconds for each lsblk run, because the disk behind a number can change while the run is
    // under way.
    return linux_format_outcome(run_linux_format(
        request, watch, [this, &request]() { return format_disk_facts(request.target.number, 20); },
        tools));
}

// Any other mode gives false.
bool LinuxBackend::format_reports_progress(FormatMode mode) const {
    return mode == FormatMode::Full || mode == FormatMode::Secure;
}

}  // namespace platform
