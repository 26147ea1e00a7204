/*
 * Reads the JSON of the volume enumeration and of the partition lookup into records. Both readers
 * look at the exit code first, then parse, then convert field by field through the same strict
 * number helper. They differ in how they fail: the enumeration throws, while the lookup returns a
 * result that carries the error kind. The enumeration replaces unusable numbers with defaults, but
 * the lookup refuses an answer whose disk number or offset is unusable.
 */
#include "platform/windows_volume_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <limits>

#include "platform/error.h"
#include "platform/json_text.h"

namespace platform {

namespace {

// Accepts a JSON number or a decimal text, so 4096 and " 4096 " give the same result. Nothing is
// rounded: 12.5 yields no value, and neither does text that is not entirely a number or overflows
// 64 bits.
std::optional<qint64> whole_number(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Below 9.0e15, which is under 2^53, a double holds every whole number exactly, so the
        // cast loses nothing. Larger values get through only as text.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            return static_cast<qint64>(d);
        }
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) {
            return n;
        }
    }
    return std::nullopt;
}

// Any value that is set counts: true, a non-zero number, a non-empty text or list. A flag
// printed in an unexpected form then refuses rather than allows.
bool is_set(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double:
            return value.toDouble() != 0.0;
        case QJsonValue::String:
            // The text "False" is not empty, so it counts as set too.
            return !value.toString().isEmpty();
        case QJsonValue::Array:
            return !value.toArray().isEmpty();
        case QJsonValue::Object:
            return !value.toObject().isEmpty();
        default:
            // Null and a missing key end here as not set.
            return false;
    }
}

VolumeRecord volume_record(const QJsonObject& o) {
    VolumeRecord r;
    r.drive = json_text(o.value(QLatin1String("Drive")));
    r.label = json_text(o.value(QLatin1String("Label")));
    r.file_system = json_text(o.value(QLatin1String("FileSystem")));
    // A size that is missing or not whole becomes 0 and the volume is still listed.
    r.size = whole_number(o.value(QLatin1String("Size"))).value_or(0);
    r.free = whole_number(o.value(QLatin1String("Free"))).value_or(0);
    r.health = json_text(o.value(QLatin1String("Health")));
    const std::optional<qint64> number = whole_number(o.value(QLatin1String("DiskNumber")));
    // The range is checked before narrowing: 2147483648 would not fit an int, so disk_number then
    // keeps its default.
    if (number && *number >= 0 && *number <= std::numeric_limits<int>::max()) {
        r.disk_number = static_cast<int>(*number);
    }
    r.friendly_name = json_text(o.value(QLatin1String("FriendlyName")));
    // The second pass marks its records "Removable": they come from a logical disk, not from
    // a disk of the USB bus.
    const QJsonValue bus = o.value(QLatin1String("BusType"));
    // has_disk must be settled first, because the bus type is parsed only for records that have a
    // disk.
    r.has_disk = json_text(bus).compare(QLatin1String("Removable"), Qt::CaseInsensitive) != 0;
    r.bus_type = r.has_disk ? parse_bus_type(bus) : BusType::Unknown;
    return r;
}

}  // namespace

QList<VolumeRecord> volume_records_from_json(const PsResult& run) {
    if (run.exit_code != 0) {
        throw Error(QStringLiteral("The enumeration ended with exit code %1: %2")
                        .arg(run.exit_code)
                        .arg(run.err.trimmed()));
    }
    const QString out = run.out.trimmed();
    QList<VolumeRecord> records;
    if (out.isEmpty()) {
        return records;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw Error(error.errorString());
    }
    if (doc.isObject()) {
        records.append(volume_record(doc.object()));
    } else {
        // Array items that are not objects are skipped, so they add no blank record.
        for (const QJsonValue& item : doc.array()) {
            if (item.isObject()) {
                records.append(volume_record(item.toObject()));
            }
        }
    }
    return records;
}

PartitionLookupResult partition_lookup_from_json(const PsResult& run) {
    if (run.exit_code != 0 || run.out.trimmed().isEmpty()) {
        return PartitionLookupResult::failed(PartitionLookupError::ToolFailed, QString(),
                                             run.exit_code, run.err.trimmed());
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return PartitionLookupResult::failed(PartitionLookupError::Unreadable, error.errorString());
    }
    // One object; an array of one (how ConvertTo-Json may print a single result) is that
    // object.
    QJsonObject o = doc.object();
    // Only the first element is read. An empty array leaves o empty, so both required numbers are
    // missing and the answer is Unreadable.
    if (doc.isArray() && !doc.array().isEmpty()) {
        o = doc.array().first().toObject();
    }
    const std::optional<qint64> disk = whole_number(o.value(QLatin1String("DiskNumber")));
    const std::optional<qint64> offset = whole_number(o.value(QLatin1String("Offset")));
    // Disk number and offset together locate the partition, so neither gets a default; 0 is valid
    // for both. Size may be absent and is then 0.
    if (!disk || !offset || *disk < 0 || *disk > std::numeric_limits<int>::max() || *offset < 0) {
        return PartitionLookupResult::failed(PartitionLookupError::Unreadable);
    }
    PartitionInfo info;
    info.disk_number = static_cast<int>(*disk);
    info.offset = *offset;
    info.size = whole_number(o.value(QLatin1String("Size"))).value_or(0);
    info.file_system = json_text(o.value(QLatin1String("FileSystem")));
    info.model = json_text(o.value(QLatin1String("Model")));
    info.bus_type = parse_bus_type(o.value(QLatin1String("BusType")));
    // is_set leans towards true, so a boot or system flag in an odd form still marks the disk.
    info.is_boot = is_set(o.value(QLatin1String("IsBoot")));
    info.is_system = is_set(o.value(QLatin1String("IsSystem")));
    return PartitionLookupResult::found(info);
}

}  // namespace platform
