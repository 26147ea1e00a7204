/*
 * Builds disk records in Windows terms from three sources: the lsblk device list, a table of
 * further lsblk columns keyed by kernel name, and sysfs attributes. linux_usb_disks picks the
 * disks, linux_disk_record fills one record, and linux_partitions supplies its partitions. Disks,
 * parents and partition views refer to devices by position in the same list, so that list must
 * stay unchanged and complete across the calls. A device without an entry in the table simply gets
 * empty columns.
 */
#include "platform/linux_disk_diagnosis.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>

#include "platform/linux_naming.h"

namespace platform {

namespace {

// Kept in lower case because windows_partition_type lowers the type before it looks it up.
const char kBasicData[] = "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7";

// A missing or unreadable file gives the same empty text as an empty one, which callers take as
// "not known". Trimming matters because sysfs values end in a newline, which would break the
// comparisons with "1" or "running".
QString read_trimmed(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(f.read(4096)).trimmed();
}

// Prefers the kernel's own number and falls back to the digits that end the name: sdb12 gives 12
// and nvme0n1p3 gives 3. A name without such digits gives 0.
int partition_number(const LinuxSystemFacts& facts, const LsblkDevice& d) {
    bool ok = false;
    const int n =
        read_trimmed(facts.path(QStringLiteral("/sys/class/block/%1/partition").arg(d.kname)))
            .toInt(&ok);
    if (ok && n > 0) {
        return n;
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)$")).match(d.kname);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Other states that are not "running" count as a warning in linux_disk_record, not as offline.
bool is_offline_state(const QString& state) {
    return state == QLatin1String("offline") || state == QLatin1String("transport-offline");
}

}  // namespace

QString windows_partition_style(const QString& pttype) {
    if (pttype == QLatin1String("gpt")) {
        return QStringLiteral("GPT");
    }
    if (pttype == QLatin1String("dos")) {
        return QStringLiteral("MBR");
    }
    return QStringLiteral("RAW");
}

// Any table type but gpt is looked up among the MBR ids. There the id is parsed and printed again
// without leading zeros, so "0x0C" becomes 12, then "0xc", and finds "FAT32 XINT13". New keys must
// therefore be lower-case hex without padding. Text without the 0x prefix, empty text included,
// gives "Unknown".
QString windows_partition_type(const QString& pttype, const QString& parttype) {
    const QString t = parttype.trimmed().toLower();
    if (pttype == QLatin1String("gpt")) {
        static const QHash<QString, QString> names = {
            {QString::fromLatin1(kBasicData), QStringLiteral("Basic")},
            {QStringLiteral("c12a7328-f81f-11d2-ba4b-00a0c93ec93b"), QStringLiteral("System")},
            {QStringLiteral("e3c9e316-0b5c-4db8-817d-f92df00215ae"), QStringLiteral("Reserved")},
            {QStringLiteral("de94bba4-06d1-4d40-a16a-bfd50179d6ac"), QStringLiteral("Recovery")},
        };
        return names.value(t, QStringLiteral("Unknown"));
    }
    // The names Get-Partition gives the MBR ids (MSFT_Partition's MbrType values).
    static const QHash<QString, QString> mbr = {
        {QStringLiteral("0x1"), QStringLiteral("FAT12")},
        {QStringLiteral("0x4"), QStringLiteral("FAT16")},
        {QStringLiteral("0x5"), QStringLiteral("Extended")},
        {QStringLiteral("0x6"), QStringLiteral("Huge")},
        {QStringLiteral("0x7"), QStringLiteral("IFS")},
        {QStringLiteral("0xb"), QStringLiteral("FAT32")},
        {QStringLiteral("0xc"), QStringLiteral("FAT32 XINT13")},
        {QStringLiteral("0xe"), QStringLiteral("XINT13")},
        {QStringLiteral("0xf"), QStringLiteral("XINT13 Extended")},
        {QStringLiteral("0xee"), QStringLiteral("GPT Protective")},
    };
    // lsblk prints "0x0c" or "0xc" depending on the version.
    bool ok = false;
    const uint code = t.startsWith(QLatin1String("0x")) ? t.mid(2).toUInt(&ok, 16) : 0;
    if (!ok) {
        return QStringLiteral("Unknown");
    }
    return mbr.value(QStringLiteral("0x") + QString::number(code, 16), QStringLiteral("Unknown"));
}

QList<LinuxPartitionView> linux_partitions(const QList<LsblkDevice>& devices,
                                           const QHash<QString, LsblkRepairColumns>& extra,
                                           int disk, const LinuxSystemFacts& facts) {
    QList<LinuxPartitionView> parts;
    const LsblkDevice& d = devices.at(disk);
    const QString pttype = extra.value(d.kname).pttype;
    for (int i = 0; i < devices.size(); ++i) {
        const LsblkDevice& p = devices.at(i);
        // Takes direct children of the disk that are partitions; a mapping that sits on top of a
        // partition has another parent and is passed over.
        if (p.parent != disk || p.type != QLatin1String("part")) {
            continue;
        }
        const LsblkRepairColumns cols = extra.value(p.kname);
        LinuxPartitionView v;
        v.device = i;
        v.number = partition_number(facts, p);
        v.type = windows_partition_type(pttype, cols.parttype);
        if (pttype == QLatin1String("gpt") && !cols.parttype.isEmpty()) {
            v.gpt_type = QLatin1Char('{') + cols.parttype.toLower() + QLatin1Char('}');
        }
        v.size = p.size;
        // sysfs counts the start in 512-byte units whatever the disk's real sector size, so a
        // start of 2048 is byte 1048576. An unreadable start gives offset 0.
        v.offset =
            read_trimmed(facts.path(QStringLiteral("/sys/class/block/%1/start").arg(p.kname)))
                .toLongLong() *
            512;
        v.mount_point = p.first_mount_point();
        v.uuid = cols.uuid;
        // The file system and label are filled in for mounted partitions alone; the uuid above is
        // kept either way.
        if (!v.mount_point.isEmpty()) {
            v.file_system = windows_file_system_name(p.fstype, p.fsver);
            v.label = p.label;
        }
        parts.append(v);
    }
    // A file system written straight onto a disk without a partition table is shown as one
    // partition, number 1, spanning the disk. Its device index is the disk's own, so the record
    // later takes the path and swap state from the disk.
    if (parts.isEmpty() && pttype.isEmpty() && !d.fstype.isEmpty()) {
        LinuxPartitionView v;
        v.device = disk;
        v.number = 1;
        v.type = QStringLiteral("IFS");
        v.size = d.size;
        v.mount_point = d.first_mount_point();
        v.uuid = extra.value(d.kname).uuid;
        if (!v.mount_point.isEmpty()) {
            v.file_system = windows_file_system_name(d.fstype, d.fsver);
            v.label = d.label;
        }
        parts.append(v);
    }
    return parts;
}

QString scsi_device_state(const LinuxSystemFacts& facts, const QString& kname) {
    return read_trimmed(facts.path(QStringLiteral("/sys/block/%1/device/state").arg(kname)));
}

// None means sysfs gave neither 0 nor 1, which lets the caller fall back to lsblk's flag instead
// of assuming the disk is writable.
std::optional<bool> kernel_read_only(const LinuxSystemFacts& facts, const QString& kname) {
    const QString ro = read_trimmed(facts.path(QStringLiteral("/sys/block/%1/ro").arg(kname)));
    if (ro == QLatin1String("1")) {
        return true;
    }
    if (ro == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

// Resolves the /sys/block link to the full device path and keeps the last part that looks like a
// USB port. A path through 1-2, 1-2.4 and 1-2.4:1.0 gives "usb-1-2.4": the later match replaces
// the hub's, and the colon rules out the interface. Without a match, or when the link does not
// resolve, the result is empty.
QString usb_bus_location(const LinuxSystemFacts& facts, const QString& kname) {
    const QString real =
        QFileInfo(facts.path(QStringLiteral("/sys/block/") + kname)).canonicalFilePath();
    static const QRegularExpression port(QStringLiteral("^\\d+-[\\d.]+$"));
    QString location;
    for (const QString& part : real.split(QLatin1Char('/'))) {
        if (port.match(part).hasMatch()) {
            location = QStringLiteral("usb-") + part;
        }
    }
    return location;
}

DiskRecord linux_disk_record(const QList<LsblkDevice>& devices,
                             const QHash<QString, LsblkRepairColumns>& extra, int disk,
                             const LinuxSystemFacts& facts) {
    const LsblkDevice& d = devices.at(disk);
    const LinuxDiskRole role = linux_disk_role(devices, disk, facts);
    const QString state = scsi_device_state(facts, d.kname);
    DiskRecord r;
    // A kernel name that maps to no disk number is marked with -1.
    r.number = disk_number_for_name(d.kname).value_or(-1);
    r.device = d.path.isEmpty() ? QStringLiteral("/dev/") + d.kname : d.path;
    r.vendor = d.vendor;
    r.model = d.friendly_name;
    r.serial = extra.value(d.kname).serial.trimmed();
    r.bus = d.tran.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0
                ? BusType::Usb
                : bus_type_from(QJsonValue(windows_bus_type(d.tran, d.kname)));
    r.size = d.size;
    r.removable = d.removable;
    r.is_boot = role.is_boot;
    r.is_system = role.is_system;
    const QString pttype = extra.value(d.kname).pttype;
    r.partition_style = pttype == QLatin1String("gpt")   ? PartitionStyle::Gpt
                        : pttype == QLatin1String("dos") ? PartitionStyle::Mbr
                                                         : PartitionStyle::Raw;
    r.offline = is_offline_state(state);
    // An empty state counts as healthy, since a device without that sysfs file has reported no
    // trouble.
    r.health = state.isEmpty() || state == QLatin1String("running") ? QStringLiteral("Healthy")
                                                                    : QStringLiteral("Warning");
    if (r.offline) {
        r.operational = QStringLiteral("Offline");
    } else if (!state.isEmpty() && state != QLatin1String("running")) {
        // Shows the kernel's word with a capital, so "blocked" becomes "Blocked".
        r.operational = state.left(1).toUpper() + state.mid(1);
    } else {
        r.operational = QStringLiteral("Online");
    }
    r.read_only = kernel_read_only(facts, d.kname).value_or(d.read_only);
    r.has_medium = d.size > 0;
    // Comes after the state checks so that "No Media" replaces whatever they set; the offline flag
    // and the health stay as they were.
    if (!r.has_medium) {
        r.operational = QStringLiteral("No Media");
    }
    r.location = usb_bus_location(facts, d.kname);
    for (const LinuxPartitionView& p : linux_partitions(devices, extra, disk, facts)) {
        PartitionRecord pr;
        pr.number = p.number;
        pr.type_name = p.type;
        pr.gpt_type = p.gpt_type;
        if (pttype == QLatin1String("dos")) {
            // lsblk prints "0x0c" or "0xc" depending on the version.
            bool ok = false;
            // Base 16 accepts the id with or without 0x. Unlike the lookup key in
            // windows_partition_type, the result is padded to two digits, so "0xc" is stored as
            // "0x0c". An id that does not parse leaves mbr_type untouched.
            const uint code =
                extra.value(devices.at(p.device).kname).parttype.trimmed().toUInt(&ok, 16);
            if (ok) {
                pr.mbr_type = QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
            }
        }
        pr.size = p.size;
        pr.offset = p.offset;
        // The mount point stands where Windows has a drive letter, and is empty for an unmounted
        // partition.
        pr.letter = p.mount_point;
        pr.device = devices.at(p.device).path;
        pr.file_system = p.file_system;
        pr.label = p.label;
        pr.uuid = p.uuid;
        pr.swap = devices.at(p.device).is_swap();
        r.partitions << pr;
    }
    return r;
}

DiskList linux_usb_disks(const QList<LsblkDevice>& devices,
                         const QHash<QString, LsblkRepairColumns>& extra,
                         const LinuxSystemFacts& facts) {
    DiskList disks;
    for (int i = 0; i < devices.size(); ++i) {
        if (is_numbered_usb_disk(devices.at(i))) {
            // Passes the whole list with an index, not the single device, because the disk's role
            // and partitions are worked out from the other entries.
            disks << linux_disk_record(devices, extra, i, facts);
        }
    }
    return disks;
}

}  // namespace platform
