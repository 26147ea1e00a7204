/*
 * Turns what the Windows disk scripts print into typed values. One path parses JSON into disk
 * records, each with its nested partition records, and accepts a single object in place of a list
 * and a number where text is expected. The other path sorts a finished script run into success or
 * a kind of failure by searching its text. Neither path carries anything over from one call to the
 * next.
 */
#include "platform/windows_disk_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/error.h"

namespace platform {

namespace {

// A number becomes its decimal text, so a value of 7 reads as "7"; null, a bool or a missing key
// gives an empty string.
QString text_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) {
        return QString::number(v.toInteger());
    }
    return v.isString() ? v.toString() : QString();
}

bool flag_of(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    // Text counts as set only when it spells "true" in any case, so "True" passes and "1" does
    // not.
    if (v.isString()) {
        return v.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    // toBool() is false for a number and toInteger() is 0 for a bool, so each half covers the type
    // the other misses.
    return v.toBool() || v.toInteger() != 0;
}

// ConvertTo-Json writes a list of one as the object itself.
QJsonArray as_list(const QJsonValue& v) {
    if (v.isArray()) {
        return v.toArray();
    }
    return v.isObject() ? QJsonArray{v} : QJsonArray{};
}

PartitionRecord partition_of(const QJsonObject& o) {
    PartitionRecord p;
    p.number = o.value(QLatin1String("PartitionNumber")).toInt();
    p.letter = text_of(o, "DriveLetter").trimmed();
    p.type_name = text_of(o, "Type");
    p.gpt_type = text_of(o, "GptType").toLower();
    const QString mbr = text_of(o, "MbrType").trimmed();
    bool ok = false;
    // The code is read as decimal and written as at least two hex digits: 7 becomes "0x07" and 12
    // becomes "0x0c". Text that is not a decimal number leaves mbr_type at its default.
    const uint code = mbr.toUInt(&ok);
    if (ok) {
        p.mbr_type = QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
    }
    p.size = o.value(QLatin1String("Size")).toInteger();
    p.offset = o.value(QLatin1String("Offset")).toInteger();
    p.file_system = text_of(o, "FileSystem");
    p.label = text_of(o, "FileSystemLabel");
    return p;
}

DiskRecord disk_of(const QJsonObject& o) {
    DiskRecord d;
    // Disk 0 is a real disk, so a missing number has to be -1 rather than 0.
    d.number = o.value(QLatin1String("Number")).toInt(-1);
    d.model = text_of(o, "Model");
    d.vendor = text_of(o, "Manufacturer").trimmed();
    d.serial = text_of(o, "SerialNumber").trimmed();
    d.size = o.value(QLatin1String("Size")).toInteger();
    d.bus = bus_type_from(o.value(QLatin1String("BusType")));
    d.location = text_of(o, "Location").trimmed();
    d.offline = flag_of(o, "IsOffline");
    d.read_only = flag_of(o, "IsReadOnly");
    d.is_boot = flag_of(o, "IsBoot");
    d.is_system = flag_of(o, "IsSystem");
    d.partition_style = partition_style_from(o.value(QLatin1String("PartitionStyle")));
    d.health = health_status_from(o.value(QLatin1String("Health")));
    d.operational = operational_status_from(o.value(QLatin1String("Operational")));
    // These two are derived, not read from the JSON, so bus, size and operational must be filled
    // in first.
    d.removable = d.bus == BusType::Usb || d.bus == BusType::Sd || d.bus == BusType::Mmc;
    d.has_medium = d.size > 0 && !d.operational.contains(QLatin1String("No Media")) &&
                   !d.operational.contains(QLatin1String("NoMedia"));
    for (const QJsonValue& p : as_list(o.value(QLatin1String("Partitions")))) {
        d.partitions << partition_of(p.toObject());
    }
    return d;
}

}  // namespace

DiskList read_windows_disks(const QString& json) {
    const QString text = json.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw Error(QStringLiteral("تعذر قراءة معلومات USB."));
    }
    DiskList disks;
    for (const QJsonValue& v :
         as_list(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()))) {
        disks << disk_of(v.toObject());
    }
    return disks;
}

DiskOutcome windows_disk_outcome(const PsResult& run) {
    if (run.exit_code == 0) {
        return DiskOutcome::success(run.out.trimmed());
    }
    // The error output is preferred; the normal output stands in when the error output is blank.
    const QString technical = run.err.trimmed().isEmpty() ? run.out.trimmed() : run.err.trimmed();
    static const std::pair<const char*, DiskError> markers[] = {
        {"SAFETY", DiskError::Safety},
        {"UNSUPPORTED_NO_LETTER_PARTITION", DiskError::Unsupported},
        {"NO_MISSING_LETTER", DiskError::NoMissingLetter},
        {"NO_PARTITIONS", DiskError::NoPartitions},
        {"NO_FREE_LETTER", DiskError::NoFreeLetter},
    };
    // The first marker in table order wins: text holding both SAFETY and NO_PARTITIONS is reported
    // as Safety. Phrases are tried only after every marker has missed.
    for (const auto& [marker, kind] : markers) {
        if (technical.contains(QLatin1String(marker))) {
            return DiskOutcome::failure(kind, technical, run.exit_code);
        }
    }
    const DiskError kind = error_kind_of_text(technical);
    if (kind != DiskError::None) {
        return DiskOutcome::failure(kind, technical, run.exit_code);
    }
    DiskOutcome failed = DiskOutcome::failure(DiskError::ToolFailed, technical, run.exit_code);
    // Plain text search: a regular expression on the worker's thread keeps a Windows
    // program from ending under Wine.
    if (const std::optional<int> code = number_after(technical, QStringLiteral("DISKPART_EXIT_"))) {
        // DiskPart's own code replaces the script's: a run that exits with 1 and prints
        // DISKPART_EXIT_5 is reported with exit code 5.
        failed.exit_code = *code;
    }
    failed.output = technical;
    return failed;
}

}  // namespace platform
