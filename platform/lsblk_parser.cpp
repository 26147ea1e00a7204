/*
 * Turns lsblk's JSON text into one list of devices that point at each other by list index.
 * parse_lsblk_json checks the text, add_tree walks the nested nodes and appends a record built by
 * device_of for each object, and link_flat_list then resolves parents given by name and sets each
 * device's disk index. The small readers take a value in more than one JSON form, so differences
 * between lsblk versions end there. The parent and disk indexes hold only while the list is
 * neither reordered nor shortened.
 */
#include "platform/lsblk_parser.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace platform {

// The vendor is judged before the model, so "ATA" with an empty model gives an empty name, not
// "ATA".
QString joined_model_name(const QString& vendor, const QString& model) {
    // Linux names every ATA disk's vendor "ATA" (SCSI translation); Windows shows none.
    if (vendor.isEmpty() || vendor.compare(QLatin1String("ATA"), Qt::CaseInsensitive) == 0) {
        return model;
    }
    if (model.isEmpty()) {
        return vendor;
    }
    // The vendor must end at a word boundary: "SanDisk" with "SanDisk Cruzer" returns the model
    // alone, while "San" with "SanDisk Cruzer" gives "San SanDisk Cruzer". The size test comes
    // first because at() may not be asked for the position just past the end when both texts are
    // equally long.
    if (model.startsWith(vendor, Qt::CaseInsensitive) &&
        (model.size() == vendor.size() || model.at(vendor.size()) == QLatin1Char(' '))) {
        return model;
    }
    return vendor + QLatin1Char(' ') + model;
}

namespace {

// A number becomes its decimal text; null, a missing key, a boolean or a nested value gives an
// empty string, so callers cannot tell these apart.
QString text_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) {
        return v.toString();
    }
    if (v.isDouble()) {
        return QString::number(v.toInteger());
    }
    return QString();
}

// lsblk 2.38 prints flags as JSON booleans; older versions as "0"/"1" or numbers.
bool flag_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool()) {
        return v.toBool();
    }
    if (v.isDouble()) {
        return v.toInteger() != 0;
    }
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// Keeps "no number" apart from zero: null, a missing key, an empty string or text that is not a
// whole number gives nullopt, while "0" and 0 both give 0.
std::optional<qint64> number_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) {
        return v.toInteger();
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) {
            return n;
        }
    }
    return std::nullopt;
}

QStringList mountpoints_of(const QJsonObject& o) {
    QStringList points;
    const QJsonValue many = o.value(QLatin1String("mountpoints"));
    if (many.isArray()) {
        for (const QJsonValue& v : many.toArray()) {
            if (v.isString() && !v.toString().isEmpty()) {
                points << v.toString();
            }
        }
        // An array settles the answer even when nothing in it was usable: [null] means not
        // mounted, and the older "mountpoint" key is not consulted.
        return points;
    }
    const QJsonValue one = o.value(QLatin1String("mountpoint"));
    if (one.isString() && !one.toString().isEmpty()) {
        points << one.toString();
    }
    return points;
}

LsblkDevice device_of(const QJsonObject& o) {
    LsblkDevice d;
    d.name = text_of(o, "name");
    d.kname = text_of(o, "kname");
    // link_flat_list looks parents up by kname, and the path below is built from it, so the name
    // stands in when the column is absent.
    if (d.kname.isEmpty()) {
        d.kname = d.name;
    }
    d.pkname = text_of(o, "pkname");
    d.path = text_of(o, "path");
    if (d.path.isEmpty() && !d.kname.isEmpty()) {
        d.path = QStringLiteral("/dev/") + d.kname;
    }
    d.maj_min = text_of(o, "maj:min");
    d.type = text_of(o, "type");
    d.tran = text_of(o, "tran");
    d.removable = flag_of(o, "rm");
    d.read_only = flag_of(o, "ro");
    d.hotplug = flag_of(o, "hotplug");
    // An unknown size becomes 0 here, whereas fsavail and fssize stay optional so that a full file
    // system differs from an unreported one.
    d.size = number_of(o, "size").value_or(0);
    d.fstype = text_of(o, "fstype");
    d.fsver = text_of(o, "fsver");
    d.label = text_of(o, "label");
    d.mountpoints = mountpoints_of(o);
    d.model = text_of(o, "model").trimmed();
    d.vendor = text_of(o, "vendor").trimmed();
    d.friendly_name = joined_model_name(d.vendor, d.model);
    d.fsavail = number_of(o, "fsavail");
    d.fssize = number_of(o, "fssize");
    return d;
}

// Appends each node before descending, so a parent's index is known to its children. For sda with
// sda1 and sda2, then sdb, the indexes are 0 to 3, the parents -1, 0, 0, -1 and the disks 0, 0, 0,
// 3.
void add_tree(const QJsonArray& nodes, int parent, QList<LsblkDevice>& out) {
    for (const QJsonValue& node : nodes) {
        if (!node.isObject()) {
            continue;
        }
        const QJsonObject o = node.toObject();
        LsblkDevice d = device_of(o);
        d.parent = parent;
        // Must run before the append: out.size() is still the index this device is about to get.
        d.disk = parent < 0 ? static_cast<int>(out.size()) : out.at(parent).disk;
        const int index = static_cast<int>(out.size());
        out.append(d);
        const QJsonValue children = o.value(QLatin1String("children"));
        if (children.isArray()) {
            add_tree(children.toArray(), index, out);
        }
    }
}

// A flat list names each parent by PKNAME; resolve those links into the same tree shape.
void link_flat_list(QList<LsblkDevice>& devices) {
    QHash<QString, int> by_kname;
    for (int i = 0; i < devices.size(); ++i) {
        // When a kname occurs twice, the later index replaces the earlier one, so children link to
        // the last entry.
        by_kname.insert(devices.at(i).kname, i);
    }
    for (LsblkDevice& d : devices) {
        // Links already set by add_tree are kept; a parent name that is not in the list leaves the
        // device at top level.
        if (d.parent < 0 && !d.pkname.isEmpty()) {
            d.parent = by_kname.value(d.pkname, -1);
        }
    }
    for (int i = 0; i < devices.size(); ++i) {
        int top = i;
        // Climbs to the device without a parent. The guard ends the climb after as many steps as
        // there are devices, so names that point at each other in a circle cannot loop forever.
        for (int guard = 0; devices.at(top).parent >= 0 && guard < devices.size(); ++guard) {
            top = devices.at(top).parent;
        }
        devices[i].disk = top;
    }
}

}  // namespace

QStringList lsblk_columns() {
    return {QStringLiteral("NAME"),   QStringLiteral("KNAME"),       QStringLiteral("PKNAME"),
            QStringLiteral("PATH"),   QStringLiteral("MAJ:MIN"),     QStringLiteral("TYPE"),
            QStringLiteral("TRAN"),   QStringLiteral("RM"),          QStringLiteral("RO"),
            QStringLiteral("SIZE"),   QStringLiteral("FSTYPE"),      QStringLiteral("FSVER"),
            QStringLiteral("LABEL"),  QStringLiteral("MOUNTPOINTS"), QStringLiteral("MODEL"),
            QStringLiteral("VENDOR"), QStringLiteral("HOTPLUG"),     QStringLiteral("FSAVAIL"),
            QStringLiteral("FSSIZE")};
}

QStringList lsblk_columns_without_mountpoints() {
    QStringList columns = lsblk_columns();
    columns.replaceInStrings(QStringLiteral("MOUNTPOINTS"), QStringLiteral("MOUNTPOINT"));
    return columns;
}

QString LsblkDevice::first_mount_point() const {
    for (const QString& point : mountpoints) {
        if (point.startsWith(QLatin1Char('/'))) {
            return point;
        }
    }
    return QString();
}

// On either error the device list stays empty. An empty "blockdevices" list is a valid answer with
// no devices.
LsblkParse parse_lsblk_json(const QByteArray& json) {
    LsblkParse result;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("lsblk printed no readable JSON: %1 (at byte %2)")
                           .arg(error.errorString())
                           .arg(error.offset);
        return result;
    }
    const QJsonValue top = doc.object().value(QLatin1String("blockdevices"));
    if (!doc.isObject() || !top.isArray()) {
        result.error = QStringLiteral("lsblk printed JSON without a \"blockdevices\" list.");
        return result;
    }
    add_tree(top.toArray(), -1, result.devices);
    // Runs for both shapes of input: in a tree the nested devices already have parents, and their
    // disk indexes come out the same again.
    link_flat_list(result.devices);
    return result;
}

}  // namespace platform
