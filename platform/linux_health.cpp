/*
 * Turns lsblk's JSON into a text report on the USB disks. usb_health_report runs lsblk and
 * supplies two lookups, the partition number from sysfs and the verdict from smartctl;
 * usb_health_text does the rest and touches the system through those two alone. The JSON is read
 * twice, by the shared parser for the device tree and by collect_extras for further columns, and
 * the two are joined by kernel name. Values become text cells first and are laid out at the end. A
 * missing smartctl verdict shows as Unknown and does not fail the report.
 */
#include "platform/linux_health.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

#include "platform/c_locale_process.h"
#include "platform/error.h"
#include "platform/http_fetch.h"
#include "platform/linux_backend.h"
#include "platform/linux_naming.h"
#include "platform/lsblk_parser.h"

namespace platform {

namespace {

// lsblk writes these names in lower case as JSON keys, and collect_extras reads them so; a new
// column needs a change in both places.
const QStringList kExtraColumns = {QStringLiteral("SERIAL"), QStringLiteral("PTTYPE"),
                                   QStringLiteral("PARTTYPE"), QStringLiteral("STATE")};

QString bool_text(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The columns the shared lsblk reader does not keep, by kernel name.
struct ExtraFacts {
    // Keeps its case, as it is printed; the other three are lower-cased because they are compared
    // with fixed words.
    QString serial;
    // For example gpt or dos; empty on a disk without a partition table, and then printed as RAW.
    QString table_type;
    QString part_type;
    // Only the value offline changes the report.
    QString state;
};

// Walks the tree of devices through their children and files each one under its kernel name, so
// that a later lookup needs no tree.
void collect_extras(const QJsonArray& nodes, QHash<QString, ExtraFacts>& out) {
    for (const QJsonValue& node : nodes) {
        const QJsonObject o = node.toObject();
        QString kname = o.value(QLatin1String("kname")).toString();
        // Without a KNAME the display name serves as key.
        if (kname.isEmpty()) {
            kname = o.value(QLatin1String("name")).toString();
        }
        ExtraFacts facts;
        facts.serial = o.value(QLatin1String("serial")).toString().trimmed();
        facts.table_type = o.value(QLatin1String("pttype")).toString().trimmed().toLower();
        facts.part_type = o.value(QLatin1String("parttype")).toString().trimmed().toLower();
        facts.state = o.value(QLatin1String("state")).toString().trimmed().toLower();
        // A device built on several others, such as a RAID, appears under each of them; the first
        // entry is kept.
        if (!kname.isEmpty() && !out.contains(kname)) {
            out.insert(kname, facts);
        }
        collect_extras(o.value(QLatin1String("children")).toArray(), out);
    }
}

QString partition_style(const QString& table_type) {
    if (table_type == QLatin1String("gpt")) {
        return QStringLiteral("GPT");
    }
    if (table_type == QLatin1String("dos")) {
        return QStringLiteral("MBR");
    }
    // Covers a disk without a table and also any kind of table other than the two above.
    return QStringLiteral("RAW");
}

// The number after the disk's name: sda1 1, nvme0n1p2 2, mmcblk0p1 1.
std::optional<int> number_from_name(const QString& part, const QString& disk) {
    if (!part.startsWith(disk)) {
        return std::nullopt;
    }
    // For nvme0n1p2 on nvme0n1 the rest is p2, and without the p it is 2. The disk's own name
    // leaves an empty rest, which is not a number and gives none.
    QString rest = part.mid(disk.size());
    if (rest.startsWith(QLatin1Char('p'))) {
        rest.remove(0, 1);
    }
    bool ok = false;
    const int n = rest.toInt(&ok);
    return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

QStringList health_lsblk_columns() {
    return lsblk_columns() + kExtraColumns;
}

// Must carry the same extra columns as the list above: usb_health_report hands both to run_lsblk,
// and the report reads the same keys whichever of them was used.
QStringList health_lsblk_columns_without_mountpoints() {
    return lsblk_columns_without_mountpoints() + kExtraColumns;
}

// The kind of table decides how part_type is read, as a GUID or as a hexadecimal code. Any other
// table, and any type not listed, gives Unknown.
QString windows_partition_type(const QString& table_type, const QString& part_type, bool logical) {
    const QString type = part_type.toLower();
    if (table_type == QLatin1String("gpt")) {
        // The keys must stay in lower case, since the type is lower-cased before the lookup.
        static const QHash<QString, QString> gpt = {
            {QStringLiteral("ebd0a0a2-b9e5-4433-87c0-68b6b72699c7"), QStringLiteral("Basic")},
            {QStringLiteral("c12a7328-f81f-11d2-ba4b-00a0c93ec93b"), QStringLiteral("System")},
            {QStringLiteral("e3c9e316-0b5c-4db8-817d-f92df00215ae"), QStringLiteral("Reserved")},
            {QStringLiteral("de94bba4-06d1-4d40-a16a-bfd50179d6ac"), QStringLiteral("Recovery")},
        };
        return gpt.value(type, QStringLiteral("Unknown"));
    }
    if (table_type == QLatin1String("dos")) {
        bool ok = false;
        // 0x0c loses its prefix and is read in base 16 as 12, which gives FAT32 XINT13. Without
        // the prefix ok stays false, and the type is Unknown.
        const int code = type.startsWith(QLatin1String("0x")) ? type.mid(2).toInt(&ok, 16) : -1;
        if (!ok) {
            return QStringLiteral("Unknown");
        }
        // Comes before the test for logical, so that an extended partition keeps its own name
        // whatever its number.
        if (code == 0x05 || code == 0x0f) {
            return code == 0x05 ? QStringLiteral("Extended") : QStringLiteral("XINT13 Extended");
        }
        // From here on the position outweighs the code: a 0x0b partition inside an extended one is
        // Logical, not FAT32.
        if (logical) {
            return QStringLiteral("Logical");
        }
        static const QHash<int, QString> mbr = {
            {0x01, QStringLiteral("FAT12")},  {0x04, QStringLiteral("FAT16")},
            {0x06, QStringLiteral("Huge")},   {0x07, QStringLiteral("IFS")},
            {0x0b, QStringLiteral("FAT32")},  {0x0c, QStringLiteral("FAT32 XINT13")},
            {0x0e, QStringLiteral("XINT13")},
        };
        return mbr.value(code, QStringLiteral("Unknown"));
    }
    return QStringLiteral("Unknown");
}

// Pads each name to the longest one, so that the colons stand in one column: beside
// OperationalStatus with 17 letters, Number gets 11 spaces.
QString format_list(const QStringList& names, const QList<QStringList>& objects) {
    int width = 0;
    for (const QString& name : names) {
        width = std::max(width, static_cast<int>(name.size()));
    }
    QStringList blocks;
    for (const QStringList& values : objects) {
        QStringList lines;
        for (int i = 0; i < names.size(); ++i) {
            // An object with too few values gives empty ones. Trimming then removes the space
            // after the colon.
            lines << (names[i].leftJustified(width) + QStringLiteral(" : ") + values.value(i))
                         .trimmed();
        }
        blocks << lines.join(QLatin1Char('\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

// Works in two passes, since a column's width is known only after its heading and all its cells
// have been measured.
QString format_table(const QStringList& names, const QList<QStringList>& rows,
                     const QList<bool>& right_aligned) {
    QList<int> widths;
    for (int c = 0; c < names.size(); ++c) {
        int width = static_cast<int>(names[c].size());
        for (const QStringList& row : rows) {
            width = std::max(width, static_cast<int>(row.value(c).size()));
        }
        widths << width;
    }
    auto line = [&](const QStringList& cells) {
        QStringList padded;
        for (int c = 0; c < names.size(); ++c) {
            const QString cell = cells.value(c);
            // A column that right_aligned does not cover stands left.
            padded << (right_aligned.value(c) ? cell.rightJustified(widths[c])
                                              : cell.leftJustified(widths[c]));
        }
        QString text = padded.join(QLatin1Char(' '));
        // Cuts at the end only; trimming both ends would also remove the padding that right-aligns
        // the first column. Under DiskNumber, the value 1 needs its nine leading spaces.
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        return text;
    };
    QStringList dashes;
    for (const QString& name : names) {
        // As long as the heading, not the column; line() then aligns the dashes the same way as
        // the heading above them.
        dashes << QString(name.size(), QLatin1Char('-'));
    }
    QStringList lines = {line(names), line(dashes)};
    for (const QStringList& row : rows) {
        lines << line(row);
    }
    return lines.join(QLatin1Char('\n'));
}

QString health_from_smartctl_json(const QByteArray& json) {
    // Each missing step yields an empty object or an undefined value, so broken JSON and JSON
    // without a verdict both arrive at the test below as something that is not a bool.
    const QJsonValue passed = QJsonDocument::fromJson(json)
                                  .object()
                                  .value(QLatin1String("smart_status"))
                                  .toObject()
                                  .value(QLatin1String("passed"));
    if (!passed.isBool()) {
        return QStringLiteral("Unknown");
    }
    return passed.toBool() ? QStringLiteral("Healthy") : QStringLiteral("Unhealthy");
}

// Picks the USB disks, sorts them, builds one row per disk and per partition, and lays out the
// text last. A callback in facts may be unset; the report then uses Unknown for the health and the
// name for the partition number.
PsResult usb_health_text(const QByteArray& lsblk_json, const HealthFacts& facts) {
    const LsblkParse parse = parse_lsblk_json(lsblk_json);
    if (!parse.ok()) {
        return PsResult{1, QString(), parse.error};
    }
    QHash<QString, ExtraFacts> extras;
    collect_extras(
        QJsonDocument::fromJson(lsblk_json).object().value(QLatin1String("blockdevices")).toArray(),
        extras);

    struct Disk {
        // Position in parse.devices, which the partitions name as their parent; sorting the disks
        // must not change it.
        int index;
        // None for a disk whose name is not of the sdX form; its number is then printed empty.
        std::optional<int> number;
    };
    QList<Disk> disks;
    for (int i = 0; i < parse.devices.size(); ++i) {
        const LsblkDevice& d = parse.devices[i];
        if (d.parent < 0 && d.type == QLatin1String("disk") &&
            d.tran.compare(QLatin1String("usb"), Qt::CaseInsensitive) == 0) {
            disks.append({i, disk_number_for_name(d.kname)});
        }
    }
    if (disks.isEmpty()) {
        return PsResult{0, QString(), QString()};
    }
    // Windows lists disks by number, and partitions by disk and partition number.
    std::stable_sort(disks.begin(), disks.end(), [](const Disk& a, const Disk& b) {
        // Disks without a number go to the end, and the stable sort keeps lsblk's order among
        // them.
        return a.number.value_or(INT_MAX) < b.number.value_or(INT_MAX);
    });

    const QStringList disk_names = {
        QStringLiteral("Number"),         QStringLiteral("FriendlyName"),
        QStringLiteral("SerialNumber"),   QStringLiteral("BusType"),
        QStringLiteral("PartitionStyle"), QStringLiteral("OperationalStatus"),
        QStringLiteral("HealthStatus"),   QStringLiteral("IsReadOnly"),
        QStringLiteral("IsOffline"),      QStringLiteral("Size")};
    const QStringList part_names = {
        QStringLiteral("DiskNumber"),  QStringLiteral("PartitionNumber"),
        QStringLiteral("DriveLetter"), QStringLiteral("Type"),
        QStringLiteral("GptType"),     QStringLiteral("Size"),
        QStringLiteral("IsReadOnly"),  QStringLiteral("IsOffline")};

    QList<QStringList> disk_rows;
    struct PartRow {
        // Kept as a number beside the printed cells, because as text partition 10 would sort
        // before partition 2.
        int partition_number;
        QStringList cells;
    };
    QList<PartRow> part_rows;
    for (const Disk& disk : disks) {
        const LsblkDevice& d = parse.devices[disk.index];
        const ExtraFacts extra = extras.value(d.kname);
        const bool offline = extra.state == QLatin1String("offline");
        const QString number = disk.number ? QString::number(*disk.number) : QString();
        QString status = QStringLiteral("Online");
        // Offline goes first: a disk that is offline and also reports size 0 is shown as Offline,
        // not as No Media.
        if (offline) {
            status = QStringLiteral("Offline");
        } else if (d.size == 0) {
            status = QStringLiteral("No Media");
        }
        const QString health =
            facts.health_status ? facts.health_status(d.kname) : QStringLiteral("Unknown");
        // The cells must stand in the order of disk_names, since format_list pairs them by
        // position.
        disk_rows << QStringList{number,
                                 d.friendly_name,
                                 extra.serial,
                                 QStringLiteral("USB"),
                                 partition_style(extra.table_type),
                                 status,
                                 health,
                                 bool_text(d.read_only),
                                 bool_text(offline),
                                 QString::number(d.size)};

        QList<PartRow> rows_of_disk;
        for (int i = 0; i < parse.devices.size(); ++i) {
            const LsblkDevice& p = parse.devices[i];
            // Takes the partitions directly on this disk; a crypt or LVM device on top of one has
            // another type and another parent.
            if (p.parent != disk.index || p.type != QLatin1String("part")) {
                continue;
            }
            // The kernel's own number comes first, and the name is read only when that is not
            // available.
            std::optional<int> n =
                facts.partition_number ? facts.partition_number(p.kname) : std::nullopt;
            if (!n) {
                n = number_from_name(p.kname, d.kname);
            }
            const ExtraFacts pe = extras.value(p.kname);
            // On an MBR disk the numbers 1 to 4 belong to the table itself, and Linux counts
            // logical partitions from 5, so sdb5 is logical. An unknown number counts as 0 and
            // therefore as not logical.
            const bool logical = extra.table_type == QLatin1String("dos") && n.value_or(0) > 4;
            // Windows prints this GUID in braces; on an MBR disk the column stays empty.
            const QString gpt_type =
                extra.table_type == QLatin1String("gpt") && !pe.part_type.isEmpty()
                    ? QLatin1Char('{') + pe.part_type + QLatin1Char('}')
                    : QString();
            // An unknown number sorts as 0, ahead of the others, but is printed empty. The offline
            // flag is the disk's, not the partition's own. The cells follow the order of
            // part_names.
            rows_of_disk.append(
                {n.value_or(0),
                 {number, n ? QString::number(*n) : QString(), p.first_mount_point(),
                  windows_partition_type(extra.table_type, pe.part_type, logical), gpt_type,
                  QString::number(p.size), bool_text(p.read_only), bool_text(offline)}});
        }
        // Sorting within one disk and appending in disk order gives the order by disk and then by
        // partition.
        std::stable_sort(rows_of_disk.begin(), rows_of_disk.end(),
                         [](const PartRow& a, const PartRow& b) {
                             return a.partition_number < b.partition_number;
                         });
        part_rows += rows_of_disk;
    }

    // PowerShell right-aligns numbers and flags; a mount point is text and stands left.
    QString text = format_list(disk_names, disk_rows);
    if (!part_rows.isEmpty()) {
        QList<QStringList> cells;
        for (const PartRow& row : part_rows) {
            cells << row.cells;
        }
        // Leaves two empty lines between the list and the table. The flags match part_names by
        // position: the two numbers and the last three columns stand right.
        text +=
            QStringLiteral("\n\n\n") +
            format_table(part_names, cells, {true, true, false, false, false, true, true, true});
    }
    return PsResult{0, text + QLatin1Char('\n'), QString()};
}

// The time limit holds for lsblk; each call of smartctl has its own 10 seconds on top, so several
// disks can make the report take longer.
PsResult LinuxBackend::usb_health_report(int timeout_seconds) {
    const PsResult run = run_lsblk(health_lsblk_columns(),
                                   health_lsblk_columns_without_mountpoints(), timeout_seconds);
    if (run.exit_code != 0) {
        return PsResult{run.exit_code, QString(), run.err.trimmed()};
    }

    QString smartctl = find_program(QStringLiteral("smartctl"));
    // When program_path is set, a smartctl that find_program does not find counts as not
    // installed, and the system folders are not searched.
    if (smartctl.isEmpty() && settings_.program_path.isEmpty()) {
        // Debian installs it for root only; an ordinary PATH may lack /usr/sbin.
        smartctl = QStandardPaths::findExecutable(
            QStringLiteral("smartctl"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }
    HealthFacts facts;
    facts.partition_number = [this](const QString& kname) -> std::optional<int> {
        // The name becomes one part of a sysfs path, and a slash would make it lead to another
        // folder.
        if (kname.isEmpty() || kname.contains(QLatin1Char('/'))) {
            return std::nullopt;
        }
        QFile file(facts_.path(QStringLiteral("/sys/class/block/%1/partition").arg(kname)));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        bool ok = false;
        // The file ends with a line break, which trimmed() removes. A whole disk has no such file,
        // so it was already answered with none above.
        const int n = file.readAll().trimmed().toInt(&ok);
        return ok && n > 0 ? std::optional<int>(n) : std::nullopt;
    };
    facts.health_status = [this, smartctl](const QString& disk_kname) {
        // Only SCSI disk names reach smartctl, so the device path is always /dev/sd<letters>.
        if (smartctl.isEmpty() || !disk_number_for_name(disk_kname)) {
            return QStringLiteral("Unknown");
        }
        try {
            // The exit code is not used: smartctl returns a bit mask that is also non-zero for a
            // failing disk, while its JSON still holds the verdict.
            const PsResult smart =
                run_in_c_locale(smartctl,
                                {QStringLiteral("-H"), QStringLiteral("-j"),
                                 facts_.path(QStringLiteral("/dev/") + disk_kname)},
                                10);
            return health_from_smartctl_json(smart.out.toUtf8());
        } catch (const Error&) {
            // An error while running smartctl costs this disk its verdict and nothing more; the
            // report goes on.
            return QStringLiteral("Unknown");
        }
    };
    PsResult report = usb_health_text(run.out.toUtf8(), facts);
    // Warnings of an lsblk run that succeeded go along in err while the exit code stays 0. After a
    // failed parse, err keeps the parser's reason.
    if (report.exit_code == 0 && !run.err.trimmed().isEmpty()) {
        report.err = run.err.trimmed();
    }
    return report;
}

// The request's time-out and the size limit are passed on; the run's time-out plays no part here.
PsResult LinuxBackend::fetch_update_info(const QString& address, int request_timeout_seconds,
                                         int /*run_timeout_seconds*/, int limit_bytes) {
    return http_get_small(address, request_timeout_seconds, limit_bytes);
}

}  // namespace platform
